// The update popup and the main window's side of the check: placement,
// countdown, link, dragging, the notice and the menu item's state.
#include "app/updatecheckcontroller.h"
#include "app/updatepopup.h"
#include "buildconfig.h"
#include "core/appinfo.h"
#include "fakemakerservice.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The popup's resting rectangle is 320 by 68 pixels, placed 5 pixels in from the right and top
// edges of the primary screen's available area. For example, an area at (0,0) that is 1280 wide
// gives (955, 5, 320, 68). Every test waits for this geometry before it touches the popup, because
// the popup grows in first.
QRect expectedGeometry()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return { area.x() + area.width() - 320 - 5, area.y() + 5, 320, 68 };
}

// Maps the global point into target's coordinates and delivers the event at once through
// sendEvent, so the window system is not involved. A release reports no held buttons, while a
// press or move reports the given button as held, which is what a drag handler reading buttons()
// needs to see.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button)
{
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses at the widget's centre, moves in two steps and releases at the end point. For example,
// by (-40,30) moves through (-20,15) and then (-40,30), so a handler that follows each move event
// still ends at the full offset.
void drag(QWidget *from, const QPoint &by, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint start = from->mapToGlobal(from->rect().center());
    sendMouse(from, QEvent::MouseButtonPress, start, button);
    sendMouse(from, QEvent::MouseMove, start + by / 2, button);
    sendMouse(from, QEvent::MouseMove, start + by, button);
    sendMouse(from, QEvent::MouseButtonRelease, start + by, button);
}

// Builds the service's reply as CRLF-separated tags, encoded in UTF-8. The notice goes between the
// important tags without escaping, so markup in it reaches the controller as plain characters.
QByteArray checkAnswer(const QString &version, const QString &notice = QString())
{
    return (u"<version>"_s + version
        + u"</version>\r\n<url>https://talvexa.example/get</url>\r\n<a></a>\r\n"
          u"<result>1</result>\r\n<b></b>\r\n<important>"_s
        + notice + u"</important>\r\n"_s)
        .toUtf8();
}

} // namespace

// The first group of slots drives UpdatePopup directly; the second drives UpdateCheckController
// against a FakeMakerService built from m_cert.
class TestUpdatePopup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void placementAndLook();
    void showsWithoutTakingFocus();
    void countdownClosesAfterElevenTicks();
    void linkTarget_data();
    void linkTarget();
    void linkOpensTheAddressAndCloses();
    void closeButton();
    void dragging();
    void linkColourFollowsThePointer();

    void controllerHandsBackOnce();
    void controllerWithNotificationsOff();
    void menuItemToggleWritesTheStore();
    void controllerEndsWhileTheServiceHangs();

private:
    UpdateCheckSettings settingsFor(const FakeMakerService &service, const QTemporaryDir &dir) const;

    // Created once in initTestCase and shared by every controller test as the fake service's
    // certificate and key.
    std::unique_ptr<TestCertificate> m_cert;
};

void TestUpdatePopup::initTestCase()
{
    m_cert = std::make_unique<TestCertificate>();
    // A bad certificate fails here with its error text, before any test runs.
    QVERIFY2(m_cert->isValid(), qPrintable(m_cert->error));
    setAppInfo(programAppInfo());
}

// Gives each test its own store file inside its temporary directory, so every controller starts
// from an empty store. The endpoint is the given fake service, and the installation id comes from
// a lambda that always returns the same string.
UpdateCheckSettings TestUpdatePopup::settingsFor(
    const FakeMakerService &service, const QTemporaryDir &dir) const
{
    UpdateCheckSettings s;
    s.storePath = dir.filePath(u"updatecheck.ini"_s);
    s.endpoint = service.endpoint();
    s.timeoutMs = 2000;
    s.installationId = [] { return u"f00d"_s; };
    return s;
}

