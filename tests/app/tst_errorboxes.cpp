// Failures reach the user in the standard error box where they happen, never
// by an exception through Qt's event loop to the application's last resort.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/panels/enginesettingspanel.h"
#include "engines/secretkeystore.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>

namespace {

Application &application()
{
    return *qobject_cast<Application *>(QCoreApplication::instance());
}

// Runs what as an event of the event loop, as a menu command or a key press
// would run, so anything thrown would pass through Application::notify.
void runFromEventLoop(std::function<void()> what)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(what), Qt::QueuedConnection);
}

class ThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Something no handler expected");
        return QObject::event(event);
    }
};

} // namespace

class TestErrorBoxes : public QObject
{
    Q_OBJECT

private slots:
    // Without this the checks below could not tell a quiet last resort from
    // one that is never reached.
    void lastResortCountsWhatReachesIt()
    {
        FakeDesktop desktop;
        ThrowingObject target;
        const int before = application().lastResortCatches();
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTRY_COMPARE(desktop.messages.size(), 1);
        QCOMPARE(application().lastResortCatches(), before + 1);
        QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Critical);
        QCOMPARE(desktop.messages[0].caption, QStringLiteral("Lumacue"));
        QCOMPARE(desktop.messages[0].text, QStringLiteral("Something no handler expected."));
    }

    void failuresShowTheBoxWhereTheyHappen_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected"); // part of the message
        QTest::newRow("load") << QStringLiteral("load") << QStringLiteral("missing.srt");
        QTest::newRow("save") << QStringLiteral("save") << QStringLiteral("out.srt");
        QTest::newRow("settings write")
            << QStringLiteral("settings write") << QStringLiteral("Unable to write to");
        QTest::newRow("language file read")
            << QStringLiteral("language file") << QStringLiteral("German.lang.txt");
    }

    void failuresShowTheBoxWhereTheyHappen()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        TestFolders folders;
        FakeDesktop desktop;
        const int before = application().lastResortCatches();
        std::unique_ptr<MainWindow> form;

        if (failure == u"language file") {
            // A language file that is there but cannot be read, found at start-up.
            const QString languages = folders.programFolder + QStringLiteral("Languages/");
            writeBytes(languages + QStringLiteral("LanguageCodes.csv"), "1031,German.lang.txt\r\n");
            QCOMPARE(
                mkfifo(QFile::encodeName(languages + QStringLiteral("German.lang.txt")).constData(), 0600),
                0);
            runFromEventLoop([&] { form = std::make_unique<MainWindow>(folders.paths(1031)); });
            QTRY_VERIFY(form);
        } else {
            form = std::make_unique<MainWindow>(folders.paths());
            // Let the key store settle, so nothing else writes settings.ini.
            QTRY_VERIFY(form->findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
                            ->keyStore()
                            ->isLoaded());
            QVERIFY(desktop.messages.isEmpty());

            if (failure == u"load") {
                desktop.fileAnswers.enqueue(folders.root.filePath(QStringLiteral("missing.srt")));
                QAction *load = form->findChild<QAction *>(QStringLiteral("loadAction"));
                QVERIFY(load);
                runFromEventLoop([load] { load->trigger(); });
            } else if (failure == u"save") {
                // A folder that is a regular file stops any user, root included.
                writeBytes(folders.root.filePath(QStringLiteral("plain")), "x");
                desktop.fileAnswers.enqueue(folders.root.filePath(QStringLiteral("plain/out.srt")));
                QAction *save = form->findChild<QAction *>(QStringLiteral("saveAction"));
                QVERIFY(save);
                runFromEventLoop([save] { save->trigger(); });
            } else {
                // settings.ini turned into a folder cannot be written, by root neither.
                const QString ini = folders.programFolder + QStringLiteral("settings.ini");
                QFile::remove(ini);
                QVERIFY(QDir().mkpath(ini));
                auto *region = form->findChild<QLineEdit *>(QStringLiteral("regionEdit"));
                QVERIFY(region);
                runFromEventLoop([region] { region->setText(QStringLiteral("westeurope")); });
            }
        }

        QTRY_COMPARE(desktop.messages.size(), 1);
        const FakeDesktop::Message &box = desktop.messages[0];
        QCOMPARE(box.icon, Desktop::Icon::Critical);
        QCOMPARE(box.caption, QStringLiteral("Lumacue"));
        QVERIFY2(box.text.contains(expected), qPrintable(box.text));
        QCOMPARE(application().lastResortCatches(), before);
        // The window goes on working.
        QVERIFY(form->isEnabled());
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestErrorBoxes)
#include "tst_errorboxes.moc"
