// What every engine that talks to a service does alike, checked through each
// registered one, so an engine that goes its own way fails here: which
// addresses it takes, and how a failed request reads in a German window.
#include "engines/engineregistry.h"
#include "engines/networkengine.h"
#include "i18n/textlookup.h"
#include "standinhttpserver.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

struct NetworkEngineUnderTest
{
    const EngineDescriptor *descriptor = nullptr;
    QString addressKey; // the setting that holds the service's address
};

// Every registered engine that sends its lines to a service.
QList<NetworkEngineUnderTest> networkEngines()
{
    QList<NetworkEngineUnderTest> engines;
    for (const EngineDescriptor *descriptor : registeredEngines()) {
        const std::unique_ptr<TranslationEngine> engine = descriptor->create();
        if (!qobject_cast<NetworkEngine *>(engine.get()))
            continue;
        for (const EngineSettingDeclaration &declared : descriptor->settings) {
            if (declared.address)
                engines.append({ descriptor, declared.key });
        }
    }
    return engines;
}

EngineSettings settingsWith(const NetworkEngineUnderTest &under, const QString &address)
{
    EngineSettings settings;
    settings.fromCode = under.descriptor->languages.defaultFromCode;
    settings.toCode = under.descriptor->languages.defaultToCode;
    for (const EngineSettingDeclaration &declared : under.descriptor->settings)
        settings.values.insert(declared.key, declared.secret ? QStringLiteral("key") : declared.defaultValue);
    settings.values.insert(under.addressKey, address);
    return settings;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// What the stand-in does with each request.
enum class Server {
    Silent, // reads it and never answers
    Closed, // nothing listens
    Failing, // answers 500 every time
};

} // namespace

