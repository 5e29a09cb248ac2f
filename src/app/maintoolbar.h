// The row of large buttons above the tabs: Load, Save, Settings, and
// Translate, which gives way to STOP while a translation runs.
#pragma once

#include <QWidget>

class QToolButton;

class MainToolbar : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainToolbar)

public:
    explicit MainToolbar(QWidget *parent = nullptr);
    ~MainToolbar() override;

    // While a run goes, STOP stands where Translate was and takes the focus.
    void setRunning(bool running);
    // The Settings button shows the menu entry's check mark as its pressed state.
    void setSettingsShown(bool shown);

signals:
    // Each button runs the menu command of the same name.
    void loadClicked();
    void saveClicked();
    void settingsClicked();
    void translateClicked();
    void stopClicked();

private:
    QToolButton *addButton(
        const QString &name, const QString &caption, const QString &hint, const QString &icon);

    QToolButton *m_settings = nullptr;
    QToolButton *m_translate = nullptr;
    QToolButton *m_stop = nullptr;
};
