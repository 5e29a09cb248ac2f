// The About dialog: program name and version over a falling character rain,
// the help menu, the maker's link and a picture hidden behind the panel.
#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRandomGenerator>

#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QScreen;
class QTimer;

class AboutDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    // Milliseconds from any fixed point; the Info menu's guard measures with it.
    using TickSource = std::function<qint64()>;

    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    // Opens a new dialog modally; it frees itself when closed.
    static void execute(QWidget *parent);

    // The clock of the Info menu's guard against the click that closes the
    // menu opening it again; empty: the steady clock.
    void setTickSource(TickSource source);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One raindrop: where its head is, how fast it falls (one row every
    // `speed` ticks), how bright it is (0..99) and the character last drawn.
    struct Drop
    {
        int column = 0;
        int row = 0;
        int speed = 1;
        int brightness = 0;
        QChar character;
    };

    static constexpr int MaxDrops = 5000;
    static constexpr int ClientWidth = 446;
    static constexpr int ClientHeight = 374;
    static constexpr int TailLength = 40;
    static constexpr int RainInterval = 50; // ms
    static constexpr int SlideInterval = 5; // ms
    static constexpr int SlideStep = 5; // pixels per slide tick
    static constexpr int ToggleGuard = 100; // ms

    // The caption: "About %s" through the text lookup, with the product name
    // in place of the first %s (a translation without it shows no name).
    static QString captionFor(const QString &pattern, const QString &productName);
    // The colour of a brightness level 0..255 in the rain's palette.
    static QColor levelColor(int level);

    // Draws the logo and the hidden picture again for the screen's current
    // pixel ratio.
    void loadHighDensityImages();
    // Rebuilds the canvas and scatters a fresh set of drops.
    void setUpRain();
    // Adds one drop unless MaxDrops are in use.
    void addDrop();
    void rainTick();
    void hiddenPictureTick();

    // Commands.
    void showInfoMenu();
    void openHomePage();
    void openAcknowledgements();
    void openUninstallHelp();
    void openLicense();
    // license.txt in a read-only window, for desktops that cannot open it.
    void showLicenseText(const QString &path);

    void buildWidgets();
    void startRain();
    void resetDrops();
    void watchScreen(QScreen *screen);
    void checkPixelRatio();
    void paintDrop(QPainter &painter, Drop &drop, QChar c);
    void iconDoubleClick();
    void hiddenPictureDoubleClick();
    QPixmap renderSvg(const QString &path, QSize size) const;
    QPixmap programIcon() const;

    // Rain.
    QString m_rainChars;
    QList<Drop> m_drops;
    int m_tickCounter = 0;
    QImage m_outCanvas;
    int m_matrixWidth = 0;
    int m_matrixHeight = 0;
    int m_charWidth = 8;
    int m_charHeight = 12;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    QFont m_rainFont;
    QRandomGenerator m_random;
    qreal m_imageRatio = 0;

    // Dragging the dialog by its surface.
    bool m_dragging = false;
    QPoint m_lastDragPoint;

    // The Info menu's toggle guard.
    TickSource m_tickSource;
    QPointer<QPushButton> m_lastPopupButton;
    QPointer<QMenu> m_lastPopupMenu;
    qint64 m_lastPopupClosed = 0;

    QPointer<QScreen> m_watchedScreen;
    bool m_screenHooked = false;

    QTimer *m_rainTimer = nullptr;
    QTimer *m_hiddenPictureTimer = nullptr;
    QFrame *m_infoPanel = nullptr;
    QFrame *m_hiddenPanel = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_hiddenPicture = nullptr;
    QFrame *m_iconFrame = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_nameLabel = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_infoButton = nullptr;
    QMenu *m_infoMenu = nullptr;
    QLabel *m_link = nullptr;
};
