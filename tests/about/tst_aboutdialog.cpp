// Tests of the About dialog: caption, rain, hidden picture, Info menu guard,
// dragging and the commands.
#include "about/aboutdialog.h"

#include "buildconfig.h"
#include "core/appinfo.h"
#include "i18n/textlookup.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void caption_data();
    void caption();
    void captionFormat_data();
    void captionFormat();
    void layout();

    void rainGrid();
    void rainTick();
    void tailWraps_data();
    void tailWraps();
    void dropLimit();

    void slideAndReturn();
    void doubleClickDuringSlide();

    void infoToggleGuard();

    void dragging_data();
    void dragging();

    void links_data();
    void links();
    void licenseOpens();
    void licenseMissing();

    void closing();

private:
    std::unique_ptr<AboutDialog> makeBox();
    void doubleClick(QWidget *widget);

    QTemporaryDir m_dir;
    std::unique_ptr<FakeDesktop> m_desktop;
};

namespace {

void writeLanguage(const QString &folder, const QByteArray &lines)
{
    writeBytes(folder + QStringLiteral("/LanguageCodes.csv"), "1031,German.lang.txt\r\n");
    writeBytes(folder + QStringLiteral("/German.lang.txt"), lines);
}

int pixelLevel(const QImage &image, QPoint cell, int charWidth, int charHeight)
{
    // The brightest green in the cell: 0 for a black (erased) cell.
    const qreal ratio = image.devicePixelRatio();
    int best = 0;
    for (int y = cell.y() * charHeight; y < (cell.y() + 1) * charHeight; ++y)
        for (int x = cell.x() * charWidth; x < (cell.x() + 1) * charWidth; ++x) {
            const QPoint p(qRound(x * ratio), qRound(y * ratio));
            if (image.rect().contains(p))
                best = qMax(best, qGreen(image.pixel(p)));
        }
    return best;
}

} // namespace

void TestAboutDialog::init()
{
    QVERIFY(m_dir.isValid());
    setAppInfo(programAppInfo(m_dir.path() + QLatin1Char('/')));
    TextLookup::reset();
    m_desktop = std::make_unique<FakeDesktop>();
}

void TestAboutDialog::cleanup()
{
    m_desktop.reset();
    TextLookup::reset();
    QFile::remove(m_dir.filePath(QStringLiteral("license.txt")));
}

std::unique_ptr<AboutDialog> TestAboutDialog::makeBox()
{
    auto box = std::make_unique<AboutDialog>();
    box->setRandomSeed(1234);
    return box;
}

void TestAboutDialog::doubleClick(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void TestAboutDialog::caption_data()
{
    QTest::addColumn<QByteArray>("languageFile");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QString>("licenseText");

    QTest::newRow("no language") << QByteArray() << u"About Lumacue"_s << u"OK"_s << u"License..."_s;
    QTest::newRow("placeholder") << QByteArray("{About %s}Über %s\n{OK}Gut\n{License...}Lizenz...\n")
                                 << u"Über Lumacue"_s << u"Gut"_s << u"Lizenz..."_s;
    QTest::newRow("no placeholder") << QByteArray("{About %s}Über das Programm\n{OK}\n")
                                    << u"Über das Programm"_s << u"OK"_s << u"License..."_s;
}

void TestAboutDialog::caption()
{
    QFETCH(QByteArray, languageFile);
    QFETCH(QString, caption);
    QFETCH(QString, okText);
    QFETCH(QString, licenseText);

    if (!languageFile.isEmpty()) {
        const QString folder = m_dir.filePath(QStringLiteral("Languages"));
        writeLanguage(folder, languageFile);
        QVERIFY(TextLookup::load(folder, 1031).ok());
    }
    auto box = makeBox();
    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(box->findChild<QPushButton *>(u"okButton"_s)->text(), okText);
    auto *item = box->findChild<QAction *>(u"licenseItem"_s);
    QVERIFY(item);
    QCOMPARE(item->text(), licenseText);
    QCOMPARE(box->findChild<QLabel *>(u"nameLabel"_s)->text(), u"Lumacue 2.6"_s);
}

void TestAboutDialog::captionFormat_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("caption");

    QTest::newRow("placeholder first") << u"%s hakkında"_s << u"Lumacue hakkında"_s;
    QTest::newRow("no placeholder") << u"Info"_s << u"Info"_s;
    QTest::newRow("percent sign") << u"100%% %s"_s << u"100% Lumacue"_s;
    QTest::newRow("second placeholder kept") << u"%s %s"_s << u"Lumacue %s"_s;
    QTest::newRow("other specifier kept") << u"About %d %s"_s << u"About %d Lumacue"_s;
    QTest::newRow("trailing percent") << u"About %"_s << u"About %"_s;
}