void TestUpdatePopup::placementAndLook()
{
    // The address is empty; the popup is built hidden but already sits at its final geometry
    // before the grow timer fires.
    UpdatePopup popup(u"2.7"_s, QString());
    QVERIFY(!popup.isVisible());
    QCOMPARE(popup.geometry(), expectedGeometry());
    const Qt::WindowFlags flags = popup.windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));

    auto *title = popup.findChild<QLabel *>(u"headline"_s);
    auto *link = popup.findChild<QLabel *>(u"downloadLink"_s);
    QVERIFY(title && link);
    QCOMPARE(title->text(), u"UPDATE AVAILABLE"_s);
    QCOMPARE(link->text(), u"Click to download Lumacue 2.7"_s);
    QCOMPARE(link->textFormat(), Qt::PlainText);

    auto *start = popup.findChild<QTimer *>(u"growTimer"_s);
    auto *close = popup.findChild<QTimer *>(u"countdownTimer"_s);
    auto *linkTimer = popup.findChild<QTimer *>(u"linkHoverTimer"_s);
    QVERIFY(start && close && linkTimer);
    // Growing starts 1 ms after construction, the countdown ticks once a second and the pointer is
    // looked at every 100 ms; all three timers run from construction.
    QCOMPARE(start->interval(), 1);
    QCOMPARE(close->interval(), 1000);
    QCOMPARE(linkTimer->interval(), 100);
    QVERIFY(start->isActive() && close->isActive() && linkTimer->isActive());

    // The start timer shows it, grown in to its full size at the same place.
    QTRY_VERIFY(popup.isVisible());
    // The grow timer has stopped by the time the popup shows, so it cannot show the popup a second
    // time.
    QVERIFY(!start->isActive());
    QTRY_COMPARE(popup.geometry(), expectedGeometry());
}

void TestUpdatePopup::showsWithoutTakingFocus()
{
    QWidget mainWindow;
    mainWindow.show();
    QApplication::setActiveWindow(&mainWindow);
    // The main window must be active first, so the check at the end can tell whether the popup
    // took activation away from it.
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    UpdatePopup popup(u"2.7"_s, QString());
    QTRY_VERIFY(popup.isVisible());
    QTRY_COMPARE(popup.geometry(), expectedGeometry());
    // What the window system is told; the offscreen platform activates every
    // window it shows, so the outcome itself is only checked elsewhere.
    QVERIFY(popup.windowHandle());
    // Read from the QWindow, i.e. what the platform window was given, not only the widget's own
    // flags.
    QVERIFY(popup.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(popup.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(popup.focusPolicy(), Qt::NoFocus);
    if (QGuiApplication::platformName() != u"offscreen"_s)
        QCOMPARE(QApplication::activeWindow(), &mainWindow);
}

void TestUpdatePopup::countdownClosesAfterElevenTicks()
{
    UpdatePopup popup(u"2.7"_s, QString());
    QTRY_VERIFY(popup.isVisible());
    QTRY_COMPARE(popup.geometry(), expectedGeometry());
    // After ten ticks the counter is 1 and the popup still shows, so it starts at 11 and each
    // countDown() lowers it by one. Calling the slot directly avoids eleven real seconds.
    for (int tick = 1; tick <= 10; ++tick)
        popup.countDown();
    QCOMPARE(popup.countdown(), 1);
    QVERIFY(popup.isVisible());

    popup.countDown();
    QCOMPARE(popup.countdown(), 0);
    QVERIFY(!popup.findChild<QTimer *>(u"countdownTimer"_s)->isActive());
    QTRY_VERIFY(!popup.isVisible()); // after the shrink-out
}

// The rows expect only http and https addresses with a host to be opened, unchanged apart from the
// scheme's case. Empty, file, bare path, other schemes, a missing host and a leading blank all
// give the home address from the build configuration.
void TestUpdatePopup::linkTarget_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");

    const QString home = QStringLiteral(LUMACUE_HOME_URL);
    QTest::newRow("https") << u"https://talvexa.example/get?v=2.7"_s
                           << u"https://talvexa.example/get?v=2.7"_s;
    QTest::newRow("http") << u"http://talvexa.example/get"_s << u"http://talvexa.example/get"_s;
    QTest::newRow("scheme in capitals")
        << u"HTTPS://talvexa.example/get"_s << u"https://talvexa.example/get"_s;
    QTest::newRow("empty") << QString() << home;
    QTest::newRow("local file") << u"file:///usr/bin/xterm"_s << home;
    QTest::newRow("bare path") << u"/usr/bin/xterm"_s << home;
    QTest::newRow("other scheme") << u"javascript:alert(1)"_s << home;
    QTest::newRow("ftp") << u"ftp://talvexa.example/get"_s << home;
    QTest::newRow("no host") << u"https:///get"_s << home;
    QTest::newRow("blank in front") << u" https://talvexa.example/"_s << home;
}

void TestUpdatePopup::linkTarget()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    // Compared as QUrl, which stores the scheme in lowercase, so the capitals row matches its
    // lowercase expectation.
    QCOMPARE(UpdatePopup::linkTarget(address), QUrl(opened));
}

