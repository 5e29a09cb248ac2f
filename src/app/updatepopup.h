// The update popup: a small borderless window at the top right of the screen
// that offers the new version and leaves by itself.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;

class TNewVer : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNewVer)

public:
    // latestVersion: shown in the link; downloadAddress: opened by the link
    // (the home page when empty or not a web address).
    TNewVer(const QString &latestVersion, const QString &downloadAddress, QWidget *parent = nullptr);
    ~TNewVer() override;

    static constexpr int ClientWidth = 320;
    static constexpr int ClientHeight = 68;
    static constexpr int CountdownSeconds = 11;

    // The address the link opens: the download address when it is an http or
    // https address, otherwise the maker's home page.
    static QUrl linkTarget(const QString &downloadAddress);

    qint64 countdown() const { return m_countdown; }

    // Timer handlers; public so that tests can drive them tick by tick.
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate(const QString &latestVersion);
    void animate(bool in);

    QString m_downloadAddress;
    QFrame *m_panel1 = nullptr;
    QLabel *m_image1 = nullptr;
    QWidget *m_panel2 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QWidget *m_panel3 = nullptr;
    QToolButton *m_button1 = nullptr;
    QTimer *m_timerStart = nullptr;
    QTimer *m_timerClose = nullptr;
    QTimer *m_timerLink = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    qint64 m_countdown = CountdownSeconds;
    bool m_dragging = false;
    QPoint m_dragFrom; // dx, dy: the pointer's last screen position
    bool m_closing = false;
};
