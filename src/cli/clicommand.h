// lumacue-cli: a translation run, or a load and save, without a window.
#pragma once

#include <QString>
#include <QStringList>

// The exit statuses scripts rely on.
enum CliExit {
    ExitDone = 0, // every line was done
    ExitRunFailed = 1, // the run ended on a failure; OUTPUT not written
    ExitUsage = 2, // usage error or failed settings check
    ExitFile = 3, // INPUT cannot be read or OUTPUT cannot be written
    ExitLineErrors = 4, // OUTPUT written, but some lines hold the engine's error text
    ExitInterrupted = 130, // Ctrl-C (128 + SIGINT): what was done is in OUTPUT.partial
    ExitTerminated = 143, // SIGTERM (128 + SIGTERM): the same
};

// What an interrupted or failed run leaves beside OUTPUT.
QString partialPathFor(const QString &outputPath);

// Why a saved partial To column cannot go on from INPUT's lines, or an empty
// text when it can: the same number of lines, and every cue number, timing
// line and blank line of INPUT where it was (copied, or not reached yet).
QString partialMismatch(const QStringList &input, const QStringList &partial);

// Runs the command line (arguments as QCoreApplication gives them, program
// name first) and returns the exit status. Spins the event loop while the
// run goes on.
int runCli(const QStringList &arguments);

QString cliHelpText();

// text as it may go to a terminal: control characters (C0 but the line
// feed, DEL, C1) shown as \x1b or \u009b, so that a subtitle line or a
// server's answer cannot retitle the terminal or reach its clipboard.
QString escapeControlCharacters(QStringView text);