void TestUpdatePopup::linkOpensTheAddressAndCloses()
{
    FakeDesktop desktop;
    desktop.openUrlResult = false; // a failure to open is ignored
    // A file address, so the click must open the home address instead of the given one.
    UpdatePopup popup(u"2.7"_s, u"file:///etc/passwd"_s);
    QTRY_VERIFY(popup.isVisible());
    QTRY_COMPARE(popup.geometry(), expectedGeometry());
    QTest::mouseClick(popup.findChild<QLabel *>(u"downloadLink"_s), Qt::LeftButton);
    // Exactly one URL has been opened by the time mouseClick returns, and the popup is hidden at
    // once, not after the countdown.
    QCOMPARE(desktop.openedUrls, QList<QUrl> { QUrl(QStringLiteral(LUMACUE_HOME_URL)) });
    QVERIFY(!popup.isVisible());
}

void TestUpdatePopup::closeButton()
{
    FakeDesktop desktop;
    UpdatePopup popup(u"2.7"_s, u"https://talvexa.example/get"_s);
    QTRY_VERIFY(popup.isVisible());
    QTRY_COMPARE(popup.geometry(), expectedGeometry());
    QTest::mouseClick(popup.findChild<QToolButton *>(u"closeButton"_s), Qt::LeftButton);
    QVERIFY(!popup.isVisible());
    // Closing through the button must open nothing.
    QVERIFY(desktop.openedUrls.isEmpty());
}

void TestUpdatePopup::dragging()
{
    FakeDesktop desktop;
    UpdatePopup popup(u"2.7"_s, QString());
    QTRY_VERIFY(popup.isVisible());
    QTRY_COMPARE(popup.geometry(), expectedGeometry());
    const QPoint home = popup.pos();

    drag(popup.findChild<QLabel *>(u"headline"_s), QPoint(-40, 30));
    // Dragging the headline moves the whole popup by the pointer's offset.
    QTRY_COMPARE(popup.pos(), home + QPoint(-40, 30));
    // The size stays the same while dragging.
    QCOMPARE(popup.size(), QSize(320, 68));

    drag(popup.findChild<QLabel *>(u"programIcon"_s), QPoint(-10, -5));
    // The icon drags too, and offsets add up: (-40,30) plus (-10,-5) gives (-50,25) from the
    // resting place.
    QTRY_COMPARE(popup.pos(), home + QPoint(-50, 25));

    // The right button does not drag; neither does the link.
    drag(popup.findChild<QLabel *>(u"headline"_s), QPoint(-30, 0), Qt::RightButton);
    QCOMPARE(popup.pos(), home + QPoint(-50, 25));
    // A left-button drag that starts on the widget named middle leaves the position as it was.
    drag(popup.findChild<QWidget *>(u"middle"_s), QPoint(-30, 0));
    QCOMPARE(popup.pos(), home + QPoint(-50, 25));
}

