// The application object: its title and the standard error box for any
// failure that no handler catches.
#include "app/application.h"

#include "app/desktop.h"
#include "core/lumacueerror.h"

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The title of the standard error box. No display name is set: Qt would
    // append it to every window title.
    setApplicationName(QStringLiteral("Lumacue"));
    setOrganizationName(QStringLiteral("TALVEXA"));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // A command that fails ends here; the failure is shown and the program
    // goes on with the next event.
    try {
        return QApplication::notify(receiver, event);
    } catch (const LumacueError &error) {
        showStandardErrorBox(error.message());
    } catch (const std::exception &error) {
        showStandardErrorBox(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
