// The About dialog: program name and version over a falling character rain,
// the help menu, the maker's link and a picture hidden behind the panel.
#include "about/aboutdialog.h"

#include "desktop/desktop.h"
#include "buildconfig.h"
#include "core/appinfo.h"
#include "i18n/textlookup.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

// The dialog's artwork lives in a static library; naming its resource here
// makes the linker keep it.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

namespace {

const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Lime(0, 255, 0);

// Each rectangle is in its parent's coordinates: the info panel in the dialog's, the logo, icon,
// name and buttons in the info panel's, and the hidden picture in the hidden panel's.
constexpr QRect InfoPanelRect(48, 42, 350, 291);
constexpr QSize HiddenPanelSize(324, 220);
constexpr QRect HiddenPictureRect(2, 3, 320, 214);
constexpr QRect LogoRect(3, 2, 344, 105);
constexpr QRect IconFrameRect(9, 122, 34, 34);
constexpr QRect IconRect(10, 123, 32, 32);
constexpr QRect NameLabelRect(49, 122, 290, 40);
constexpr QRect OkButtonRect(49, 224, 122, 33);
constexpr QRect InfoButtonRect(177, 224, 122, 33);

const QString ProgramIconResource = QStringLiteral(":/icons/lumacue.svg");
const QString FallbackIconResource = QStringLiteral(":/about/lumacue-icon.svg");

// A steady clock cannot jump when the system time is changed, so the menu's toggle guard measures
// real elapsed milliseconds.
qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Integer division rounds up to the next multiple for positive values: roundUp(405, 8) = (405 + 7)
// / 8 * 8 = 51 * 8 = 408, while roundUp(408, 8) stays 408.
int roundUp(int value, int step)
{
    return (value + step - 1) / step * step;
}

// Dark buttons with a green edge, so they belong to the black surface under
// any desktop theme.
const QString ButtonStyle
    = QStringLiteral("QPushButton { color: white; background-color: #111611; border: 1px solid #2f7a24;"
                     " border-radius: 4px; font-size: 16px; padding: 0px 12px; }"
                     "QPushButton:hover { background-color: #15261a; border-color: #5cf03c; }"
                     "QPushButton:focus { border-color: #7cff5a; }"
                     "QPushButton:pressed { background-color: #0c3a12; }");

const QString MenuStyle = QStringLiteral(
    "QMenu { color: white; background-color: #0b0f0b; border: 1px solid #2f7a24; padding: 3px; }"
    "QMenu::item { padding: 5px 18px 5px 14px; border-radius: 3px; }"
    "QMenu::item:selected { background-color: #1b4a17; }");

} // namespace