void TestUpdatePopup::linkColourFollowsThePointer()
{
    UpdatePopup popup(u"2.7"_s, QString());
    QTRY_VERIFY(popup.isVisible());
    QTRY_COMPARE(popup.geometry(), expectedGeometry());
    auto *link = popup.findChild<QLabel *>(u"downloadLink"_s);

    QCursor::setPos(link->mapToGlobal(link->rect().center()));
    // The real pointer is moved; where the platform ignores setPos the comparison fails and the
    // test is skipped.
    if (QCursor::pos() != link->mapToGlobal(link->rect().center()))
        QSKIP("this platform cannot place the pointer");
    // Called directly, so the test does not wait on the hover timer.
    popup.followPointer();
    // Under the pointer the link takes the popup's Highlight colour.
    QCOMPARE(link->palette().color(QPalette::WindowText), popup.palette().color(QPalette::Highlight));

    QCursor::setPos(popup.geometry().bottomRight() + QPoint(50, 50));
    popup.followPointer();
    // With the pointer 50 pixels past the bottom-right corner, the link goes back to the normal
    // text colour.
    QCOMPARE(link->palette().color(QPalette::WindowText), popup.palette().color(QPalette::WindowText));
}

void TestUpdatePopup::controllerHandsBackOnce()
{
    FakeDesktop desktop;
    QTemporaryDir dir;
    FakeMakerService service(m_cert->certificate, m_cert->key);
    service.https.body = checkAnswer(u"2.7"_s, u"Read <b>this</b>"_s);

    QWidget mainWindow;
    UpdateCheckController controller(&mainWindow, settingsFor(service, dir));
    QSignalSpy finished(&controller, &UpdateCheckController::checkFinished);
    QSignalSpy state(&controller, &UpdateCheckController::notificationsStateChanged);
    // Before any check the menu item is checked but disabled.
    QVERIFY(controller.notificationsChecked());
    QVERIFY(!controller.notificationsEnabled());

    // The first poll starts the worker and returns at once; no popup exists yet.
    controller.pollCheck(); // starts the worker
    QVERIFY(controller.isStarted());
    QVERIFY(!controller.popup());
    // The comma expression polls and then tests isHandedBack, because the result is only collected
    // by a poll; the wait is capped at 10 s.
    QTRY_VERIFY_WITH_TIMEOUT((controller.pollCheck(), controller.isHandedBack()), 10000);

    QCOMPARE(finished.size(), 1);
    QCOMPARE(state.size(), 1);
    // The signal carries (checked, enabled); handing back emits it once, with the item enabled.
    QCOMPARE(state.first(), (QVariantList { true, true }));
    QCOMPARE(desktop.messages.size(), 1);
    // A non-empty notice becomes one warning message, with its text passed on unchanged.
    QCOMPARE(desktop.messages.first().icon, Desktop::Icon::Warning);
    QCOMPARE(desktop.messages.first().caption, u"IMPORTANT"_s);
    QCOMPARE(desktop.messages.first().text, u"Read <b>this</b>"_s);
    QVERIFY(controller.popup());
    QCOMPARE(controller.popup()->findChild<QLabel *>(u"downloadLink"_s)->text(),
        u"Click to download Lumacue 2.7"_s);
    QTRY_VERIFY(controller.popup()->isVisible());

    // Later ticks change nothing.
    UpdatePopup *popup = controller.popup();
    // Polls after hand-back change nothing: no second signal, message or popup, and the service
    // saw a single request.
    controller.pollCheck();
    controller.pollCheck();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(controller.popup(), popup);
    QCOMPARE(service.requests.size(), 1);
}

