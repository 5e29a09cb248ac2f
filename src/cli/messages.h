// How lumacue-cli words what it says on standard error.
#pragma once

#include <QString>

inline const QString CliName = QStringLiteral("lumacue-cli");

// A message box text for a terminal: its CRs become line ends.
QString forTerminal(QString text);

// "lumacue-cli: reason" on standard error; returns status.
int fail(int status, const QString &reason);
// The same with the hint to --help; returns ExitUsage.
int usageError(const QString &reason);

// A text as one line: its line ends become blanks.
QString oneLine(QString text);
// The engine's error text of a line, as one line of reasonable length.
QString errorExcerpt(const QString &text);
