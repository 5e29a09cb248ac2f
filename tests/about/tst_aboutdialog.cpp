// The About dialog as a user meets it: caption and texts, the rain, the
// hidden picture, the Info menu and its guard, dragging and the commands.
#include "about/aboutdialog.h"

#include "buildconfig.h"
#include "core/appinfo.h"
#include "i18n/textlookup.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

// Each slot is a Qt Test case run between init and cleanup, which give every case the temporary
// folder as program folder, a reset text lookup and a new FakeDesktop whose openedUrls and
// messages the cases read instead of a real browser or message box.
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
    void whatTheDialogShows();

    void rainFallsToEveryEdge();
    void rainRestsWhileHidden();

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
    void doubleClick(QWidget *widget);

    // One folder for the whole run: cases write Languages/ and license.txt into it, so cleanup
    // removes license.txt and only licenseOpens sees one.
    QTemporaryDir m_dir;
    // Made anew in init and destroyed in cleanup, so openedUrls and messages start empty in each
    // case.
    std::unique_ptr<FakeDesktop> m_desktop;
};

namespace {

// The table maps id 1031 to German.lang.txt, and that file gets lines, {key}text entries one per
// line, so TextLookup::load(folder, 1031) reads them.
void writeLanguage(const QString &folder, const QByteArray &lines)
{
    writeBytes(folder + QStringLiteral("/LanguageCodes.csv"), "1031,German.lang.txt\r\n");
    writeBytes(folder + QStringLiteral("/German.lang.txt"), lines);
}

// Whether the pixel at logical point (x, y) of a grab is green at all.
bool greenAt(const QImage &image, int x, int y)
{
    // A grab on a high-density screen has more device pixels than logical ones: at ratio 2,
    // logical (10, 5) reads device pixel (20, 10). A point outside the image counts as not green
    // instead of being read out of range.
    const qreal ratio = image.devicePixelRatio();
    const QPoint p(qRound(x * ratio), qRound(y * ratio));
    return image.rect().contains(p) && qGreen(image.pixel(p)) > 0;
}

// How many of the rain's 8 x 12 cells outside the panel show a character,
// and how many cells there are, in logical pixels of a grab of size.
std::pair<int, int> litCells(const QImage &image, QSize size, const QRect &panel)
{
    int lit = 0;
    int cells = 0;
    // Only whole cells count: a 446-pixel-wide grab gives 55 columns covering 440 pixels, and 374
    // pixels give 31 rows. Cells touching the panel are skipped, as the panel is not rain.
    for (int top = 0; top + 12 <= size.height(); top += 12) {
        for (int left = 0; left + 8 <= size.width(); left += 8) {
            const QRect cell(left, top, 8, 12);
            if (cell.intersects(panel))
                continue;
            ++cells;
            bool green = false;
            // A cell is lit as soon as one of its pixels has any green; both loops stop there.
            for (int y = cell.top(); y <= cell.bottom() && !green; ++y)
                for (int x = cell.left(); x <= cell.right() && !green; ++x)
                    green = greenAt(image, x, y);
            lit += green ? 1 : 0;
        }
    }
    return { lit, cells };
}

// Whether a grab of size holds a lit pixel from logical column left on.
bool litFrom(const QImage &image, QSize size, int left)
{
    // With the 446-pixel width, left = width - 6 is 440: just the strip that litCells's whole
    // cells leave out.
    for (int y = 0; y < size.height(); ++y)
        for (int x = left; x < size.width(); ++x)
            if (greenAt(image, x, y))
                return true;
    return false;
}

} // namespace

// The program folder gets a trailing slash, as licenseMissing sets it too; reset drops texts an
// earlier case loaded, so cases without a language file get the untranslated texts.
void TestAboutDialog::init()
{
    QVERIFY(m_dir.isValid());
    setAppInfo(programAppInfo(m_dir.path() + QLatin1Char('/')));
    TextLookup::reset();
    m_desktop = std::make_unique<FakeDesktop>();
}

