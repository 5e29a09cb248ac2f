// The Python script that translates one line with Argos Translate, and the
// reading of what it leaves behind.
#pragma once

#include <QByteArray>
#include <QString>

// text as the body of a Python string literal that may be enclosed in either
// quote kind: backslashes and both quotes are escaped, control characters
// and the Unicode line and paragraph separators become \x or \u escapes, so
// that the literal never ends early, never spans lines and never runs code.
QString pythonStringBody(const QString &text);

// The 20-line script, UTF-8 without a byte order mark, every line ended by
// CR LF. The line, the codes and the result path go in as safe literals.
QByteArray argosScript(
    const QString &line, const QString &fromCode, const QString &toCode, const QString &resultPath);

// The raw result of one script run: the result file's lines, each followed
// by CR LF (UTF-8 first, then legacyCodePage; empty when neither decodes or
// the file cannot be read), or "ERROR " and the console output when the
// script left no result file.
QString readArgosResult(
    const QString &resultPath, const QString &consoleOutput, const QByteArray &legacyCodePage);
// The same with the legacy code page of the user's locale.
QString readArgosResult(const QString &resultPath, const QString &consoleOutput);

// A raw result made one line: each line trimmed of blanks and control
// characters, leading empty lines dropped, the rest joined by single blanks.
QString joinResultLines(const QString &raw);
