// Interface texts: the English key in, the loaded language's text out.
#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

namespace TextLookup {

// Picks the language file for uiLanguageId (a Windows UI language identifier
// such as 1031 for German) through LanguageCodes.csv in languageFolder and
// keeps its lines. Called once, on the GUI thread, before any worker thread
// starts. Fails when the chosen file exists but cannot be read; the lookup
// then answers every key with the key itself. Finding no language is no
// failure: the program runs in English.
Result<void> load(const QString &languageFolder, int uiLanguageId);

// The translation of key, or key itself. Safe from any thread after load().
QString text(const QString &key);

// Marks an English text that reaches text() later through a variable (a
// table, a caption carried in a struct), so the check of the language files
// finds it in the sources as it finds a direct lookup. Changes nothing.
template <typename Text> constexpr Text key(Text english)
{
    return english;
}

// Forgets the loaded language (tests only).
void reset();

// What the last load() found: the "*lang.txt" files of the language folder
// (sorted by name), and the full path of the chosen file, empty when none was
// chosen. The path stays set when the chosen file could not be read.
QStringList languageFiles();
QString currentLanguageFile();

} // namespace TextLookup

// The user's interface language as a Windows UI language identifier
// (de-DE 1031, tr-TR 1055, en-US 1033, ...), or 0 when it has none.
int userUiLanguageId();

// The Windows UI language identifier of a BCP 47 name such as "de-AT"
// (also "de_AT" or "de_AT.UTF-8"). A language without a region, or with a
// region Windows has no identifier for, gets the language's main identifier
// ("de" 1031, "de-BE" 1031); an unknown language gets 0.
int uiLanguageIdFor(const QString &bcp47Name);
