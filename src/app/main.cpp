// The program entry: the running marker, the application and the main window.
#include "app/application.h"
#include "desktop/desktop.h"
#include "app/mainwindow.h"
#include "core/startup.h"
#include "core/versioninfo.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QUrl>

int main(int argc, char *argv[])
{
    const RunningMarker marker(QStringLiteral("TALVEXA_Lumacue"));
    Application app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.talvexa.lumacue"));
    const StartupPaths paths = StartupPaths::forThisProcess();

    // The window's title and data folder come from the version record; a
    // program file without one (a damaged or stripped copy) cannot start.
    const Result<VersionData> version = readVersionData(paths.programFile);
    const Result<FileVersionNumber> number
        = version ? readFileVersionNumber(paths.programFile) : Failure(version.error());
    if (!number) {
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
    parser.process(app);
    QList<QUrl> files;
    for (const QString &argument : parser.positionalArguments())
        files.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));

    MainWindow window(paths);
    window.show();
    if (!files.isEmpty())
        window.addDroppedFiles(files);
    return app.exec();
}