void TestUpdatePopup::controllerWithNotificationsOff()
{
    FakeDesktop desktop;
    QTemporaryDir dir;
    FakeMakerService service(m_cert->certificate, m_cert->key);
    service.https.body = checkAnswer(u"2.7"_s, u"Hello"_s);
    UpdateCheckSettings s = settingsFor(service, dir);
    // ShowUpdate is set to 0 in the store before the controller is built.
    QSettings(s.storePath, QSettings::IniFormat).setValue(u"Settings/ShowUpdate"_s, 0);

    UpdateCheckController controller(nullptr, s);
    QSignalSpy state(&controller, &UpdateCheckController::notificationsStateChanged);
    controller.pollCheck();
    QTRY_VERIFY_WITH_TIMEOUT((controller.pollCheck(), controller.isHandedBack()), 10000);
    QCOMPARE(state.size(), 1);
    // The item comes out unchecked but enabled.
    QCOMPARE(state.first(), (QVariantList { false, true }));
    QVERIFY(!controller.notificationsChecked());
    QVERIFY(controller.notificationsEnabled());
    QVERIFY(!controller.popup());
    QVERIFY(desktop.messages.isEmpty());
    // With notifications off the check still hands back, but it sends no request and so shows no
    // popup or message.
    QVERIFY(service.requests.isEmpty());
}

void TestUpdatePopup::menuItemToggleWritesTheStore()
{
    FakeDesktop desktop;
    QTemporaryDir dir;
    FakeMakerService service(m_cert->certificate, m_cert->key);
    service.https.body = checkAnswer(u"2.6"_s);
    UpdateCheckSettings s = settingsFor(service, dir);
    // Opens the store again on each call, so it sees what the controller has just written.
    const auto showUpdate
        = [&s] { return QSettings(s.storePath, QSettings::IniFormat).value(u"Settings/ShowUpdate"_s); };

    UpdateCheckController controller(nullptr, s);
    // Disabled while the check runs: a click does nothing.
    controller.toggleNotifications();
    QVERIFY(controller.notificationsChecked());
    // The ignored click wrote no ShowUpdate key.
    QVERIFY(!showUpdate().isValid());

    controller.pollCheck();
    QTRY_VERIFY_WITH_TIMEOUT((controller.pollCheck(), controller.isHandedBack()), 10000);
    // Created after hand-back, so only the two toggles are counted.
    QSignalSpy state(&controller, &UpdateCheckController::notificationsStateChanged);
    controller.toggleNotifications();
    QVERIFY(!controller.notificationsChecked());
    // Each toggle writes 0 or 1 to the store at once and emits the new state, while enabled stays
    // true.
    QCOMPARE(showUpdate().toInt(), 0);
    controller.toggleNotifications();
    QVERIFY(controller.notificationsChecked());
    QCOMPARE(showUpdate().toInt(), 1);
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(0), (QVariantList { false, true }));
    QCOMPARE(state.at(1), (QVariantList { true, true }));
}

void TestUpdatePopup::controllerEndsWhileTheServiceHangs()
{
    FakeDesktop desktop;
    QTemporaryDir dir;
    FakeMakerService service(m_cert->certificate, m_cert->key);
    // Both fake endpoints accept a connection but never answer.
    service.https.hang = true;
    service.http.hang = true;
    UpdateCheckSettings s = settingsFor(service, dir);
    // A 60 s timeout outlasts the test's own waits, so only stopping the worker can end the
    // request.
    s.timeoutMs = 60000;

    auto controller = std::make_unique<UpdateCheckController>(nullptr, s);
    controller->pollCheck();
    // Waits until the request has reached the service, so the controller is destroyed while the
    // request is still running.
    QVERIFY(service.waitForRequests(1));
    controller.reset(); // asks the worker to stop and waits for it
    // Still one request, and no message was shown while the controller shut down.
    QCOMPARE(service.requests.size(), 1);
    QVERIFY(desktop.messages.isEmpty());
}

LUMACUE_WINDOW_TEST_MAIN(TestUpdatePopup)
#include "tst_updatepopup.moc"