void TestAboutDialog::captionFormat()
{
    QFETCH(QString, pattern);
    QFETCH(QString, caption);
    QCOMPARE(AboutDialog::captionFor(pattern, u"Lumacue"_s), caption);
}

void TestAboutDialog::layout()
{
    auto box = makeBox();
    QCOMPARE(box->size(), QSize(446, 374));
    QCOMPARE(box->findChild<QFrame *>(u"infoPanel"_s)->geometry(), QRect(48, 42, 350, 291));
    auto *hidden = box->findChild<QFrame *>(u"hiddenPanel"_s);
    QCOMPARE(hidden->geometry(), QRect(61, 77, 324, 220));
    QVERIFY(hidden->isHidden());
    QCOMPARE(box->findChild<QPushButton *>(u"okButton"_s)->geometry(), QRect(49, 224, 122, 33));
    QCOMPARE(box->findChild<QPushButton *>(u"infoButton"_s)->geometry(), QRect(177, 224, 122, 33));

    // Artwork drawn for the screen's pixel ratio.
    const QPixmap logo = box->findChild<QLabel *>(u"logo"_s)->pixmap();
    QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(344, 105));
    QCOMPARE(logo.devicePixelRatio(), box->devicePixelRatioF());
    QCOMPARE(box->outCanvas().devicePixelRatio(), box->devicePixelRatioF());
    const QImage logoImage = logo.toImage();
    const qreal ratio = logo.devicePixelRatio();
    QCOMPARE(qAlpha(logoImage.pixel(qRound(92 * ratio), qRound(8 * ratio))), 0); // transparent around
    QVERIFY(qAlpha(logoImage.pixel(qRound(113 * ratio), qRound(50 * ratio))) > 0); // the stem of the T
    const QPixmap icon = box->findChild<QLabel *>(u"programIcon"_s)->pixmap();
    QCOMPARE(icon.deviceIndependentSize().toSize(), QSize(32, 32));
    QVERIFY(qAlpha(icon.toImage().pixel(16, 16)) > 0);
    QCOMPARE(box->findChild<QLabel *>(u"hiddenPicture"_s)->pixmap().deviceIndependentSize().toSize(),
        QSize(320, 214));

    auto *menu = box->findChild<QMenu *>(u"infoMenu"_s);
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->text();
    QCOMPARE(items, QStringList({ u"Acknowledgements..."_s, u"How to uninstall..."_s, u"License..."_s }));
    QCOMPARE(box->findChild<QTimer *>(u"rainTimer"_s)->interval(), 50);
    QCOMPARE(box->findChild<QTimer *>(u"hiddenPictureTimer"_s)->interval(), 5);
}

void TestAboutDialog::rainGrid()
{
    auto box = makeBox();
    QCOMPARE(box->charWidth(), 8);
    QCOMPARE(box->charHeight(), 12);
    // The canvas covers the whole surface in whole cells.
    QCOMPARE(box->bitmapWidth(), 448);
    QCOMPARE(box->bitmapHeight(), 384);
    QCOMPARE(box->matrixWidth(), 56);
    QCOMPARE(box->matrixHeight(), 32);
    QCOMPARE(box->drops().size(), 112);
    QVERIFY(box->findChild<QTimer *>(u"rainTimer"_s)->isActive());

    for (int i = 0; i < box->drops().size(); ++i) {
        const AboutDialog::Drop &d = box->drops().at(i);
        QCOMPARE(d.column, i % 56);
        QVERIFY2(d.row >= 0 && d.row < 32, qPrintable(QString::number(d.row)));
        QVERIFY(d.speed >= 1 && d.speed <= 3);
        QVERIFY(d.brightness >= 0 && d.brightness <= 99);
    }
    // Showing the dialog (its first resize) keeps the grid.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCOMPARE(box->matrixWidth(), 56);
    QCOMPARE(box->drops().size(), 112);

    // Hidden, the rain rests; shown again, it goes on.
    box->hide();
    QVERIFY(!box->findChild<QTimer *>(u"rainTimer"_s)->isActive());
    box->show();
    QVERIFY(box->findChild<QTimer *>(u"rainTimer"_s)->isActive());
}