// The order matters: the timers must exist before startRain, buildWidgets must come before any
// text is set, and the texts must be in place before the high-density images and the centring,
// which read the final sizes.
AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , m_random(QRandomGenerator::global()->generate())
    , m_tickSource(steadyMilliseconds)
{
    initAboutResources();
    setObjectName(QStringLiteral("AboutDialog"));
    // The size is fixed before the rain is set up, because setUpRain sizes its canvas from width()
    // and height().
    setFixedSize(ClientWidth, ClientHeight);
    // Every pixel comes from the rain's canvas; Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Black);
    pal.setColor(QPalette::WindowText, White);
    setPalette(pal);

    m_rainTimer = new QTimer(this);
    m_rainTimer->setObjectName(QStringLiteral("rainTimer"));
    m_rainTimer->setInterval(RainInterval);
    connect(m_rainTimer, &QTimer::timeout, this, &AboutDialog::rainTick);
    m_hiddenPictureTimer = new QTimer(this);
    m_hiddenPictureTimer->setObjectName(QStringLiteral("hiddenPictureTimer"));
    m_hiddenPictureTimer->setInterval(SlideInterval);
    connect(m_hiddenPictureTimer, &QTimer::timeout, this, &AboutDialog::hiddenPictureTick);

    buildWidgets();

    // The characters must be set before the rain starts, since rainTick draws nothing while
    // m_rainChars is empty.
    m_rainChars = QStringLiteral("tvx");
    startRain();

    setWindowTitle(captionFor(TextLookup::text(QStringLiteral("About %s")), appInfo().productName));
    m_nameLabel->setText(appInfo().productName + QLatin1Char(' ') + appInfo().versionText);
    m_okButton->setText(TextLookup::text(QStringLiteral("OK")));
    m_infoButton->setText(TextLookup::text(QStringLiteral("Info")));
    const QList<QAction *> items = m_infoMenu->actions();
    // These indices follow the order in which buildWidgets adds the actions: acknowledgements,
    // uninstall help, license.
    items.at(0)->setText(TextLookup::text(QStringLiteral("Acknowledgements...")));
    items.at(1)->setText(TextLookup::text(QStringLiteral("How to uninstall...")));
    items.at(2)->setText(TextLookup::text(QStringLiteral("License...")));

    // This also records the pixel ratio the images were drawn for, which checkPixelRatio compares
    // against later.
    loadHighDensityImages();

    m_hiddenPanel->move((width() - m_hiddenPanel->width()) / 2, (height() - m_hiddenPanel->height()) / 2);

    // Centred on the screen (the parent's, when there is one).
    if (QScreen *s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::execute(QWidget *parent)
{
    // exec blocks until the dialog closes; with WA_DeleteOnClose Qt deletes the dialog when it
    // closes, so the caller keeps no pointer to it.
    auto *box = new AboutDialog(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

// A worked case: the pattern "About %s (100%%)" with the name X gives "About X (100%)". Only the
// first "%s" takes the name, so "%s %s" gives "X %s".
QString AboutDialog::captionFor(const QString &pattern, const QString &productName)
{
    // Only "%s" and "%%" mean something; anything else a translator wrote
    // stays as written instead of failing the dialog.
    QString caption;
    caption.reserve(pattern.size() + productName.size());
    bool nameUsed = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern.at(i);
        // A "%" that is the last character has nothing after it and is copied as it stands.
        if (ch == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar next = pattern.at(i + 1);
            if (next == QLatin1Char('%')) {
                caption += QLatin1Char('%');
                ++i;
                continue;
            }
            if (next == QLatin1Char('s') && !nameUsed) {
                caption += productName;
                nameUsed = true;
                ++i;
                continue;
            }
        }
        caption += ch;
    }
    return caption;
}

void AboutDialog::buildWidgets()
{
    // The hidden picture comes first so the information panel lies over it.
    m_hiddenPanel = new QFrame(this);
    m_hiddenPanel->setObjectName(QStringLiteral("hiddenPanel"));
    m_hiddenPanel->resize(HiddenPanelSize);
    m_hiddenPanel->setAutoFillBackground(true);
    m_hiddenPanel->hide();
    m_hiddenPicture = new QLabel(m_hiddenPanel);
    m_hiddenPicture->setObjectName(QStringLiteral("hiddenPicture"));
    m_hiddenPicture->setGeometry(HiddenPictureRect);
    // The filters send double-clicks on the hidden panel and its picture to eventFilter, where
    // they slide the information panel back.
    m_hiddenPanel->installEventFilter(this);
    m_hiddenPicture->installEventFilter(this);

    m_infoPanel = new QFrame(this);
    m_infoPanel->setObjectName(QStringLiteral("infoPanel"));
    m_infoPanel->setGeometry(InfoPanelRect);
    m_infoPanel->setAutoFillBackground(true);
    // A raised edge, kept faint on black.
    m_infoPanel->setStyleSheet(QStringLiteral("QFrame#infoPanel { background-color: black; border: 1px solid;"
                                              " border-color: #3a3f3a #161816 #161816 #3a3f3a; }"
                                              "QLabel#nameLabel { color: white; }"));

    m_logo = new QLabel(m_infoPanel);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setGeometry(LogoRect);

    m_iconFrame = new QFrame(m_infoPanel);
    m_iconFrame->setObjectName(QStringLiteral("iconFrame"));
    m_iconFrame->setGeometry(IconFrameRect);
    m_iconFrame->setStyleSheet(QStringLiteral("QFrame#iconFrame { background-color: black; border: 1px solid;"
                                              " border-color: #161816 #3a3f3a #3a3f3a #161816; }"));
    // The icon is a sibling placed over its frame and inset by one pixel on each side (a 32×32
    // icon at 10,123 inside a 34×34 frame at 9,122), so the frame's one-pixel border stays
    // visible.
    m_icon = new QLabel(m_infoPanel);
    m_icon->setObjectName(QStringLiteral("programIcon"));
    m_icon->setGeometry(IconRect);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->installEventFilter(this);

    QFont nameFont = font();
    nameFont.setPixelSize(16);
    m_nameLabel = new QLabel(m_infoPanel);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setGeometry(NameLabelRect);
    m_nameLabel->setFont(nameFont);
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain text, so a "<" or "&" in the product name or version is shown as written and not read
    // as markup.
    m_nameLabel->setTextFormat(Qt::PlainText);

    m_okButton = new QPushButton(m_infoPanel);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(OkButtonRect);
    m_okButton->setStyleSheet(ButtonStyle);
    // As the default button it takes Enter, so the keyboard closes the dialog through accept.
    m_okButton->setDefault(true);
    m_okButton->setCursor(Qt::PointingHandCursor);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    m_infoButton = new QPushButton(m_infoPanel);
    m_infoButton->setObjectName(QStringLiteral("infoButton"));
    m_infoButton->setGeometry(InfoButtonRect);
    m_infoButton->setStyleSheet(ButtonStyle);
    m_infoButton->setCursor(Qt::PointingHandCursor);
    // Puts the arrow on the right of the caption.
    m_infoButton->setLayoutDirection(Qt::RightToLeft);
    m_infoButton->setIconSize(QSize(16, 16));
    m_infoButton->setIcon(QIcon(QStringLiteral(":/about/arrow.svg")));
    // The menu opens on press, as menu buttons do; the press that closes it
    // by landing on the button is caught by the toggle guard.
    connect(m_infoButton, &QPushButton::pressed, this, &AboutDialog::showInfoMenu);

    m_infoMenu = new QMenu(this);
    m_infoMenu->setObjectName(QStringLiteral("infoMenu"));
    m_infoMenu->setStyleSheet(MenuStyle);
    QAction *action = m_infoMenu->addAction(QString(), this, &AboutDialog::openAcknowledgements);
    action->setObjectName(QStringLiteral("acknowledgementsItem"));
    action = m_infoMenu->addAction(QString(), this, &AboutDialog::openUninstallHelp);
    action->setObjectName(QStringLiteral("uninstallItem"));
    action = m_infoMenu->addAction(QString(), this, &AboutDialog::openLicense);
    action->setObjectName(QStringLiteral("licenseItem"));
    // The close time, button and menu recorded here are what showInfoMenu compares against;
    // setDown(false) lets the button come back up once the menu is gone.
    connect(m_infoMenu, &QMenu::aboutToHide, this, [this] {
        m_lastPopupClosed = m_tickSource();
        m_lastPopupButton = m_infoButton;
        m_lastPopupMenu = m_infoMenu;
        m_infoButton->setDown(false);
    });

    const QUrl home(QString::fromUtf8(LUMACUE_HOME_URL));
    QString shown = home.toDisplayString(QUrl::RemoveScheme | QUrl::StripTrailingSlash);
    if (shown.startsWith(QLatin1StringView("//")))
        shown.remove(0, 2);
    if (shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    QFont linkFont = font();
    linkFont.setPixelSize(11);
    linkFont.setUnderline(true);
    m_link = new QLabel(shown, m_infoPanel);
    m_link->setObjectName(QStringLiteral("link"));
    m_link->setTextFormat(Qt::PlainText);
    m_link->setFont(linkFont);
    QPalette linkPalette = m_link->palette();
    linkPalette.setColor(QPalette::WindowText, Lime);
    m_link->setPalette(linkPalette);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setToolTip(home.toDisplayString());
    // adjustSize must run before the move, because the position uses the label's size: centred
    // across the panel, 8 pixels above its bottom edge.
    m_link->adjustSize();
    m_link->move(
        (InfoPanelRect.width() - m_link->width()) / 2, InfoPanelRect.height() - m_link->height() - 8);
    m_link->installEventFilter(this);

    m_okButton->setFocus();
}

// The pixmap is made in device pixels and then tagged with the ratio, so it draws at the logical
// size; a 32×32 request at ratio 1.5 gives a 48×48 pixmap. An invalid SVG leaves it transparent at
// full size.
QPixmap AboutDialog::renderSvg(const QString &path, QSize size) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QPixmap AboutDialog::programIcon() const
{
    const QSize size = IconRect.size();
    // The program's own icon resource is used when it is present; otherwise the copy among the
    // dialog's artwork is drawn instead.
    return renderSvg(QFile::exists(ProgramIconResource) ? ProgramIconResource : FallbackIconResource, size);
}

void AboutDialog::loadHighDensityImages()
{
    m_logo->clear();
    m_hiddenPicture->clear();
    m_logo->setPixmap(renderSvg(QStringLiteral(":/about/talvexa-logo-big-ai-black.svg"), LogoRect.size()));
    m_hiddenPicture->setPixmap(renderSvg(QStringLiteral(":/about/cat.svg"), HiddenPictureRect.size()));
    m_icon->setPixmap(programIcon());
    m_imageRatio = devicePixelRatioF();
}

// --- Character rain -------------------------------------------------------

QColor AboutDialog::levelColor(int level)
{
    // Maps a level from 0 to 255 onto a green-heavy colour: 255 gives (150, 255, 100) and 85 gives
    // (50, 85, 33).
    return QColor(level * 150 / 255, level, level * 100 / 255);
}

void AboutDialog::startRain()
{
    // Resetting the counter restarts every drop's step timing, since drops move on multiples of
    // this counter.
    m_tickCounter = 0;
    setUpRain();
    m_rainTimer->start();
}

void AboutDialog::setUpRain()
{
    m_charWidth = 8;
    m_charHeight = 12;
    // The window manager draws the frame, so the canvas is the client area
    // rounded up to whole cells: the rain reaches every edge.
    m_bitmapWidth = roundUp(width(), m_charWidth);
    m_bitmapHeight = roundUp(height(), m_charHeight);
    const qreal ratio = devicePixelRatioF();
    // The canvas is allocated in device pixels, and its ratio lets it be drawn at logical size;
    // setUpRain runs again when the ratio changes.
    m_outCanvas = QImage(QSize(m_bitmapWidth, m_bitmapHeight) * ratio, QImage::Format_RGB32);
    m_outCanvas.setDevicePixelRatio(ratio);
    m_outCanvas.fill(Black);
    m_rainFont = font();
    m_rainFont.setPixelSize(12);
    m_matrixWidth = m_bitmapWidth / m_charWidth;
    m_matrixHeight = m_bitmapHeight / m_charHeight;
    // Existing drops are dropped with the old canvas, because their columns and rows belonged to
    // the old grid.
    resetDrops();
    update();
}

void AboutDialog::resetDrops()
{
    m_drops.clear();
    m_drops.reserve(qMin(MaxDrops, 2 * m_matrixWidth));
    // Asking for two drops per column gives each column two drops, because addDrop assigns columns
    // by index modulo the column count; MaxDrops can cut this short.
    for (int i = 0; i < 2 * m_matrixWidth; ++i)
        addDrop();
}

void AboutDialog::addDrop()
{
    // An empty grid adds nothing, which keeps bounded() from being called with zero and the modulo
    // below from dividing by zero.
    if (m_drops.size() >= MaxDrops || m_matrixWidth <= 0 || m_matrixHeight <= 0)
        return;
    Drop drop;
    drop.column = int(m_drops.size()) % m_matrixWidth;
    drop.row = m_random.bounded(m_matrixHeight);
    // bounded(n) returns 0 to n - 1, so speed is 1, 2 or 3 and brightness is 0 to 99.
    drop.speed = 1 + m_random.bounded(3);
    drop.brightness = m_random.bounded(100);
    m_drops.append(drop);
}

void AboutDialog::rainTick()
{
    // With no drops, no canvas or no characters nothing is drawn, but the counter still advances.
    if (!m_drops.isEmpty() && !m_outCanvas.isNull() && !m_rainChars.isEmpty()) {
        QPainter painter(&m_outCanvas);
        painter.setFont(m_rainFont);
        for (Drop &drop : m_drops) {
            paintDrop(painter, drop, m_rainChars.at(m_random.bounded(int(m_rainChars.size()))));
            // A drop moves once every speed ticks: speed 1 moves each tick, speed 3 every third.
            // Because the counter is shared, drops with the same speed step together.
            if (m_tickCounter % drop.speed == 0) {
                ++drop.row;
                // The head passes through rows 0 to m_matrixHeight + 1. The last two lie below the
                // canvas, so the head and the cell above it leave the bottom before the drop
                // restarts at the top with a new speed and brightness.
                if (drop.row > m_matrixHeight + 1) {
                    drop.row = 0;
                    drop.speed = 1 + m_random.bounded(3);
                    drop.brightness = m_random.bounded(100);
                }
            }
        }
    }
    ++m_tickCounter;
}

void AboutDialog::paintDrop(QPainter &painter, Drop &drop, QChar c)
{
    const int x = drop.column * m_charWidth;

    // The tail lies 40 rows behind the head, counted round the column.
    int e = drop.row - TailLength;
    // A loop rather than a single addition, so the tail still wraps into the column when its
    // distance behind the head is larger than the column height.
    while (e < 0)
        e += m_matrixHeight + 1;
    const QRect tail(x, e * m_charHeight, m_charWidth, m_charHeight);

    // This scales brightness from 0..99 up to 0..252, and the cell above the head gets a third of
    // that: a brightness of 50 gives 127 for the head and 42 above it.
    const int b = drop.brightness * 255 / 100;
    const int t = b / 3;
    const QString text(c);

    // Blanking the tail cell erases the oldest character of this drop's trail.
    painter.fillRect(tail, Black);
    // At row 0 there is no cell above the head to dim.
    if (drop.row > 0) {
        const QRect above(x, (drop.row - 1) * m_charHeight, m_charWidth, m_charHeight);
        painter.fillRect(above, Black);
        painter.setPen(levelColor(t));
        painter.drawText(above, Qt::AlignCenter, text);
    }
    const QRect head(x, drop.row * m_charHeight, m_charWidth, m_charHeight);
    painter.fillRect(head, Black);
    painter.setPen(levelColor(b));
    painter.drawText(head, Qt::AlignCenter, text);
    drop.character = c;

    // Only the touched cells are copied to the screen.
    update(tail);
    // One rectangle covers both the head and the cell above it.
    update(head.adjusted(0, -m_charHeight, 0, 0));
}

void AboutDialog::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The system clip limits this to the cells the last tick touched.
    if (m_outCanvas.isNull() || m_bitmapWidth < width() || m_bitmapHeight < height())
        painter.fillRect(event->rect(), Black);
    if (!m_outCanvas.isNull())
        painter.drawImage(QPoint(0, 0), m_outCanvas);
}

void AboutDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The rain is rebuilt only when the rounded size changes: a width going from 405 to 407 keeps
    // the 408-pixel canvas and the rain carries on.
    if (roundUp(width(), m_charWidth) != m_bitmapWidth || roundUp(height(), m_charHeight) != m_bitmapHeight)
        setUpRain();
}

// --- Screen changes -------------------------------------------------------

void AboutDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // hideEvent stopped the timer, so showing the dialog again resumes the rain.
    if (!m_rainTimer->isActive())
        m_rainTimer->start();
    // The native window is hooked only once; the screen is watched right away so the current
    // screen's DPI changes count from the first show.
    if (!m_screenHooked && windowHandle()) {
        m_screenHooked = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &AboutDialog::watchScreen);
        watchScreen(windowHandle()->screen());
    }
}

