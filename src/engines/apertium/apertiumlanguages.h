// Apertium's languages and directions as the picker names them.
#pragma once

#include <QString>
#include <QStringView>

// The English name of a language code as Apertium's Debian packages use it
// (ISO 639-3 "spa", older pairs ISO 639-1 "es"); the code itself when unknown.
QString apertiumLanguageName(QStringView code);
// "eng-spa" -> "English → Spanish [eng-spa]"; a variant such as "spa-eng_US"
// -> "Spanish → English (US) [spa-eng_US]". The picker entry of a direction.
QString apertiumDirectionEntry(const QString &direction);
