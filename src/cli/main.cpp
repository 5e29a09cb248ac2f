// lumacue-cli: the program's translation run for scripts, without a window.
#include "cli/clicommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumacue-cli"));
    return runCli(QCoreApplication::arguments());
}
