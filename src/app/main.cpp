// The program entry: the running marker, the application and the main window.
#include "app/application.h"
#include "app/mainwindow.h"
#include "core/startup.h"
#include "core/versioninfo.h"
#include "desktop/desktop.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// --help and --version only print: they need no display, and a widget
// application cannot even start without one (Qt aborts).
bool onlyPrints(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            return false;
        if (argument == "-h" || argument == "-?" || argument == "--help" || argument == "--help-all"
            || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool printOnly = onlyPrints(argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (printOnly)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<Application>(argc, argv);
    const StartupPaths paths = StartupPaths::forThisProcess();

    // The window's title and data folder come from the version record; a
    // program file without one (a damaged or stripped copy) cannot start.
    const Result<VersionData> version = readVersionData(paths.programFile);
    const Result<FileVersionNumber> number
        = version ? readFileVersionNumber(paths.programFile) : Failure(version.error());
    if (!number) {
        if (printOnly)
            std::fprintf(stderr, "%s\n", qPrintable(number.error()));
        else
            showStandardErrorBox(number.error());
        return 1;
    }

    // lumacue FILE...: the files load into the active tab, as a drop does.
    QCoreApplication::setApplicationVersion(number->versionText());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Translates subtitle files line by line."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("files"), QStringLiteral("Subtitle files to open."), QStringLiteral("[FILE...]"));
    // Help and version print and end the program here.
    parser.process(*app);
    QList<QUrl> files;
    for (const QString &argument : parser.positionalArguments())
        files.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));

    const RunningMarker marker(QStringLiteral("TALVEXA_Lumacue"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.talvexa.lumacue"));
    MainWindow window(paths);
    window.show();
    if (!files.isEmpty())
        window.addDroppedFiles(files);
    return app->exec();
}
