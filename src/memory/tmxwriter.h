// Writing TMX 1.4, the exchange format of translation memories.
#pragma once

#include "memory/memoryentry.h"

#include <QXmlStreamWriter>

class QIODevice;

// Writes one <tu> per entry, as it comes, so a large memory is never held
// whole. An engine's entry names its engine in a property, so an import of
// the file gives it back to that engine; other tools see a plain unit.
class TmxWriter
{
public:
    // sourceLanguage goes into the header's srclang: the one source code of
    // all entries, or "*all*".
    TmxWriter(QIODevice *device, const QString &sourceLanguage);

    void write(const MemoryEntry &entry);
    // Closes the document; false when the device failed.
    bool finish();

private:
    QXmlStreamWriter m_xml;
};