void TestAboutDialog::rainTick()
{
    auto box = makeBox();
    box->findChild<QTimer *>(u"rainTimer"_s)->stop();
    QList<AboutDialog::Drop> &drops = box->drops();
    drops.resize(3);
    drops[0] = { 0, 5, 1, 99, {} };
    drops[1] = { 1, 33, 1, 50, {} }; // on the last row: wraps to the top with a new speed
    drops[2] = { 2, 10, 2, 20, {} };
    const int before = box->tickCounter();
    QCOMPARE(before, 0);

    box->rainTick(); // tick 0: every speed divides it
    QCOMPARE(box->tickCounter(), 1);
    QCOMPARE(drops[0].row, 6);
    QCOMPARE(drops[1].row, 0);
    QVERIFY(drops[1].speed >= 1 && drops[1].speed <= 3);
    QCOMPARE(drops[2].row, 11);
    for (const AboutDialog::Drop &d : drops)
        QVERIFY(QStringLiteral("tvx").contains(d.character));

    box->rainTick(); // tick 1: the slow drop waits
    QCOMPARE(drops[0].row, 7);
    QCOMPARE(drops[2].row, 11);

    // The head is drawn bright, the cell above it dim: 99 -> 252 and 84.
    const QImage &canvas = box->outCanvas();
    QCOMPARE(pixelLevel(canvas, { 0, 6 }, 8, 12) > 120, true);
    const int above = pixelLevel(canvas, { 0, 5 }, 8, 12);
    QVERIFY2(above > 0 && above <= 84, qPrintable(QString::number(above)));
    QCOMPARE(AboutDialog::levelColor(252), QColor(148, 252, 98));
}

void TestAboutDialog::tailWraps_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("erasedRow");

    // Rows run 0..33 (matrixHeight 32 plus one), so the wrap adds 33.
    QTest::newRow("row 5") << 5 << 31;
    QTest::newRow("row 0") << 0 << 26;
    QTest::newRow("row 7") << 7 << 0;
    QTest::newRow("row 33") << 33 << 26;
}

void TestAboutDialog::tailWraps()
{
    QFETCH(int, row);
    QFETCH(int, erasedRow);

    auto box = makeBox();
    box->findChild<QTimer *>(u"rainTimer"_s)->stop();
    QList<AboutDialog::Drop> &drops = box->drops();
    drops.resize(1);

    // Light the cell (and the one above it), then draw the drop once.
    drops[0] = { 3, erasedRow, 1, 99, {} };
    box->drawDrop(0, u'x');
    QVERIFY(pixelLevel(box->outCanvas(), { 3, erasedRow }, 8, 12) > 0);

    drops[0] = { 3, row, 1, 99, {} };
    box->drawDrop(0, u'v');
    QCOMPARE(drops[0].character, QChar(u'v'));
    QCOMPARE(pixelLevel(box->outCanvas(), { 3, erasedRow }, 8, 12), 0);
    // Only that cell: the one above it keeps its character.
    const int neighbour = erasedRow - 1;
    if (neighbour >= 0 && neighbour != row && neighbour != row - 1)
        QVERIFY(pixelLevel(box->outCanvas(), { 3, neighbour }, 8, 12) > 0);
}

void TestAboutDialog::dropLimit()
{
    auto box = makeBox();
    for (int i = 0; i < 6000; ++i)
        box->addDrop();
    QCOMPARE(box->drops().size(), AboutDialog::MaxDrops);
    QCOMPARE(box->drops().last().column, (AboutDialog::MaxDrops - 1) % box->matrixWidth());
}