// The fake desktop goes first, then the texts, then the license file licenseOpens wrote.
void TestAboutDialog::cleanup()
{
    m_desktop.reset();
    TextLookup::reset();
    QFile::remove(m_dir.filePath(QStringLiteral("license.txt")));
}

// One double-click event goes straight to the widget's centre with the left button, with no press
// and release before it, so the dialog has to act on the double-click event alone.
void TestAboutDialog::doubleClick(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Rows: no language file keeps the untranslated texts; a pattern's %s gets the program name; a
// pattern without %s is used whole, an {OK} entry with empty text leaves "OK", and an absent
// License... key keeps its untranslated text.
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

    // An empty languageFile loads nothing, so what init's reset left stays in force.
    if (!languageFile.isEmpty()) {
        const QString folder = m_dir.filePath(QStringLiteral("Languages"));
        writeLanguage(folder, languageFile);
        QVERIFY(TextLookup::load(folder, 1031).ok());
    }
    auto box = std::make_unique<AboutDialog>();
    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(box->findChild<QPushButton *>(u"okButton"_s)->text(), okText);
    auto *item = box->findChild<QAction *>(u"licenseItem"_s);
    QVERIFY(item);
    QCOMPARE(item->text(), licenseText);
    // The name label holds name and version whatever the language.
    QCOMPARE(box->findChild<QLabel *>(u"nameLabel"_s)->text(), u"Lumacue 2.6"_s);
}

// Only the first %s gets the program name and %% becomes %: "100%% %s" gives "100% Lumacue". A
// second %s, another specifier such as %d and a lone trailing % stay as written.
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
    const QString folder = m_dir.filePath(QStringLiteral("Languages"));
    // The pattern becomes the text of the key "About %s", the one entry of the file.
    writeLanguage(folder, "{About %s}" + pattern.toUtf8() + '\n');
    QVERIFY(TextLookup::load(folder, 1031).ok());
    // A temporary dialog is enough: only its title is read.
    QCOMPARE(AboutDialog().windowTitle(), caption);
}

void TestAboutDialog::whatTheDialogShows()
{
    auto box = std::make_unique<AboutDialog>();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // A fixed size: the rain and the panel are drawn for it.
    QCOMPARE(box->minimumSize(), box->maximumSize());
    QCOMPARE(box->size(), box->minimumSize());

    // Everything a user reads or clicks lies whole inside the panel, which
    // lies whole inside the dialog, and nothing covers anything else.
    auto *panel = box->findChild<QFrame *>(u"infoPanel"_s);
    QVERIFY(box->rect().contains(panel->geometry()));
    QList<QWidget *> shown;
    for (const char *name : { "logo", "programIcon", "nameLabel", "okButton", "infoButton", "link" }) {
        auto *widget = panel->findChild<QWidget *>(QLatin1StringView(name));
        QVERIFY2(widget && widget->isVisible(), name);
        QVERIFY2(panel->rect().contains(widget->geometry()), name);
        // Each widget is checked against all those before it, so every pair is compared once.
        for (const QWidget *other : std::as_const(shown))
            QVERIFY2(!other->geometry().intersects(widget->geometry()), name);
        shown.append(widget);
    }
    // Before any double-click the picture behind the panel is hidden.
    QVERIFY(box->findChild<QFrame *>(u"hiddenPanel"_s)->isHidden());
    // The name label shows the whole name and version.
    auto *name = box->findChild<QLabel *>(u"nameLabel"_s);
    QVERIFY(name->fontMetrics().boundingRect(name->text()).width() <= name->width());
    // The OK button is the default, with the focus.
    auto *ok = box->findChild<QPushButton *>(u"okButton"_s);
    QVERIFY(ok->isDefault());
    QCOMPARE(box->focusWidget(), ok);

    // The artwork is drawn for the screen's pixel ratio, and drawn at all.
    for (const char *name : { "logo", "programIcon" }) {
        const QPixmap picture = box->findChild<QLabel *>(QLatin1StringView(name))->pixmap();
        QCOMPARE(picture.devicePixelRatio(), box->devicePixelRatioF());
        const QImage image = picture.toImage();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(drawn, name);
    }

    auto *menu = box->findChild<QMenu *>(u"infoMenu"_s);
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->text();
    // The menu holds these three items in this order, untranslated.
    QCOMPARE(items, QStringList({ u"Acknowledgements..."_s, u"How to uninstall..."_s, u"License..."_s }));
}

