// The update popup: a small borderless window at the top right of the screen
// that offers the new version and leaves by itself.
#include "app/updatepopup.h"

#include "core/appinfo.h"
#include "app/desktop.h"
#include "buildconfig.h"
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

QFont tahoma(int pixels, bool bold = false, bool underline = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

constexpr int AnimationMs = 100;

} // namespace

TNewVer::TNewVer(const QString &latestVersion, const QString &downloadAddress, QWidget *parent)
    : QWidget(
        parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_downloadAddress(downloadAddress)
{
    setObjectName(QStringLiteral("NewVer"));
    // The popup must never take the focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    FormCreate(latestVersion);
}

TNewVer::~TNewVer() = default;

void TNewVer::FormCreate(const QString &latestVersion)
{
    setFont(tahoma(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The grow and shrink animation needs the window free of layout limits.
    outer->setSizeConstraint(QLayout::SetNoConstraint);

    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(m_panel1);
    auto *row = new QHBoxLayout(m_panel1);
    row->setContentsMargins(3, 3, 0, 3);
    row->setSpacing(3);

    m_image1 = new QLabel(m_panel1);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setFixedSize(60, 60);
    m_image1->setAlignment(Qt::AlignCenter);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    m_image1->setPixmap(icon.pixmap(48, 48));
    row->addWidget(m_image1);

    m_panel2 = new QWidget(m_panel1);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setAttribute(Qt::WA_NoMousePropagation); // no dragging from the middle
    row->addWidget(m_panel2, 1);
    auto *middle = new QVBoxLayout(m_panel2);
    middle->setContentsMargins(3, 3, 3, 0);
    middle->setSpacing(0);

    m_label1 = new QLabel(m_panel2);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setFont(tahoma(13, true));
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setText(TextLookup::text(QStringLiteral("UPDATE AVAILABLE")));
    middle->addWidget(m_label1);

    m_label2 = new QLabel(m_panel2);
    m_label2->setObjectName(QStringLiteral("Label2"));
    // The version comes from the network: never interpret it as markup.
    m_label2->setTextFormat(Qt::PlainText);
    m_label2->setFont(tahoma(13, false, true));
    m_label2->setAlignment(Qt::AlignCenter);
    m_label2->setWordWrap(true);
    m_label2->setCursor(Qt::PointingHandCursor);
    m_label2->setAttribute(Qt::WA_NoMousePropagation);
    m_label2->setText(TextLookup::text(QStringLiteral("Click to download")) + QLatin1Char(' ')
        + appInfo().productName + QLatin1Char(' ') + latestVersion);
    middle->addWidget(m_label2, 1);

    m_panel3 = new QWidget(m_panel1);
    m_panel3->setObjectName(QStringLiteral("Panel3"));
    m_panel3->setFixedWidth(22);
    row->addWidget(m_panel3);
    auto *right = new QVBoxLayout(m_panel3);
    right->setContentsMargins(0, 0, 0, 0);
    m_button1 = new QToolButton(m_panel3);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setFixedSize(22, 22);
    m_button1->setCursor(Qt::PointingHandCursor);
    m_button1->setFocusPolicy(Qt::NoFocus);
    m_button1->setAutoRaise(true);
    m_button1->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_button1, &QToolButton::clicked, this, &TNewVer::Button1Click);
    right->addWidget(m_button1);
    right->addStretch();

    for (QWidget *w : { static_cast<QWidget *>(this), static_cast<QWidget *>(m_panel1),
             static_cast<QWidget *>(m_image1), static_cast<QWidget *>(m_label1), m_panel3 })
        w->installEventFilter(this);
    m_label2->installEventFilter(this);

    // Top right of the screen, clear of panels, with a small gap.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(area.x() + area.width() - ClientWidth - 5, area.y() + 5, ClientWidth, ClientHeight);

    m_timerStart = new QTimer(this);
    m_timerStart->setObjectName(QStringLiteral("TimerStart"));
    m_timerStart->setInterval(1);
    connect(m_timerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    m_timerClose = new QTimer(this);
    m_timerClose->setObjectName(QStringLiteral("TimerClose"));
    m_timerClose->setInterval(1000);
    connect(m_timerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    m_timerLink = new QTimer(this);
    m_timerLink->setObjectName(QStringLiteral("TimerLink"));
    m_timerLink->setInterval(100);
    connect(m_timerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
    m_timerStart->start();
    m_timerClose->start();
    m_timerLink->start();

    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(AnimationMs);
}

QUrl TNewVer::linkTarget(const QString &downloadAddress)
{
    // Only a web page is ever handed to the desktop: a file, a program or any
    // other scheme from the network opens the home page instead.
    const QUrl url(downloadAddress, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        && !url.host().isEmpty())
        return url;
    return QUrl(QStringLiteral(LUMACUE_HOME_URL));
}

void TNewVer::animate(bool in)
{
    // Grows from and shrinks to a vertical line in the middle.
    const QRect full = geometry();
    const QRect line(full.center().x(), full.y(), 1, full.height());
    m_animation->stop();
    m_animation->disconnect(this);
    m_animation->setStartValue(in ? line : full);
    m_animation->setEndValue(in ? full : line);
    if (!in) {
        connect(m_animation, &QPropertyAnimation::finished, this, &QWidget::close);
    }
    m_animation->start();
}

void TNewVer::TimerStartTimer()
{
    m_timerStart->stop();
    if (m_closing)
        return;
    const QRect full = geometry();
    show();
    setGeometry(full);
    animate(true);
}

void TNewVer::TimerCloseTimer()
{
    if (m_countdown > 0)
        --m_countdown;
    if (m_countdown > 0)
        return;
    m_timerClose->stop();
    if (isVisible() && m_animation->state() != QAbstractAnimation::Running)
        animate(false);
    else
        close();
}

void TNewVer::TimerLinkTimer()
{
    const bool over = m_label2->rect().contains(m_label2->mapFromGlobal(QCursor::pos()));
    QPalette p = m_label2->palette();
    p.setColor(QPalette::WindowText, palette().color(over ? QPalette::Highlight : QPalette::WindowText));
    m_label2->setPalette(p);
}

void TNewVer::Label2Click()
{
    // A failure to open is not the user's concern here; the popup goes anyway.
    (void)Desktop::instance().openUrl(linkTarget(m_downloadAddress));
    close();
}

void TNewVer::Button1Click()
{
    close();
}

void TNewVer::closeEvent(QCloseEvent *event)
{
    m_closing = true;
    m_timerStart->stop();
    m_timerClose->stop();
    m_timerLink->stop();
    QWidget::closeEvent(event);
}

bool TNewVer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label2) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && m_label2->rect().contains(mouse->position().toPoint())) {
                Label2Click();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: { // FormMouseDown
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::RightButton) {
            m_dragFrom = mouse->globalPosition().toPoint();
            m_dragging = true;
        }
        break;
    }
    case QEvent::MouseMove: // FormMouseMove
        if (m_dragging) {
            const QPoint now = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            move(pos() + (now - m_dragFrom));
            m_dragFrom = now;
        }
        break;
    case QEvent::MouseButtonRelease: // FormMouseUp
        m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