void TestAboutDialog::slideAndReturn()
{
    auto box = makeBox();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto *panel = box->findChild<QFrame *>(u"infoPanel"_s);
    auto *hidden = box->findChild<QFrame *>(u"hiddenPanel"_s);
    auto *egg = box->findChild<QTimer *>(u"hiddenPictureTimer"_s);
    const QPoint start = panel->pos();

    doubleClick(box->findChild<QLabel *>(u"programIcon"_s));
    QVERIFY(hidden->isVisible());
    QVERIFY(egg->isActive());
    QTRY_VERIFY(!egg->isActive());
    QVERIFY(panel->x() > box->width());
    QCOMPARE(panel->x(), start.x() + 5 * ((box->width() - start.x()) / 5 + 1));
    QCOMPARE(panel->y(), start.y());

    doubleClick(box->findChild<QLabel *>(u"hiddenPicture"_s));
    QVERIFY(hidden->isHidden());
    QCOMPARE(panel->pos(), start);

    // And once more: the icon is reachable again.
    doubleClick(box->findChild<QLabel *>(u"programIcon"_s));
    QVERIFY(egg->isActive());
}

void TestAboutDialog::doubleClickDuringSlide()
{
    auto box = makeBox();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto *panel = box->findChild<QFrame *>(u"infoPanel"_s);
    auto *hidden = box->findChild<QFrame *>(u"hiddenPanel"_s);
    auto *egg = box->findChild<QTimer *>(u"hiddenPictureTimer"_s);
    auto *icon = box->findChild<QLabel *>(u"programIcon"_s);

    doubleClick(icon);
    QVERIFY(egg->isActive());
    box->hiddenPictureTick();
    box->hiddenPictureTick();
    const int during = panel->x();
    QCOMPARE(during, 58);

    // Neither double-click changes the slide while it runs.
    doubleClick(icon);
    QCOMPARE(panel->x(), during);
    doubleClick(box->findChild<QLabel *>(u"hiddenPicture"_s));
    QVERIFY(hidden->isVisible());
    QCOMPARE(panel->x(), during);
    QVERIFY(egg->isActive());

    // A right double-click is no double-click on the icon.
    egg->stop();
    hidden->hide();
    panel->move(48, 42);
    const QPointF at(5, 5);
    QMouseEvent right(QEvent::MouseButtonDblClick, at, icon->mapToGlobal(at), Qt::RightButton,
        Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &right);
    QVERIFY(!egg->isActive());
}

void TestAboutDialog::infoToggleGuard()
{
    auto box = makeBox();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    qint64 now = 10'000;
    box->setTickSource([&now] { return now; });
    auto *button = box->findChild<QPushButton *>(u"infoButton"_s);
    auto *menu = box->findChild<QMenu *>(u"infoMenu"_s);

    button->click();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));

    // The click that closes the menu lands on the button 40 ms later.
    menu->hide();
    now += 40;
    button->click();
    QVERIFY(!menu->isVisible());
    // The guard forgot the menu, so the next click opens it at once.
    now += 10;
    button->click();
    QTRY_VERIFY(menu->isVisible());

    // More than 100 ms after closing, a click opens it again.
    menu->hide();
    now += 100;
    button->click();
    QTRY_VERIFY(menu->isVisible());

    // 99 ms is still inside the guard.
    menu->hide();
    now += 99;
    button->click();
    QVERIFY(!menu->isVisible());
}

void TestAboutDialog::dragging_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("moves");

    QTest::newRow("surface left") << QString() << Qt::LeftButton << true;
    QTest::newRow("surface middle") << QString() << Qt::MiddleButton << true;
    QTest::newRow("surface right") << QString() << Qt::RightButton << false;
    QTest::newRow("panel") << u"infoPanel"_s << Qt::LeftButton << true;
    QTest::newRow("logo") << u"logo"_s << Qt::LeftButton << true;
    QTest::newRow("name label") << u"nameLabel"_s << Qt::LeftButton << true;
    QTest::newRow("icon") << u"programIcon"_s << Qt::LeftButton << true;
    QTest::newRow("icon right") << u"programIcon"_s << Qt::RightButton << false;
    QTest::newRow("link") << u"link"_s << Qt::LeftButton << false;
}