// The rain moves, reaches the dialog's right edge, and its tails are wiped:
// after a good while it still leaves most of the surface black.
void TestAboutDialog::rainFallsToEveryEdge()
{
    auto box = std::make_unique<AboutDialog>();
    // The spy is attached before show, so ticks from the first show on are counted.
    QSignalSpy ticks(box->findChild<QTimer *>(u"rainTimer"_s), &QTimer::timeout);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect panel = box->findChild<QFrame *>(u"infoPanel"_s)->geometry();
    // Twenty ticks let the rain start; the wait may take up to 20 s on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 20, 20000);
    const QImage early = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Long enough for every drop to pass the whole height: a tail left
    // unwiped would have filled its column by then.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 140, 60000);
    const QImage late = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The two grabs differ, so the rain moved between them.
    QVERIFY(early != late);
    QVERIFY(litFrom(late, box->size(), box->width() - 6));
    const auto [lit, cells] = litCells(late, box->size(), panel);
    // Between a tenth and three quarters of the free cells may be lit: with 1000 cells, 101 to 749
    // lit pass.
    QVERIFY2(lit > cells / 10 && lit < cells * 3 / 4, qPrintable(u"%1 of %2"_s.arg(lit).arg(cells)));
}

void TestAboutDialog::rainRestsWhileHidden()
{
    auto box = std::make_unique<AboutDialog>();
    auto *rain = box->findChild<QTimer *>(u"rainTimer"_s);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The timer runs only while the dialog is shown, and hiding and showing again stops and
    // restarts it.
    QVERIFY(rain->isActive());
    box->hide();
    QVERIFY(!rain->isActive());
    box->show();
    QVERIFY(rain->isActive());
}

// Double-clicking the icon slides the panel out to the right, baring the
// picture behind it; double-clicking the picture brings the panel back.
void TestAboutDialog::slideAndReturn()
{
    auto box = std::make_unique<AboutDialog>();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto *panel = box->findChild<QFrame *>(u"infoPanel"_s);
    auto *hidden = box->findChild<QFrame *>(u"hiddenPanel"_s);
    // Kept to check that the return puts the panel back exactly.
    const QPoint start = panel->pos();

    doubleClick(box->findChild<QLabel *>(u"programIcon"_s));
    // The picture shows at once, before the slide ends; the panel reaches the edge over timer
    // steps, hence QTRY.
    QVERIFY(hidden->isVisible());
    QVERIFY(box->rect().contains(hidden->geometry()));
    QTRY_VERIFY(panel->x() >= box->width());
    QCOMPARE(panel->y(), start.y());
    // The panel is wholly off the dialog and moved only sideways.
    QVERIFY(!box->rect().intersects(panel->geometry()));

    doubleClick(box->findChild<QLabel *>(u"hiddenPicture"_s));
    QVERIFY(hidden->isHidden());
    // Checked without waiting: the panel is back at its start at once, with no slide.
    QCOMPARE(panel->pos(), start);

    // And once more: the icon is reachable again.
    doubleClick(box->findChild<QLabel *>(u"programIcon"_s));
    QVERIFY(hidden->isVisible());
    QTRY_VERIFY(panel->x() >= box->width());
}

