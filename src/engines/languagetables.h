// What every engine's language pickers share: the code inside an entry
// ("English [en]") and the halves of a direction ("eng-spa").
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// The index of the entry whose code is exactly code, or -1.
int indexOfLanguageCode(const QStringList &entries, QStringView code);

// The text between the first "[" and the next "]"; empty when either is missing.
QString languageCode(QStringView entry);

// A direction's two halves, "eng-spa" -> {"eng", "spa"}: what the run's
// From and To codes carry. Both empty when it is not of the form FROM-TO.
std::pair<QString, QString> splitDirection(QStringView direction);
