// Interface texts: the English key in, the loaded language's text out.
#pragma once

#include <QString>

namespace TextLookup {

// Picks the language file for uiLanguageId (a Windows UI language identifier
// such as 1031 for German) through LanguageCodes.csv in languageFolder and
// keeps its lines. Called once, on the GUI thread, before any worker thread
// starts. Throws LumacueError when the chosen file exists but cannot be read;
// the lookup then answers every key with the key itself.
void load(const QString &languageFolder, int uiLanguageId);

// The translation of key, or key itself. Safe from any thread after load().
QString text(const QString &key);

// Forgets the loaded language (tests only).
void reset();

} // namespace TextLookup

// The user's interface language as a Windows UI language identifier
// (de-DE 1031, tr-TR 1055, en-US 1033, ...), or 0 when it has none.
int userUiLanguageId();
int uiLanguageIdFor(const QString &bcp47Name);
