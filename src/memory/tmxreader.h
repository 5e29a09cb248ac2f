// Reading TMX, the exchange format of translation memories.
#pragma once

#include "core/result.h"
#include "memory/memoryentry.h"

#include <QByteArray>
#include <QList>

#include <functional>

class QIODevice;

// The entries of a TMX document (1.4, and the 1.1 to 1.3 forms other tools
// still write): for each <tu>, its source variant paired with every other
// language's. Entries are a person's unless the file is this program's own
// export and names the engine. A document that is not well-formed XML, not
// TMX, or has a variant without a language or a segment gives no entries at
// all, and a failure that names the line it broke at.
Result<QList<MemoryEntry>> readTmx(const QByteArray &document);

// What takes the entries of a document as they are read; a failure stops
// the reading with its message.
using TmxBatchTaker = std::function<Result<void>(const QList<MemoryEntry> &batch)>;

// Reads the document on device as it comes, handing its entries to take in
// batches of about batchSize, so a large file is never held whole; returns
// how many. A failure can come after some batches were taken.
Result<qint64> readTmx(QIODevice &device, qsizetype batchSize, const TmxBatchTaker &take);

// The property tag an export names an entry's engine with.
inline constexpr char16_t TmxEngineProperty[] = u"x-lumacue-engine";
