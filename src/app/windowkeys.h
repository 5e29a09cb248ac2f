// Keys that work anywhere in the main window: Ctrl+PgUp, Ctrl+PgDn and
// Ctrl+Tab switch tabs, F2 and Enter edit a list's current line, and each
// tab has an Alt key of its own.
#pragma once

#include <QObject>
#include <QStringList>

class QMainWindow;
class QTabWidget;
class QWidget;

class WindowKeys : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowKeys)

public:
    // tabs hold the engine pages; toolbar is the window's row of buttons.
    WindowKeys(QMainWindow &window, QTabWidget *tabs, const QWidget *toolbar);

    // F2 and Enter on list ask for its current line to be edited.
    void addEditKeys(QWidget *list);
    // step: +1 the next tab, -1 the one before; the ends wrap around.
    void switchTab(int step);
    // Gives each tab an Alt key in its caption (one per tab, in tab order,
    // without Alt keys) that nothing else in the window takes.
    void giveTabsAltKeys(const QStringList &captions);

signals:
    void editRequested();

private:
    QMainWindow &m_window;
    QTabWidget *m_tabs;
    const QWidget *m_toolbar;
};