// A dialog kept hidden costs nothing.
void AboutDialog::hideEvent(QHideEvent *event)
{
    m_rainTimer->stop();
    QDialog::hideEvent(event);
}

void AboutDialog::watchScreen(QScreen *screen)
{
    // The old screen is disconnected so that only the screen the window is on now can trigger a
    // DPI check.
    if (m_watchedScreen)
        disconnect(m_watchedScreen, nullptr, this, nullptr);
    m_watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &AboutDialog::checkPixelRatio);
    checkPixelRatio();
}

void AboutDialog::checkPixelRatio()
{
    // When the ratio matches the one the images were drawn for, nothing needs redrawing.
    if (qFuzzyCompare(devicePixelRatioF(), m_imageRatio))
        return;
    loadHighDensityImages();
    // Both the images and the canvas are sized in device pixels, so both are rebuilt.
    setUpRain();
}

bool AboutDialog::event(QEvent *event)
{
    // The base class handles the event first, and its result is returned unchanged.
    const bool result = QDialog::event(event);
    if (event->type() == QEvent::ScreenChangeInternal)
        checkPixelRatio();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // This event type exists only from Qt 6.6, hence the version guard.
    if (event->type() == QEvent::DevicePixelRatioChange)
        checkPixelRatio();
#endif
    return result;
}

