// lumacue-cli run with --engine google, as a script runs it, against the
// stand-in service on 127.0.0.1.
#include "clirun.h"
#include "fakegoogleserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

namespace {

// The child process gets this key through LUMACUE_GOOGLE_KEY. The tests check that it reaches the
// service's key field and never appears in what the program prints.
const QString EnvironmentKey = QStringLiteral("AIza-env+key");

const QByteArray Source = "1\r\n00:00:01,000 --> 00:00:02,000\r\nIt's fine\r\n\r\n"
                          "2\r\n00:00:03,000 --> 00:00:04,000\r\nTom & Jerry\r\n\r\n";

} // namespace

class TestGoogleCli : public QObject
{
    Q_OBJECT

    QString path(const QString &name) const { return m_dir->path() + u'/' + name; }

    // The program in a folder of the test's own, with its settings there
    // too and no keychain to answer.
    CliResult run(const QStringList &arguments, const QString &key)
    {
        // Any inherited key is removed first, so only the key argument decides. A null QString
        // means no variable at all, while an empty but non-null one would still be inserted.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LUMACUE_GOOGLE_KEY"));
        if (!key.isNull())
            env.insert(QStringLiteral("LUMACUE_GOOGLE_KEY"), key);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=/nonexistent/lumacue-test-bus"));
        // Settings are read from and written to the test's temporary folder, not the user's
        // configuration.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        // Without DISPLAY the child cannot reach a graphical session.
        env.remove(QStringLiteral("DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir->path());
        // The program is expected next to the test executable. The relative names in.srt and
        // out.srt resolve against the working directory set above.
        return runToEnd(
            process, QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"), arguments);
    }

    // --no-memory is passed on every run, and "auto" can be given for from to exercise Detect.
    QStringList arguments(const FakeGoogleServer &server, const QString &from = QStringLiteral("en")) const
    {
        return { QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("google"),
            QStringLiteral("--endpoint"), server.endpoint(), QStringLiteral("--from"), from,
            QStringLiteral("--to"), QStringLiteral("de"), QStringLiteral("--no-memory") };
    }

private slots:
    void init()
    {
        // init() runs before each test function and each data row, so every run starts with a
        // fresh folder holding only in.srt.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        writeBytes(path(QStringLiteral("in.srt")), Source);
    }

    void translatesThroughTheService_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("sourceSent");
        QTest::newRow("from English") << QStringLiteral("en") << true;
        // With "auto" the request's JSON must carry no "source" member; with "en" it must.
        QTest::newRow("Detect") << QStringLiteral("auto") << false;
    }
    void translatesThroughTheService()
    {
        QFETCH(QString, from);
        QFETCH(bool, sourceSent);
        FakeGoogleServer server;
        const CliResult r = run(arguments(server, from), EnvironmentKey);
        // On failure the child's standard error is shown as the message.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The service's entities never reach the file.
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            Bom
                + "1\r\n00:00:01,000 --> 00:00:02,000\r\n[de] It's fine\r\n\r\n"
                  "2\r\n00:00:03,000 --> 00:00:04,000\r\n[de] Tom & Jerry\r\n\r\n");
        // Only the translate path is counted, so a languages request made by the program would not
        // change the count.
        const QList<FakeGoogleServer::Request> requests = server.requestsTo(FakeGoogleServer::TranslatePath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.constFirst().key, EnvironmentKey);
        QCOMPARE(requests.constFirst().texts,
            QStringList({ QStringLiteral("It's fine"), QStringLiteral("Tom & Jerry") }));
        QCOMPARE(requests.constFirst().json.contains(QStringLiteral("source")), sourceSent);
        QCOMPARE(requests.constFirst().json.value(QStringLiteral("target")).toString(), QStringLiteral("de"));
    }

    void withoutAKeyNothingIsSent()
    {
        FakeGoogleServer server;
        const CliResult r = run(arguments(server), QString());
        // A missing key ends with exit code 2, before any request is sent; the quota failure below
        // ends with 1.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("LUMACUE_GOOGLE_KEY")), qPrintable(r.err));
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
    }

    // The daily quota ends the run: the reason on standard error, without
    // the key, and no file but the partial one.
    void dailyQuotaEndsTheRun()
    {
        FakeGoogleServer server;
        server.setHandler([](const FakeGoogleServer::Request &request) {
            // The handler quotes the key back in its message, so the check below shows that the
            // program strips it from both output streams.
            return FakeGoogleServer::failure(403, QStringLiteral("Daily Limit Exceeded for ") + request.key);
        });
        const CliResult r = run(arguments(server), EnvironmentKey);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("quota for today is used up")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(EnvironmentKey) && !r.out.contains(EnvironmentKey), qPrintable(r.err));
        // A single request shows that the daily limit is not retried.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// This expands to the test's main function for this class.
LUMACUE_TEST_MAIN(TestGoogleCli)
#include "tst_googlecli.moc"
