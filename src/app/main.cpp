// The program entry: the running marker, the application and the main window.
#include "app/application.h"
#include "app/desktop.h"
#include "app/mainwindow.h"
#include "core/lumacueerror.h"
#include "core/startup.h"

int main(int argc, char *argv[])
{
    const RunningMarker marker(QStringLiteral("TALVEXA_Lumacue"));
    Application app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("example.talvexa.lumacue"));
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(StartupPaths::forThisProcess());
    } catch (const LumacueError &error) {
        showStandardErrorBox(error.message());
        return 1;
    }
    window->show();
    return app.exec();
}
