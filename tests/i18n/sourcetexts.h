// The interface texts a C++ source hands to the lookup, read from its string
// literals as the compiler reads them.
#pragma once

#include "core/result.h"

#include <QList>
#include <QString>

struct LookedUpText
{
    QString text;
    int line = 0; // where the lookup starts
};

// Every text one source passes to TextLookup::text() or names with
// TextLookup::key(): a literal ("...", u"...", R"(...)"), alone or in
// QStringLiteral, adjacent literals joined. A lookup of a variable is no text
// of its own and is passed over. Fails, naming the line, where a literal
// cannot be read for sure: an escape this reader does not decode, a literal
// that never ends, a literal in another wrapper, or a lookup of a literal
// with more after it (the key would not be the literal).
Result<QList<LookedUpText>> lookedUpTexts(const QString &source);