// --- Dragging and the hidden picture --------------------------------------

// Presses on the panels, the icon, the labels, the logo and the picture are
// not taken by them, so they reach these handlers too.
void AboutDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // Wayland lets no client place its own windows; the compositor moves it.
    if (event->button() == Qt::LeftButton && windowHandle()
        && QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"))) {
        windowHandle()->startSystemMove();
        return;
    }
    // Other buttons also start a drag here; the dialog then moves itself by global-position
    // deltas.
    m_lastDragPoint = event->globalPosition().toPoint();
    m_dragging = true;
}

void AboutDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->globalPosition().toPoint();
    // A press at (100, 100) followed by a move to (110, 95) moves the dialog by (10, -5); the new
    // point becomes the reference for the next move.
    move(pos() + point - m_lastDragPoint);
    m_lastDragPoint = point;
}

void AboutDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends the drag, whichever button it was.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_link) {
        // The link takes its own clicks; it does not drag the dialog.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The page opens only when the left button is released inside the link, so pressing
            // and then dragging off the link cancels the click.
            if (mouse->button() == Qt::LeftButton && m_link->rect().contains(mouse->position().toPoint()))
                openHomePage();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_icon) {
            iconDoubleClick();
            return true;
        }
        if (watched == m_hiddenPicture || watched == m_hiddenPanel) {
            hiddenPictureDoubleClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::iconDoubleClick()
{
    // Double-clicks while the panel is sliding are ignored, so the timer is never restarted
    // partway.
    if (m_hiddenPictureTimer->isActive())
        return;
    m_hiddenPanel->show();
    m_hiddenPictureTimer->start();
}

void AboutDialog::hiddenPictureTick()
{
    // The panel moves right by SlideStep each tick, and the timer stops once the panel's left edge
    // is past the dialog's width, with the panel fully off to the right.
    m_infoPanel->move(m_infoPanel->x() + SlideStep, m_infoPanel->y());
    if (m_infoPanel->x() > width())
        m_hiddenPictureTimer->stop();
}

void AboutDialog::hiddenPictureDoubleClick()
{
    if (m_hiddenPictureTimer->isActive())
        return;
    m_hiddenPanel->hide();
    // The hidden panel goes away and the information panel comes back centred across the dialog at
    // its old height.
    m_infoPanel->move((width() - m_infoPanel->width()) / 2, m_infoPanel->y());
}

// --- Commands -------------------------------------------------------------

void AboutDialog::setTickSource(TickSource source)
{
    // An empty source falls back to the steady clock, so m_tickSource can always be called.
    m_tickSource = source ? std::move(source) : TickSource(steadyMilliseconds);
}

void AboutDialog::showInfoMenu()
{
    QPushButton *button = m_infoButton;
    QMenu *menu = m_infoMenu;
    // A press on the same button with the same menu, less than ToggleGuard milliseconds after that
    // menu closed, is the press that closed it; it is swallowed, and clearing the record lets the
    // next press open the menu.
    if (m_lastPopupButton == button && m_lastPopupMenu == menu
        && m_tickSource() - m_lastPopupClosed < ToggleGuard) {
        m_lastPopupButton = nullptr;
        m_lastPopupMenu = nullptr;
        return;
    }
    // The menu opens below the button's bottom-left corner.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void AboutDialog::openHomePage()
{
    openUrlOrShowAddress(this, QUrl(QString::fromUtf8(LUMACUE_HOME_URL)));
}

void AboutDialog::openAcknowledgements()
{
    openUrlOrShowAddress(this, QUrl(QString::fromUtf8(LUMACUE_CREDITS_URL)));
}

void AboutDialog::openUninstallHelp()
{
    openUrlOrShowAddress(this, QUrl(QString::fromUtf8(LUMACUE_UNINSTALL_URL)));
}

void AboutDialog::openLicense()
{
    // An empty program folder falls back to the executable's directory.
    const QString folder = appInfo().programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                             : appInfo().programFolder;
    const QString path = QDir(folder).filePath(QStringLiteral("license.txt"));
    if (QFileInfo(path).isFile()) {
        // Without a program for text files the license shows in a window of our own.
        if (!Desktop::instance().openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
            showLicenseText(path);
        return;
    }
    Desktop::instance().message(this, Desktop::Icon::Critical, TextLookup::text(QStringLiteral("License")),
        TextLookup::text(QStringLiteral("File not found!")));
}

void AboutDialog::showLicenseText(const QString &path)
{
    QFile file(path);
    // A file that exists but cannot be read gets the same message as a missing file.
    if (!file.open(QIODevice::ReadOnly)) {
        Desktop::instance().message(this, Desktop::Icon::Critical,
            TextLookup::text(QStringLiteral("License")), TextLookup::text(QStringLiteral("File not found!")));
        return;
    }
    // As a child of the dialog, this window is deleted when it closes, or along with the dialog.
    auto *window = new QDialog(this);
    window->setObjectName(QStringLiteral("licenseWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(TextLookup::text(QStringLiteral("License")));
    auto *layout = new QVBoxLayout(window);
    auto *text = new QPlainTextEdit(window);
    text->setObjectName(QStringLiteral("licenseText"));
    text->setReadOnly(true);
    // The license is read as UTF-8 and shown read-only.
    text->setPlainText(QString::fromUtf8(file.readAll()));
    text->setAccessibleName(TextLookup::text(QStringLiteral("License")));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    buttons->button(QDialogButtonBox::Close)->setText(TextLookup::text(QStringLiteral("Close")));
    connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    window->resize(560, 480);
    window->show();
}
