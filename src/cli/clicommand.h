// lumacue-cli: a translation run without a window.
#pragma once

#include <QString>
#include <QStringList>

// The exit statuses scripts rely on.
enum CliExit {
    ExitDone = 0, // every line was done
    ExitRunFailed = 1, // the run ended on a failure; OUTPUT not written
    ExitUsage = 2, // usage error or failed settings check
    ExitFile = 3, // INPUT cannot be read or OUTPUT cannot be written
};

// Runs the command line (arguments as QCoreApplication gives them, program
// name first) and returns the exit status. Spins the event loop while the
// run goes on.
int runCli(const QStringList &arguments);

QString cliHelpText();