void TestAboutDialog::doubleClickDuringSlide()
{
    auto box = std::make_unique<AboutDialog>();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto *panel = box->findChild<QFrame *>(u"infoPanel"_s);
    auto *hidden = box->findChild<QFrame *>(u"hiddenPanel"_s);
    auto *icon = box->findChild<QLabel *>(u"programIcon"_s);

    // A right double-click is no double-click on the icon.
    const QPointF at(5, 5);
    QMouseEvent right(QEvent::MouseButtonDblClick, at, icon->mapToGlobal(at), Qt::RightButton,
        Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &right);
    QVERIFY(hidden->isHidden());

    // While the panel slides, double-clicking the picture does not bring it
    // back, nor does the icon start it over: the slide ends out of sight.
    doubleClick(icon);
    QVERIFY(panel->x() < box->width()); // no slide step has run yet
    doubleClick(box->findChild<QLabel *>(u"hiddenPicture"_s));
    QVERIFY(hidden->isVisible());
    // A second icon double-click mid-slide neither restarts nor reverses it; QTRY waits for the
    // slide to finish off the dialog.
    doubleClick(icon);
    QTRY_VERIFY(panel->x() >= box->width());
    QVERIFY(hidden->isVisible());
}

void TestAboutDialog::infoToggleGuard()
{
    auto box = std::make_unique<AboutDialog>();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // now is the dialog's clock in milliseconds through setTickSource, so the guard is tested with
    // exact steps instead of real time.
    qint64 now = 10'000;
    box->setTickSource([&now] { return now; });
    auto *button = box->findChild<QPushButton *>(u"infoButton"_s);
    auto *menu = box->findChild<QMenu *>(u"infoMenu"_s);

    button->click();
    QTRY_VERIFY(menu->isVisible());
    // The menu opens under the button, its top-left corner at the button's bottom-left corner.
    QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));

    // The click that closes the menu lands on the button 40 ms later.
    menu->hide();
    // Hide stands for the menu closing at tick 10000; the click 40 ms later is swallowed by the
    // guard.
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
    // With the step above: a click 100 ms after the hide opens the menu, one 99 ms after it is
    // swallowed.
    now += 99;
    button->click();
    QVERIFY(!menu->isVisible());
}

// Left and middle buttons drag the window from its surface, the panel, the logo, the name label
// and the icon; the right button never drags, and the link never does.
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
    auto box = std::make_unique<AboutDialog>();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // A known start, so the expected positions below are absolute.
    box->move(100, 100);
    QTRY_COMPARE(box->pos(), QPoint(100, 100));
    QWidget *widget = target.isEmpty() ? box.get() : box->findChild<QWidget *>(target);
    QVERIFY(widget);

    const QPointF local(4, 4);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);

    QMouseEvent move(QEvent::MouseMove, local + QPointF(30, 20), global + QPointF(30, 20), Qt::NoButton,
        button, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent move2(QEvent::MouseMove, local + QPointF(35, 10), global + QPointF(35, 10), Qt::NoButton,
        button, Qt::NoModifier);
    QApplication::sendEvent(widget, &move2);
    // The window follows the pointer from the press point: the second move at (+35, +10) puts it
    // at (100 + 35, 100 + 10) = (135, 110), not at the sum of both moves.
    QCOMPARE(box->pos(), moves ? QPoint(135, 110) : QPoint(100, 100));
    // Dragging never resizes the dialog: it stays 446 x 374.
    QCOMPARE(box->size(), QSize(446, 374));

    QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(35, 10), global + QPointF(35, 10), button,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);

    // After the release, moving does nothing.
    QMouseEvent after(QEvent::MouseMove, local + QPointF(80, 80), global + QPointF(80, 80), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    // Sent to the dialog itself with no button held: no drag is left over from the release.
    QApplication::sendEvent(box.get(), &after);
    QCOMPARE(box->pos(), moves ? QPoint(135, 110) : QPoint(100, 100));
}

void TestAboutDialog::links_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QUrl>("url");

    // The addresses come from the build configuration; an empty item means the link label is
    // clicked instead of a menu action.
    QTest::newRow("acknowledgements")
        << u"acknowledgementsItem"_s << QUrl(QStringLiteral(LUMACUE_CREDITS_URL));
    QTest::newRow("uninstall") << u"uninstallItem"_s << QUrl(QStringLiteral(LUMACUE_UNINSTALL_URL));
    QTest::newRow("link") << QString() << QUrl(QStringLiteral(LUMACUE_HOME_URL));
}