class TestNetworkEngines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QList<NetworkEngineUnderTest> engines = networkEngines();
        QStringList ids;
        for (const NetworkEngineUnderTest &engine : engines)
            ids.append(engine.descriptor->id);
        // Each network engine has one address, and none is left out.
        QVERIFY2(ids.size() >= 4 && ids.removeDuplicates() == 0, qPrintable(ids.join(u' ')));
    }

    void cleanup() { TextLookup::reset(); }

    void addressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("base"); // empty: refused
        QTest::newRow("http with a port")
            << QStringLiteral("http://127.0.0.1:5000") << QStringLiteral("http://127.0.0.1:5000");
        QTest::newRow("https with a path")
            << QStringLiteral("https://example.org/api/v1") << QStringLiteral("https://example.org/api/v1");
        QTest::newRow("blanks and trailing slashes trimmed")
            << QStringLiteral(" https://example.org/v1// \t") << QStringLiteral("https://example.org/v1");
        QTest::newRow("scheme in capitals")
            << QStringLiteral("HTTPS://example.org") << QStringLiteral("HTTPS://example.org");
        QTest::newRow("no scheme") << QStringLiteral("example.org:5000") << QString();
        QTest::newRow("not http") << QStringLiteral("ftp://example.org") << QString();
        QTest::newRow("a file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("no host") << QStringLiteral("http:///v1") << QString();
        QTest::newRow("a query would swallow the path")
            << QStringLiteral("https://example.org/?target_lang=EN") << QString();
        QTest::newRow("a fragment would swallow the path")
            << QStringLiteral("https://example.org/v1#top") << QString();
        QTest::newRow("a blank inside") << QStringLiteral("http://exa mple.org") << QString();
    }

    // One rule for every engine: the window's check, the address the
    // requests go to and lumacue-cli's option check all take it.
    void addressRule()
    {
        QFETCH(QString, address);
        QFETCH(QString, base);
        const std::optional<QString> checked = serviceBaseAddress(address);
        QCOMPARE(checked.value_or(QString()), base);
        for (const NetworkEngineUnderTest &under : networkEngines()) {
            const std::unique_ptr<TranslationEngine> engine = under.descriptor->create();
            const std::optional<SettingsProblem> problem
                = engine->checkSettings(settingsWith(under, address));
            const bool refused = problem && problem->fieldKey == under.addressKey;
            QVERIFY2(refused == base.isEmpty(),
                qPrintable(under.descriptor->id
                    + (refused ? QStringLiteral(" refuses ") : QStringLiteral(" takes ")) + address));
            if (refused)
                QVERIFY2(problem->message.contains(address), qPrintable(problem->message));
        }
    }

    void failureInAGermanWindow_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("german");
        for (const NetworkEngineUnderTest &under : networkEngines()) {
            const QString id = under.descriptor->id;
            const bool llm = id == u"llm";
            // A language model may think for minutes before its first
            // byte: only its deadline ends a silent request.
            QTest::newRow(qPrintable(id + QStringLiteral(": silent server")))
                << id << int(Server::Silent)
                << (llm ? QStringLiteral("hat seine Antwort nicht innerhalb von 0.3 Sekunden beendet.")
                        : QStringLiteral("hat nicht innerhalb von 0.3 Sekunden geantwortet"));
            // A local server not started gets advice of its own.
            QTest::newRow(qPrintable(id + QStringLiteral(": closed port")))
                << id << int(Server::Closed)
                << (llm ? QStringLiteral("antwortet kein Server: Starten Sie Ihren lokalen Server")
                        : QStringLiteral("ist nicht erreichbar: "));
            // Asked again three times, then the run ends on the status.
            QTest::newRow(qPrintable(id + QStringLiteral(": server error")))
                << id << int(Server::Failing)
                << QStringLiteral("antwortete mit dem HTTP-Status 500 (Failed)");
        }
    }

    // A request that brought no answer reads in the window's language,
    // whichever engine sent it.
    void failureInAGermanWindow()
    {
        QFETCH(QString, engine);
        QFETCH(int, server);
        QFETCH(QString, german);
        QVERIFY(TextLookup::load(QCoreApplication::applicationDirPath() + QStringLiteral("/Languages"), 1031)
                    .ok());
        int requests = 0;
        StandInHttpServer standIn([&requests, server](QTcpSocket *socket, const HttpRequest &) {
            ++requests;
            if (Server(server) != Server::Failing)
                return false;
            const QByteArray body = "{}";
            socket->write(StandInHttpServer::responseHead(500, body.size(), {}) + body);
            return true;
        });
        const QString address = Server(server) == Server::Closed
            ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
            : standIn.address();
        NetworkEngineUnderTest under;
        for (const NetworkEngineUnderTest &candidate : networkEngines()) {
            if (candidate.descriptor->id == engine)
                under = candidate;
        }
        QVERIFY(under.descriptor);
        const std::unique_ptr<TranslationEngine> translator = under.descriptor->create();
        auto *network = qobject_cast<NetworkEngine *>(translator.get());
        QVERIFY(network->setUp(settingsWith(under, address)).ok());
        // Whichever ends a silent request, and only it, ends it soon.
        if (engine == u"llm") {
            network->setRequestDeadline(300ms);
        } else {
            network->setTransferTimeout(300ms);
            network->setRequestDeadline(30s);
        }
        network->setRetrySecond(10ms);
        QSignalSpy finished(network, &TranslationEngine::lineFinished);
        network->translateBatch({ QStringLiteral("Hello") });
        QVERIFY(finished.wait(10000));
        const LineResult result = finished.constFirst().constFirst().value<LineResult>();
        QCOMPARE(result.status, LineResult::Status::Error);
        QVERIFY2(result.text.contains(german), qPrintable(result.text));
        QVERIFY2(!result.text.contains(QStringLiteral("Cannot reach"))
                && !result.text.contains(QStringLiteral("did not"))
                && !result.text.contains(QStringLiteral("answered with")),
            qPrintable(result.text));
        QCOMPARE(requests, Server(server) == Server::Closed ? 0 : Server(server) == Server::Silent ? 1 : 4);
        network->release();
    }
};

QTEST_GUILESS_MAIN(TestNetworkEngines)
#include "tst_networkengines.moc"
