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

class UpdatePopup : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdatePopup)

public:
    // latestVersion: shown in the link; downloadAddress: opened by the link
    // (the home page when empty or not a web address).
    UpdatePopup(const QString &latestVersion, const QString &downloadAddress, QWidget *parent = nullptr);
    ~UpdatePopup() override;

    static constexpr int ClientWidth = 320;
    static constexpr int ClientHeight = 68;
    static constexpr int CountdownSeconds = 11;

    // The address the link opens: the download address when it is an http or
    // https address, otherwise the maker's home page.
    static QUrl linkTarget(const QString &downloadAddress);

    qint64 countdown() const { return m_countdown; }

    // Timer handlers; public so that tests can drive them tick by tick.
    void growIn();
    void countDown();
    void followPointer();
    void openDownloadPage();
    void closePopup();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWidgets(const QString &latestVersion);
    void animate(bool in);

    QString m_downloadAddress;
    QFrame *m_frame = nullptr;
    QLabel *m_programIcon = nullptr;
    QWidget *m_middle = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_downloadLink = nullptr;
    QWidget *m_closeStrip = nullptr;
    QToolButton *m_closeButton = nullptr;
    QTimer *m_growTimer = nullptr;
    QTimer *m_countdownTimer = nullptr;
    QTimer *m_linkHoverTimer = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    qint64 m_countdown = CountdownSeconds;
    bool m_dragging = false;
    QPoint m_dragFrom; // dx, dy: the pointer's last screen position
    bool m_closing = false;
};
