// The application object: its title and the standard error box for any
// failure that no handler catches.
#include "app/application.h"

#include "desktop/desktop.h"

#include <exception>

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
    // The last resort. Qt does not support exceptions through its event
    // loop, so the program's own failures are values shown at their call
    // site; what arrives here (say, memory running out) is shown rather than
    // ending the program with the user's unsaved work.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ++m_lastResortCatches;
        showStandardErrorBox(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