void TestAboutDialog::dragging()
{
    QFETCH(QString, target);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, moves);

    if (QGuiApplication::platformName().startsWith(u"wayland"_s))
        QSKIP("The compositor moves windows on Wayland");
    auto box = makeBox();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    box->move(100, 100);
    QTRY_COMPARE(box->pos(), QPoint(100, 100));
    QWidget *widget = target.isEmpty() ? box.get() : box->findChild<QWidget *>(target);
    QVERIFY(widget);

    const QPointF local(4, 4);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QCOMPARE(box->dragging(), moves);

    QMouseEvent move(QEvent::MouseMove, local + QPointF(30, 20), global + QPointF(30, 20), Qt::NoButton,
        button, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent move2(QEvent::MouseMove, local + QPointF(35, 10), global + QPointF(35, 10), Qt::NoButton,
        button, Qt::NoModifier);
    QApplication::sendEvent(widget, &move2);
    QCOMPARE(box->pos(), moves ? QPoint(135, 110) : QPoint(100, 100));
    QCOMPARE(box->size(), QSize(446, 374));

    QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(35, 10), global + QPointF(35, 10), button,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    QVERIFY(!box->dragging());

    // After the release, moving does nothing.
    QMouseEvent after(QEvent::MouseMove, local + QPointF(80, 80), global + QPointF(80, 80), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box.get(), &after);
    QCOMPARE(box->pos(), moves ? QPoint(135, 110) : QPoint(100, 100));
}

void TestAboutDialog::links_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QUrl>("url");

    QTest::newRow("acknowledgements")
        << u"acknowledgementsItem"_s << QUrl(QStringLiteral(LUMACUE_CREDITS_URL));
    QTest::newRow("uninstall") << u"uninstallItem"_s << QUrl(QStringLiteral(LUMACUE_UNINSTALL_URL));
    QTest::newRow("link") << QString() << QUrl(QStringLiteral(LUMACUE_HOME_URL));
}

void TestAboutDialog::links()
{
    QFETCH(QString, item);
    QFETCH(QUrl, url);

    auto box = makeBox();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    if (item.isEmpty()) {
        auto *link = box->findChild<QLabel *>(u"link"_s);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(link->toolTip().contains(link->text()));
        QTest::mouseClick(link, Qt::RightButton);
        QVERIFY(m_desktop->openedUrls.isEmpty());
        QTest::mouseClick(link, Qt::LeftButton);
    } else {
        box->findChild<QAction *>(item)->trigger();
    }
    QCOMPARE(m_desktop->openedUrls, QList<QUrl> { url });
    QVERIFY(m_desktop->messages.isEmpty());
    QVERIFY(box->isVisible());
}

void TestAboutDialog::licenseOpens()
{
    const QString path = m_dir.filePath(QStringLiteral("license.txt"));
    writeBytes(path, "MIT License\n");
    auto box = makeBox();
    box->findChild<QAction *>(u"licenseItem"_s)->trigger();
    QCOMPARE(m_desktop->openedUrls, QList<QUrl> { QUrl::fromLocalFile(path) });
    QVERIFY(m_desktop->messages.isEmpty());
}

void TestAboutDialog::licenseMissing()
{
    // A folder of that name is no license file either.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub/license.txt")));
    AppInfo info = appInfo();
    info.programFolder = m_dir.filePath(QStringLiteral("sub")) + QLatin1Char('/');
    setAppInfo(info);

    const QString folder = m_dir.filePath(QStringLiteral("Languages"));
    writeLanguage(folder, "{License}Lizenz\n{File not found!}Datei nicht gefunden!\n");
    QVERIFY(TextLookup::load(folder, 1031).ok());

    auto box = makeBox();
    box->findChild<QAction *>(u"licenseItem"_s)->trigger();
    QVERIFY(m_desktop->openedUrls.isEmpty());
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages[0].icon, Desktop::Icon::Critical);
    QCOMPARE(m_desktop->messages[0].caption, u"Lizenz"_s);
    QCOMPARE(m_desktop->messages[0].text, u"Datei nicht gefunden!"_s);
}

void TestAboutDialog::closing()
{
    QPointer<AboutDialog> box = new AboutDialog;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    QTest::keyClick(box->findChild<QPushButton *>(u"infoButton"_s), Qt::Key_Escape);
    QTRY_VERIFY(box.isNull());

    box = new AboutDialog;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    QSignalSpy accepted(box.data(), &QDialog::accepted);
    QTest::mouseClick(box->findChild<QPushButton *>(u"okButton"_s), Qt::LeftButton);
    QCOMPARE(accepted.size(), 1);
    QTRY_VERIFY(box.isNull());
}

LUMACUE_WINDOW_TEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
