// The update popup: a small borderless window at the top right of the screen
// that offers the new version and leaves by itself.
#include "app/updatepopup.h"

#include "buildconfig.h"
#include "core/appinfo.h"
#include "desktop/desktop.h"
#include "i18n/textlookup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The font is sized in pixels, not points, to match the popup's fixed 320 by 68 pixel client area.
QFont tahoma(int pixels, bool bold = false, bool underline = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// The length of both the grow and the shrink animation, in milliseconds.
constexpr int AnimationMs = 100;

} // namespace

// Tool keeps the popup from acting as a main window, the frameless hint drops the title bar, and
// the last two hints keep it above other windows without taking the keyboard.
UpdatePopup::UpdatePopup(const QString &latestVersion, const QString &downloadAddress, QWidget *parent)
    : QWidget(
        parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_downloadAddress(downloadAddress)
{
    setObjectName(QStringLiteral("UpdatePopup"));
    // The popup must never take the focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    buildWidgets(latestVersion);
}

UpdatePopup::~UpdatePopup() = default;

void UpdatePopup::buildWidgets(const QString &latestVersion)
{
    setFont(tahoma(11));
    // The window is filled with the button face colour so the popup reads as a raised panel rather
    // than a text area.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The grow and shrink animation needs the window free of layout limits.
    outer->setSizeConstraint(QLayout::SetNoConstraint);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(m_frame);
    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(3, 3, 0, 3);
    row->setSpacing(3);

    // A 48-pixel icon is centred in a 60 by 60 box. When the application has no window icon, the
    // style's information icon is used.
    m_programIcon = new QLabel(m_frame);
    m_programIcon->setObjectName(QStringLiteral("programIcon"));
    m_programIcon->setFixedSize(60, 60);
    m_programIcon->setAlignment(Qt::AlignCenter);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    m_programIcon->setPixmap(icon.pixmap(48, 48));
    row->addWidget(m_programIcon);

    m_middle = new QWidget(m_frame);
    m_middle->setObjectName(QStringLiteral("middle"));
    m_middle->setAttribute(Qt::WA_NoMousePropagation); // no dragging from the middle
    row->addWidget(m_middle, 1);
    auto *middle = new QVBoxLayout(m_middle);
    middle->setContentsMargins(3, 3, 3, 0);
    middle->setSpacing(0);

    m_headline = new QLabel(m_middle);
    m_headline->setObjectName(QStringLiteral("headline"));
    // Shown as plain text, so translated words are never read as markup.
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setFont(tahoma(13, true));
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setText(TextLookup::text(QStringLiteral("UPDATE AVAILABLE")));
    middle->addWidget(m_headline);

    m_downloadLink = new QLabel(m_middle);
    m_downloadLink->setObjectName(QStringLiteral("downloadLink"));
    // The version comes from the network: never interpret it as markup.
    m_downloadLink->setTextFormat(Qt::PlainText);
    m_downloadLink->setFont(tahoma(13, false, true));
    m_downloadLink->setAlignment(Qt::AlignCenter);
    // Word wrap lets a long version or translation take a second line. The link gets the middle
    // column's spare height (stretch 1).
    m_downloadLink->setWordWrap(true);
    m_downloadLink->setCursor(Qt::PointingHandCursor);
    // The click is handled by the event filter and must not also reach the frame, where a press
    // would start a drag.
    m_downloadLink->setAttribute(Qt::WA_NoMousePropagation);
    // Product and version: "Click to download Lumacue 2.7".
    m_downloadLink->setText(TextLookup::text(QStringLiteral("Click to download %1 %2"))
                                .arg(appInfo().productName, latestVersion));
    middle->addWidget(m_downloadLink, 1);

    m_closeStrip = new QWidget(m_frame);
    m_closeStrip->setObjectName(QStringLiteral("closeStrip"));
    // The 22-pixel strip holds the close button at its top; the stretch added below keeps it
    // there.
    m_closeStrip->setFixedWidth(22);
    row->addWidget(m_closeStrip);
    auto *right = new QVBoxLayout(m_closeStrip);
    right->setContentsMargins(0, 0, 0, 0);
    m_closeButton = new QToolButton(m_closeStrip);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(22, 22);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_closeButton, &QToolButton::clicked, this, &UpdatePopup::closePopup);
    right->addWidget(m_closeButton);
    right->addStretch();

    // The drag handlers in eventFilter watch the window, the frame, the icon, the headline and the
    // close strip. Those are the places the popup can be dragged from; the link and the close
    // button are not among them.
    for (QWidget *w : { static_cast<QWidget *>(this), static_cast<QWidget *>(m_frame),
             static_cast<QWidget *>(m_programIcon), static_cast<QWidget *>(m_headline), m_closeStrip })
        w->installEventFilter(this);
    // The link gets its own branch in eventFilter, which handles the click that opens the download
    // page.
    m_downloadLink->installEventFilter(this);

    // Top right of the screen, clear of panels, with a small gap.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no screen, a 1024 by 768 area is assumed. Example: an available area at (0,0) that is
    // 1920 wide gives x = 1920 - 320 - 5 = 1595 and y = 5.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(area.x() + area.width() - ClientWidth - 5, area.y() + 5, ClientWidth, ClientHeight);

    m_growTimer = new QTimer(this);
    m_growTimer->setObjectName(QStringLiteral("growTimer"));
    // With a 1 ms interval, growIn runs on the first timer tick once the event loop resumes, not
    // inside the constructor. It stops the timer itself, so it runs only once.
    m_growTimer->setInterval(1);
    connect(m_growTimer, &QTimer::timeout, this, &UpdatePopup::growIn);
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setObjectName(QStringLiteral("countdownTimer"));
    // One tick a second: with CountdownSeconds at 11, the popup starts to leave on the eleventh
    // tick.
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &UpdatePopup::countDown);
    m_linkHoverTimer = new QTimer(this);
    m_linkHoverTimer->setObjectName(QStringLiteral("linkHoverTimer"));
    // The link's hover colour is polled ten times a second, from the cursor position, rather than
    // driven by enter and leave events.
    m_linkHoverTimer->setInterval(100);
    connect(m_linkHoverTimer, &QTimer::timeout, this, &UpdatePopup::followPointer);
    m_growTimer->start();
    m_countdownTimer->start();
    m_linkHoverTimer->start();

    // The animation drives the window's own geometry; animate sets its start and end values on
    // each run.
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(AnimationMs);
}

