// lumacue-cli: the program's translation run for scripts, without a window.
#include "cli/clicommand.h"
#include "cli/interruption.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumacue-cli"));
    endAtOnceOnSignal();
    return runCli(QCoreApplication::arguments());
}
