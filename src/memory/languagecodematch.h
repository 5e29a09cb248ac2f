// How a language code kept in the memory answers a code the program asks for.
#pragma once

#include <QString>
#include <QStringView>

// Codes are kept as they were written (en-US, pt_BR, zh-Hans, spa); this is
// the form they are compared in: lower case, '_' read as '-', and a
// three-letter language with a two-letter code under that code ("eng_US"
// -> "en-us", "spa" -> "es").
QString languageKey(QStringView code);

// The language part of a code: "pt" of "pt-BR".
QStringView primaryLanguage(QStringView key);

enum class LanguageMatch {
    None,
    Exact, // the same code, whatever its case
    Wider, // the program asks for a language ("en"), the memory holds it with a region ("en-US")
};

// Engines write the program's own codes, so only a person's entries, which
// other tools may have written with a region, answer a wider request; pt and
// pt-pt are different targets for an engine.
LanguageMatch matchLanguage(QStringView storedKey, QStringView askedKey);
