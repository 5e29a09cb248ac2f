// The language tables of the engines and the code inside an entry.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// "English [en]" and the like; From and To pickers of one engine share a table.
const QStringList &argosLanguageEntries();
const QStringList &azureLanguageEntries();

// The index of the entry whose code is exactly code, or -1.
int indexOfLanguageCode(const QStringList &entries, QStringView code);

// The text between the first "[" and the next "]"; empty when either is missing.
QString languageCode(QStringView entry);

// The English name of a language code as Apertium's Debian packages use it
// (ISO 639-3 "spa", older pairs ISO 639-1 "es"); the code itself when unknown.
QString apertiumLanguageName(QStringView code);
// "eng-spa" -> "English → Spanish [eng-spa]"; a variant such as "spa-eng_US"
// -> "Spanish → English (US) [spa-eng_US]". The picker entry of a direction.
QString apertiumDirectionEntry(const QString &direction);
// The direction's two halves, "eng-spa" -> {"eng", "spa"}: what the run's
// From and To codes carry. Both empty when it is not of the form FROM-TO.
std::pair<QString, QString> splitApertiumDirection(QStringView direction);
