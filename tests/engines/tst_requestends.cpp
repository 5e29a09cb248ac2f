// Requests that Lumacue ends itself, through a whole run of each network
// engine: an answer past the size limit, a request past its deadline, and
// STOP while a request is on the wire. The run ends inside the reply's own
// abort, so the engine must not take its network away from under it.
#include "engines/azure/azureengine.h"
#include "engines/deepl/deeplengine.h"
#include "engines/engineregistry.h"
#include "engines/libretranslate/libretranslateengine.h"
#include "engines/servicerequest.h"
#include "engines/translationrun.h"
#include "standinhttpserver.h"
#include "subtitles/linelistmodel.h"
#include "support/testsupport.h"

#include <QTcpSocket>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What the stand-in does with every request.
enum class Misbehaviour {
    TooLarge, // announces and starts an answer past the 16 MB limit
    Silent, // reads the request and never answers
};

// One stand-in for every engine: how the answer would read does not
// matter, since none is ever read.
class HostileServer
{
public:
    explicit HostileServer(Misbehaviour misbehaviour)
        : m_http([this, misbehaviour](QTcpSocket *socket, const HttpRequest &) {
            ++m_requests;
            if (misbehaviour == Misbehaviour::TooLarge) {
                socket->write(StandInHttpServer::responseHead(200, ServiceRequest::MaxAnswerBytes + 1, {}));
                socket->write(QByteArray(256 * 1024, ' '));
            }
            return false;
        })
    { }
    QString address() const { return m_http.address(); }
    int requests() const { return m_requests; }

private:
    int m_requests = 0;
    StandInHttpServer m_http;
};

// deadlineSeconds 0: the engine's own.
EngineSettings settingsFor(const QString &engine, const QString &address, int deadlineSeconds)
{
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = QStringLiteral("de");
    if (engine == u"azure") {
        settings.values.insert(QStringLiteral("KeyAzure"), QStringLiteral("key"));
        settings.values.insert(QStringLiteral("Region"), QStringLiteral("eastus"));
        settings.values.insert(QStringLiteral("AzureEndpoint"), address);
    } else if (engine == u"deepl") {
        settings.toCode = QStringLiteral("DE");
        settings.values.insert(QStringLiteral("KeyDeepL"), QStringLiteral("key:fx"));
        settings.values.insert(QStringLiteral("DeepLEndpoint"), address);
    } else if (engine == u"libretranslate") {
        settings.values.insert(QStringLiteral("LibreTranslateAddress"), address);
    } else if (engine == u"llm") {
        settings.values.insert(QStringLiteral("LlmAddress"), address + QStringLiteral("/v1"));
        settings.values.insert(QStringLiteral("LlmModel"), QStringLiteral("llama3.1:8b"));
        // Whole seconds are the setting's unit.
        if (deadlineSeconds > 0)
            settings.values.insert(QStringLiteral("LlmRequestDeadline"), QString::number(deadlineSeconds));
    }
    return settings;
}

// The language model takes its deadline from the settings; the other
// engines have a shorter one for tests.
void shortenDeadline(TranslationEngine &engine, std::chrono::milliseconds deadline)
{
    if (auto *azure = qobject_cast<AzureEngine *>(&engine))
        azure->setRequestDeadline(deadline);
    else if (auto *deepl = qobject_cast<DeepLEngine *>(&engine))
        deepl->setRequestDeadline(deadline);
    else if (auto *libre = qobject_cast<LibreTranslateEngine *>(&engine))
        libre->setRequestDeadline(deadline);
}

const QStringList NetworkEngines { QStringLiteral("azure"), QStringLiteral("deepl"),
    QStringLiteral("libretranslate"), QStringLiteral("llm") };

} // namespace

