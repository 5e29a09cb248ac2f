// The program entry: the running marker, the application and the main window.
#include "app/application.h"
#include "app/desktop.h"
#include "app/mainwindow.h"
#include "core/startup.h"
#include "core/versioninfo.h"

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

    MainWindow window(paths);
    window.show();
    return app.exec();
}