QUrl UpdatePopup::linkTarget(const QString &downloadAddress)
{
    // Only a web page is ever handed to the desktop: a file, a program or any
    // other scheme from the network opens the home page instead.
    const QUrl url(downloadAddress, QUrl::StrictMode);
    // The scheme is compared in lower case, so "HTTPS" passes as well as "https".
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        && !url.host().isEmpty())
        return url;
    return QUrl(QStringLiteral(LUMACUE_HOME_URL));
}

void UpdatePopup::animate(bool in)
{
    // Grows from and shrinks to a vertical line in the middle.
    const QRect full = geometry();
    // Example: a popup at x 1595 with width 320 has right edge 1914, so the line sits at x (1595 +
    // 1914) / 2 = 1754, one pixel wide and full height.
    const QRect line(full.center().x(), full.y(), 1, full.height());
    m_animation->stop();
    // Disconnecting drops a close hooked up by an earlier shrink, so a grow that follows it never
    // ends in a close.
    m_animation->disconnect(this);
    m_animation->setStartValue(in ? line : full);
    m_animation->setEndValue(in ? full : line);
    // Only the shrink closes the window, once it has reached the line.
    if (!in) {
        connect(m_animation, &QPropertyAnimation::finished, this, &QWidget::close);
    }
    m_animation->start();
}

void UpdatePopup::growIn()
{
    m_growTimer->stop();
    // A popup closed before its first grow tick is never shown.
    if (m_closing)
        return;
    // The geometry chosen in buildWidgets is read before show() and set again after it, so the
    // animation grows towards that place.
    const QRect full = geometry();
    show();
    setGeometry(full);
    animate(true);
}

void UpdatePopup::countDown()
{
    // The count stops at zero: each tick takes off one second, and the tick that reaches zero
    // starts the leaving.
    if (m_countdown > 0)
        --m_countdown;
    if (m_countdown > 0)
        return;
    m_countdownTimer->stop();
    // A visible popup that is not animating shrinks and then closes. A hidden popup, or one still
    // in its grow animation, closes at once.
    if (isVisible() && m_animation->state() != QAbstractAnimation::Running)
        animate(false);
    else
        close();
}

void UpdatePopup::followPointer()
{
    // The global cursor position is mapped into the label's coordinates and tested against its own
    // rectangle.
    const bool over = m_downloadLink->rect().contains(m_downloadLink->mapFromGlobal(QCursor::pos()));
    QPalette p = m_downloadLink->palette();
    // Both colours come from the popup's palette: Highlight while the pointer is over the link,
    // WindowText elsewhere.
    p.setColor(QPalette::WindowText, palette().color(over ? QPalette::Highlight : QPalette::WindowText));
    m_downloadLink->setPalette(p);
}

void UpdatePopup::openDownloadPage()
{
    // A failure to open is not the user's concern here; the popup goes anyway.
    openUrlOrShowAddress(this, linkTarget(m_downloadAddress));
    // The popup closes whether or not the page opened.
    close();
}

void UpdatePopup::closePopup()
{
    close();
}

void UpdatePopup::closeEvent(QCloseEvent *event)
{
    // Setting m_closing makes a later growIn do nothing, and all three timers are stopped so no
    // handler runs on a closed popup.
    m_closing = true;
    m_growTimer->stop();
    m_countdownTimer->stop();
    m_linkHoverTimer->stop();
    QWidget::closeEvent(event);
}

bool UpdatePopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_downloadLink) {
        // Only a left-button release inside the label opens the page, so pressing and then moving
        // the pointer off the link before letting go opens nothing.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton
                && m_downloadLink->rect().contains(mouse->position().toPoint())) {
                openDownloadPage();
                // Consumed, so the label itself does not see this release.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: { // FormMouseDown
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Any button but the right starts a drag from the pointer's screen position.
        if (mouse->button() != Qt::RightButton) {
            m_dragFrom = mouse->globalPosition().toPoint();
            m_dragging = true;
        }
        break;
    }
    case QEvent::MouseMove: // FormMouseMove
        if (m_dragging) {
            const QPoint now = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // The window moves by how far the pointer moved since the last event. For example, a
            // pointer going from (100,50) to (104,47) moves the window 4 right and 3 up.
            move(pos() + (now - m_dragFrom));
            m_dragFrom = now;
        }
        break;
    case QEvent::MouseButtonRelease: // FormMouseUp
        // A release of any button ends the drag.
        m_dragging = false;
        break;
    default:
        break;
    }
    // Events on the watched widgets are never consumed here, so those widgets still receive them.
    return QWidget::eventFilter(watched, event);
}
