// The main window's side of the update check: starts the worker, polls for
// its end, shows the notice and the popup, and keeps the menu item's state.
#pragma once

#include "services/updatecheck.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class UpdatePopup;

class UpdateCheckController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCheckController)

public:
    // mainWindow: parent of the notice box; settings.storePath must be set
    // (UpdateStore::defaultPath gives the usual one).
    UpdateCheckController(QWidget *mainWindow, UpdateCheckSettings settings, QObject *parent = nullptr);
    // Waits for a check that still runs (it is asked to stop first).
    ~UpdateCheckController() override;

    // Called by the main window's update check timer once a second: the first call
    // starts the check, later ones wait for its end and then hand the results
    // to the user interface (once).
    void pollCheck();
    // The Help menu's "Update Notifications": toggles the check mark and
    // writes ShowUpdate for the next start.
    void toggleNotifications();

    // State of the "Update Notifications" item: checked and disabled until
    // the check has finished.
    bool notificationsChecked() const { return m_checked; }
    bool notificationsEnabled() const { return m_enabled; }

    bool isStarted() const { return m_started; }
    bool isHandedBack() const { return m_handedBack; }
    // The update popup, once created (at most once per run).
    UpdatePopup *popup() const { return m_popup.get(); }
    const CheckResults &results() const { return *m_results; }

signals:
    // The check has ended and its results were handed over: stop the timer.
    void checkFinished();
    // The menu item's new state.
    void notificationsStateChanged(bool checked, bool enabled);

private:
    void handBack();

    QPointer<QWidget> m_mainWindow;
    UpdateCheckSettings m_settings;
    std::shared_ptr<CheckResults> m_results;
    QPointer<UpdateCheckThread> m_checker;
    std::unique_ptr<UpdatePopup> m_popup;
    bool m_started = false;
    bool m_handedBack = false;
    bool m_checked = true;
    bool m_enabled = false;
};
