// The main window's side of the update check.
#include "app/updatecheckcontroller.h"

#include "desktop/desktop.h"
#include "app/updatepopup.h"
#include "i18n/textlookup.h"

#include <QWidget>

UpdateCheckController::UpdateCheckController(
    QWidget *mainWindow, UpdateCheckSettings settings, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
    , m_settings(std::move(settings))
    , m_results(std::make_shared<CheckResults>())
{
    setObjectName(QStringLiteral("UpdateCheckController"));
}

UpdateCheckController::~UpdateCheckController()
{
    if (m_checker) {
        // The check gives up its network wait when asked; the program does not
        // wait out a slow service on exit.
        m_checker->requestInterruption();
        m_checker->wait();
        delete m_checker.data();
    }
}

void UpdateCheckController::pollCheck()
{
    if (!m_started) {
        m_started = true;
        m_checker = UpdateCheckThread::startCheck(m_settings, m_results);
        return;
    }
    if (m_handedBack || !m_results->finished.load(std::memory_order_acquire))
        return;
    handBack();
}

void UpdateCheckController::handBack()
{
    // Set first: the notice box below runs a nested event loop in which the
    // timer may tick again.
    m_handedBack = true;
    emit checkFinished();

    const CheckResults &results = *m_results;
    m_enabled = true;
    if (results.showUpdate == 0)
        m_checked = false;
    emit notificationsStateChanged(m_checked, m_enabled);

    // The notice comes first and is closed before the popup appears. It is
    // plain text: the service's words are never read as markup.
    if (!results.notice.isEmpty())
        Desktop::instance().message(m_mainWindow, Desktop::Icon::Warning,
            TextLookup::text(QStringLiteral("IMPORTANT")), results.notice);

    if (results.update && !m_popup)
        m_popup = std::make_unique<UpdatePopup>(results.latestVersion, results.downloadAddress);
}

void UpdateCheckController::toggleNotifications()
{
    if (!m_enabled)
        return;
    m_checked = !m_checked;
    UpdateStore(m_settings.storePath).setValue(UpdateStore::ShowUpdate, m_checked ? 1 : 0);
    emit notificationsStateChanged(m_checked, m_enabled);
}