void TestAboutDialog::links()
{
    QFETCH(QString, item);
    QFETCH(QUrl, url);

    auto box = std::make_unique<AboutDialog>();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    if (item.isEmpty()) {
        auto *link = box->findChild<QLabel *>(u"link"_s);
        // The link is pure green, underlined, with a pointing-hand cursor and a tooltip holding
        // its text.
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(link->toolTip().contains(link->text()));
        // A right click opens nothing; only the left click below does.
        QTest::mouseClick(link, Qt::RightButton);
        QVERIFY(m_desktop->openedUrls.isEmpty());
        QTest::mouseClick(link, Qt::LeftButton);
    } else {
        box->findChild<QAction *>(item)->trigger();
    }
    // Exactly one address opened, no message shown, and the dialog stays open.
    QCOMPARE(m_desktop->openedUrls, QList<QUrl> { url });
    QVERIFY(m_desktop->messages.isEmpty());
    QVERIFY(box->isVisible());
}

void TestAboutDialog::licenseOpens()
{
    const QString path = m_dir.filePath(QStringLiteral("license.txt"));
    writeBytes(path, "MIT License\n");
    auto box = std::make_unique<AboutDialog>();
    box->findChild<QAction *>(u"licenseItem"_s)->trigger();
    // The license opens as a local file URL of license.txt in the program folder.
    QCOMPARE(m_desktop->openedUrls, QList<QUrl> { QUrl::fromLocalFile(path) });
    QVERIFY(m_desktop->messages.isEmpty());
}

void TestAboutDialog::licenseMissing()
{
    // A folder of that name is no license file either.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub/license.txt")));
    AppInfo info = appInfo();
    // With the program folder at sub/, the license path is sub/license.txt, which is a folder.
    info.programFolder = m_dir.filePath(QStringLiteral("sub")) + QLatin1Char('/');
    setAppInfo(info);

    const QString folder = m_dir.filePath(QStringLiteral("Languages"));
    // Both keys get German texts, so the message box's caption and text show they go through the
    // lookup.
    writeLanguage(folder, "{License}Lizenz\n{File not found!}Datei nicht gefunden!\n");
    QVERIFY(TextLookup::load(folder, 1031).ok());

    auto box = std::make_unique<AboutDialog>();
    box->findChild<QAction *>(u"licenseItem"_s)->trigger();
    QVERIFY(m_desktop->openedUrls.isEmpty());
    QCOMPARE(m_desktop->messages.size(), 1);
    // One critical message and no opened file.
    QCOMPARE(m_desktop->messages[0].icon, Desktop::Icon::Critical);
    QCOMPARE(m_desktop->messages[0].caption, u"Lizenz"_s);
    QCOMPARE(m_desktop->messages[0].text, u"Datei nicht gefunden!"_s);
}

void TestAboutDialog::closing()
{
    // The QPointer turns null when WA_DeleteOnClose deletes the dialog; QTRY waits for that
    // deferred deletion.
    QPointer<AboutDialog> box = new AboutDialog;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    // Escape pressed on the Info button still closes the whole dialog.
    QTest::keyClick(box->findChild<QPushButton *>(u"infoButton"_s), Qt::Key_Escape);
    QTRY_VERIFY(box.isNull());

    box = new AboutDialog;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    QSignalSpy accepted(box.data(), &QDialog::accepted);
    QTest::mouseClick(box->findChild<QPushButton *>(u"okButton"_s), Qt::LeftButton);
    // OK accepts exactly once, then the dialog closes and is deleted.
    QCOMPARE(accepted.size(), 1);
    QTRY_VERIFY(box.isNull());
}

// The macro supplies main for this test class.
LUMACUE_WINDOW_TEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