class TestRequestEnds : public QObject
{
    Q_OBJECT

private slots:
    void cutOffEndsTheRunCleanly_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("misbehaviour");
        QTest::addColumn<QString>("reason");
        for (const QString &engine : NetworkEngines) {
            QTest::newRow(qPrintable(engine + QStringLiteral(": answer too large")))
                << engine << int(Misbehaviour::TooLarge) << QStringLiteral("larger than");
            QTest::newRow(qPrintable(engine + QStringLiteral(": deadline passed")))
                << engine << int(Misbehaviour::Silent) << QStringLiteral("within");
        }
    }

    // The reply is aborted, finishes inside abort(), the run ends and the
    // engine lets go of its network, all before abort() returns. Under
    // AddressSanitizer a network deleted there is a use after free.
    void cutOffEndsTheRunCleanly()
    {
        QFETCH(QString, engine);
        QFETCH(int, misbehaviour);
        QFETCH(QString, reason);
        HostileServer server { Misbehaviour(misbehaviour) };
        LineListModel model;
        model.setLines({ QStringLiteral("Hello"), QStringLiteral("World") });
        const EngineDescriptor *descriptor = engineById(engine);
        QVERIFY(descriptor);
        RunRequest request;
        request.model = &model;
        // An answer too large is seen as such once its transfer is cut off
        // (the progress it reports on the way comes late); a slow machine
        // gets the longer deadline to have its first bytes in by then.
        const bool silent = Misbehaviour(misbehaviour) == Misbehaviour::Silent;
        request.settings = settingsFor(engine, server.address(), silent ? 1 : 2);
        std::unique_ptr<TranslationEngine> translator = descriptor->create();
        shortenDeadline(*translator, silent ? 300ms : 2000ms);
        TranslationRun run;
        std::optional<RunOutcome> outcome;
        connect(&run, &TranslationRun::finished, this, [&outcome](const RunOutcome &o) { outcome = o; });
        QVERIFY(run.start(*descriptor, request, std::move(translator)).started());
        QTRY_VERIFY_WITH_TIMEOUT(outcome, 60000);
        QCOMPARE(outcome->kind, RunOutcome::Kind::Error);
        QVERIFY2(outcome->message.contains(reason), qPrintable(outcome->message));
        QCOMPARE(server.requests(), 1);
        QCOMPARE(model.to(0), QString());
        QCOMPARE(model.to(1), QString());
        // What the run let go of goes now, outside every signal.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void stopGivesUpTheRequestsAtOnce_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("atOnce");
        for (const QString &engine : NetworkEngines) {
            QTest::newRow(qPrintable(engine)) << engine << 1;
            if (!engineById(engine)->requestsAtOnceKey.isEmpty())
                QTest::newRow(qPrintable(engine + QStringLiteral(", three at once"))) << engine << 3;
        }
    }

    // STOP with requests on the wire to a server that never answers ends
    // the run at once: every engine's deadline is 30 s or more.
    void stopGivesUpTheRequestsAtOnce()
    {
        QFETCH(QString, engine);
        QFETCH(int, atOnce);
        HostileServer server { Misbehaviour::Silent };
        LineListModel model;
        QStringList lines;
        for (int i = 1; i <= 90; ++i)
            lines.append(QStringLiteral("Line %1").arg(i));
        model.setLines(lines);
        const EngineDescriptor *descriptor = engineById(engine);
        QVERIFY(descriptor);
        RunRequest request;
        request.model = &model;
        request.settings = settingsFor(engine, server.address(), 0);
        request.quickFirstBatch = false;
        if (atOnce > 1)
            request.settings.values.insert(descriptor->requestsAtOnceKey, QString::number(atOnce));
        TranslationRun run;
        std::optional<RunOutcome> outcome;
        connect(&run, &TranslationRun::finished, this, [&outcome](const RunOutcome &o) { outcome = o; });
        QVERIFY(run.start(*descriptor, request).started());
        QTRY_VERIFY_WITH_TIMEOUT(server.requests() >= 1, 10000);
        run.stop();
        QTRY_VERIFY_WITH_TIMEOUT(outcome, 10000);
        QCOMPARE(outcome->kind, RunOutcome::Kind::Stopped);
        QVERIFY(!run.isRunning());
        for (int row = 0; row < model.count(); ++row)
            QCOMPARE(model.to(row), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

LUMACUE_TEST_MAIN(TestRequestEnds)
#include "tst_requestends.moc"
