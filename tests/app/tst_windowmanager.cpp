// The window under a real window manager: the frame's close button and
// Alt+F4 ask the save question, which can be cancelled, and the window keeps
// its place over starts. Runs on Xvfb with openbox where both are installed
// (and xdotool, which presses keys and buttons through the X server, where
// the window manager sees them); skipped with the reason elsewhere.
#include "app/mainwindow.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>

#include <memory>

namespace {

QAction *action(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1StringView(name));
}

// An X server of its own with openbox on it, for the test process's lifetime.
class ManagedDisplay
{
public:
    ManagedDisplay()
    {
        for (const char *tool : { "Xvfb", "openbox", "xdotool", "xprop" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                m_missing = QStringLiteral("%1 is not installed (apt install xvfb openbox xdotool x11-utils)")
                                .arg(QString::fromLatin1(tool));
                return;
            }
        }
        // -displayfd: the server picks a free display and names it once it
        // takes connections.
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (!number.contains('\n')) {
            m_missing = QStringLiteral("Xvfb did not start");
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_manager.setProcessEnvironment(environment);
        m_manager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        // openbox is ready once it names itself on the root window.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QProcess check;
            check.setProcessEnvironment(environment);
            check.start(QStringLiteral("xprop"),
                { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
            check.waitForFinished(5000);
            if (check.readAllStandardOutput().contains("window id"))
                return;
            m_manager.waitForFinished(100); // a pause that ends early if openbox fails
            if (m_manager.state() == QProcess::NotRunning)
                break;
        }
        m_missing = QStringLiteral("openbox did not start on ") + m_display;
    }
    ~ManagedDisplay()
    {
        for (QProcess *process : { &m_manager, &m_server }) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
    ManagedDisplay(const ManagedDisplay &) = delete;
    ManagedDisplay &operator=(const ManagedDisplay &) = delete;

    // Empty when the display with its window manager runs.
    const QString &missing() const { return m_missing; }
    const QString &display() const { return m_display; }
    bool managerRuns() const { return m_manager.state() == QProcess::Running; }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QString m_missing;
};

ManagedDisplay *managed = nullptr;

// Runs xdotool on the managed display with arguments; true when it succeeded.
bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Shows form and waits until it is active and openbox has framed it.
bool showFramed(MainWindow &form)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    // Activated as a pager asks: openbox may keep the focus from a window
    // that asks for it itself after the user's last key. Asked again while
    // openbox, busy on a loaded machine, has not taken the window on yet.
    const auto activeAndFramed
        = [&form] { return form.isActiveWindow() && form.frameGeometry() != form.geometry(); };
    QElapsedTimer waited;
    waited.start();
    while (!activeAndFramed()) {
        if (waited.elapsed() > 30000) {
            qWarning("the window was not activated and framed: active %d, frame %d,%d %dx%d, openbox %s",
                int(form.isActiveWindow()), form.frameGeometry().x(), form.frameGeometry().y(),
                form.frameGeometry().width(), form.frameGeometry().height(),
                managed && managed->managerRuns() ? "runs" : "is gone");
            return false;
        }
        xdotool({ QStringLiteral("windowactivate"), QString::number(form.winId()) });
        if (QTest::qWaitFor(activeAndFramed, 1000))
            break;
    }
    // openbox may place the frame once more after framing it (under load
    // the second move comes late): the frame is taken as placed once it has
    // stayed where it is for several looks in a row.
    QRect last;
    int unchanged = 0;
    return QTest::qWaitFor([&form, &last, &unchanged] {
        const QRect now = form.frameGeometry();
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
        return unchanged >= 10;
    });
}

// A window with a changed list, shown, active and framed by openbox.
struct ChangedWindow
{
    TestFolders folders;
    FakeDesktop desktop;
    MainWindow form { folders.paths() };

    bool showChanged()
    {
        const QString source = folders.root.filePath(QStringLiteral("movie.en.srt"));
        writeBytes(source, "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n");
        if (!form.loadFile(source))
            return false;
        form.lineView(u"argos")->selectRow(0);
        action(&form, "deleteSelectedAction")->trigger();
        return showFramed(form);
    }
};

} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!managed || !managed->missing().isEmpty())
            QSKIP(qPrintable(managed ? managed->missing() : QStringLiteral("no display")));
    }

    // The window manager closes a window by asking it (WM_DELETE_WINDOW):
    // the question comes, Cancel keeps the window, Discard lets it go.
    void frameCloseAsksAndCanBeCancelled_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("Alt+F4") << QStringLiteral("Alt+F4");
        QTest::newRow("close button") << QStringLiteral("close button");
    }

    void frameCloseAsksAndCanBeCancelled()
    {
        QFETCH(QString, gesture);
        ChangedWindow w;
        QVERIFY(w.showChanged());
        const auto closeFromTheFrame = [&w, &gesture] {
            if (gesture == QStringLiteral("Alt+F4"))
                return xdotool(
                    { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4") });
            // openbox puts the close button last in the title bar.
            const QRect frame = w.form.frameGeometry();
            const int titleHeight = w.form.geometry().top() - frame.top();
            return xdotool({ QStringLiteral("mousemove"), QString::number(frame.right() - titleHeight / 2),
                QString::number(frame.top() + titleHeight / 2), QStringLiteral("click"),
                QStringLiteral("1") });
        };

        // Under load the window manager may move the frame once more after
        // it first framed it, so a click can miss: the gesture is made again,
        // at the frame as it is then, until the question comes.
        const auto closeUntilAsked = [&w, &closeFromTheFrame](qsizetype questions) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (!closeFromTheFrame())
                    return false;
                if (QTest::qWaitFor([&w, questions] { return w.desktop.messages.size() >= questions; }, 3000))
                    return true;
            }
            return false;
        };

        w.desktop.messageAnswers.enqueue(2); // Cancel
        QVERIFY(closeUntilAsked(1));
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].cancelButton, 2);
        QVERIFY(w.desktop.messages[0].text.contains(QStringLiteral("movie.en.srt")));
        QVERIFY(w.form.isVisible());
        QVERIFY(w.form.isModified(u"argos"));

        w.desktop.messageAnswers.enqueue(1); // Discard
        QVERIFY(showFramed(w.form));
        QVERIFY(closeUntilAsked(2));
        QTRY_VERIFY(!w.form.isVisible());
        QCOMPARE(w.desktop.messages.size(), 2);
    }

    // The frame comes back where it was, start after start (a window put
    // back by its client area crept down by the title bar at each start).
    void placeStaysPutOverStarts()
    {
        TestFolders folders;
        FakeDesktop desktop;
        QPoint place;
        QSize size;
        {
            MainWindow form(folders.paths());
            QVERIFY(showFramed(form));
            // A place where the whole frame is on the screen, which a start
            // keeps as it is; an odd one, so no rule of the window's makes it.
            const QRect available = form.screen()->availableGeometry();
            const QPoint target(available.left() + (available.width() - form.frameGeometry().width()) / 3,
                available.top() + 47);
            form.move(target);
            QTRY_COMPARE(form.frameGeometry().topLeft(), target);
            place = form.frameGeometry().topLeft();
            size = form.size();
            QVERIFY(form.close());
        }
        for (int start = 2; start <= 3; ++start) {
            MainWindow form(folders.paths());
            QVERIFY(showFramed(form));
            QTRY_COMPARE(form.frameGeometry().topLeft(), place);
            QCOMPARE(form.size(), size);
            QVERIFY(form.close());
        }
    }
};

int main(int argc, char *argv[])
{
    // The display must run before the application connects to it.
    std::unique_ptr<ManagedDisplay> display;
    {
        QCoreApplication starter(argc, argv);
        display = std::make_unique<ManagedDisplay>();
    }
    managed = display.get();
    if (display->missing().isEmpty()) {
        qputenv("DISPLAY", display->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result = 0;
    {
        Application app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestWindowManager tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&tc, argc, argv);
    }
    managed = nullptr;
    return result;
}

#include "tst_windowmanager.moc"
