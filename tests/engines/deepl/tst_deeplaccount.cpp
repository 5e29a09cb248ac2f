// DeepL's languages and usage as the settings panel asks for them, against a
// stand-in service on 127.0.0.1.
#include "engines/deepl/deepllanguages.h"
#include "fakedeeplserver.h"
#include "support/testsupport.h"

#include <QSignalSpy>

namespace {

// The key the account sends; tests check it arrives in the authorization header after
// "DeepL-Auth-Key ".
const QString ApiKey = QStringLiteral("0123abcd-very-secret");

} // namespace

class TestDeepLAccount : public QObject
{
    Q_OBJECT

private slots:
    // Before any list came: the built-in table decides the formality.
    void builtInFormality_data()
    {
        // The pt-br row shows that lower-case codes match as well.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("hasFormality");
        QTest::newRow("German") << QStringLiteral("DE") << true;
        QTest::newRow("Brazilian Portuguese, any case") << QStringLiteral("pt-br") << true;
        QTest::newRow("Latin American Spanish") << QStringLiteral("ES-419") << true;
        QTest::newRow("British English") << QStringLiteral("EN-GB") << false;
        QTest::newRow("Greek") << QStringLiteral("EL") << false;
    }
    void builtInFormality()
    {
        QFETCH(QString, target);
        QFETCH(bool, hasFormality);
        // Qt Test runs the slots in the order they are declared, so this comes before
        // languagesKeptForTheSession fills the session's list.
        QVERIFY(!DeepLLanguages::session());
        QCOMPARE(deeplTargetHasFormality(target), hasFormality);
    }

    void languageListRejected_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("key refused") << 403 << QByteArray("{}") << QStringLiteral("DeepL refused the key");
        QTest::newRow("not a list") << 200 << QByteArray("{\"message\":\"hi\"}")
                                    << QStringLiteral("DeepL sent no list of languages.");
        // One unsafe code makes the whole list count as missing, not just that entry.
        QTest::newRow("a code that could change a request")
            << 200 << QByteArray("[{\"language\":\"DE&x=1\",\"name\":\"German\"}]")
            << QStringLiteral("DeepL sent no list of languages.");
        QTest::newRow("server error") << 500 << QByteArray("{}") << QStringLiteral("HTTP status 500");
    }
    void languageListRejected()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeDeepLServer server;
        // The first question never gets its answer, so both are out when
        // the second's answer decides.
        server.setHandler([&](const FakeDeepLServer::Request &) {
            // requests().size() is 1 only while the first request is being answered, so that one
            // alone goes silent.
            FakeDeepLServer::Response response { status, body };
            response.silent = server.requests().size() == 1;
            return response;
        });
        DeepLAccount account;
        account.setEndpoint(server.endpoint());
        QSignalSpy failed(&account, &DeepLAccount::languagesFailed);
        QSignalSpy fetched(&account, &DeepLAccount::languagesFetched);
        QSignalSpy closed(&server, &FakeDeepLServer::connectionClosed);
        account.fetchLanguages(ApiKey);
        // Only the second request is ever answered, so the failure waited for here comes from it.
        QVERIFY(failed.wait());
        QVERIFY2(failed.at(0).at(0).toString().contains(message), qPrintable(failed.at(0).at(0).toString()));
        // The question still out is given up: its connection closes, and
        // nothing of it can come after. Kept, it would hold the connection.
        QVERIFY(closed.count() > 0 || closed.wait());
        // The source and the target list go to the same path; only the query tells them apart.
        QCOMPARE(server.requestsTo("/v2/languages").size(), 2);
        QVERIFY(fetched.isEmpty());
        QCOMPARE(failed.size(), 1); // once, though two questions were out
        QVERIFY(!DeepLLanguages::session()); // the built-in table stands
    }

    void languagesKeptForTheSession()
    {
        FakeDeepLServer server;
        DeepLAccount account;
        account.setEndpoint(server.endpoint());
        QSignalSpy fetched(&account, &DeepLAccount::languagesFetched);
        // The key is passed per call; the endpoint was set on the account beforehand.
        account.fetchLanguages(ApiKey);
        QVERIFY(fetched.wait());
        // One request per list, source and target.
        QCOMPARE(server.requests().size(), 2);
        for (const FakeDeepLServer::Request &request : server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.headers.value("authorization"), QByteArray("DeepL-Auth-Key ") + ApiKey.toUtf8());
        }
        // The two GETs may arrive in either order, so their targets are sorted before the compare.
        QStringList targets { QString::fromLatin1(server.requests().at(0).target),
            QString::fromLatin1(server.requests().at(1).target) };
        targets.sort();
        QCOMPARE(targets,
            QStringList({ QStringLiteral("/v2/languages?type=source"),
                QStringLiteral("/v2/languages?type=target") }));

        // DE comes in both the source and the target list, yet German [DE] appears a single time
        // in the entries below.
        const DeepLLanguages languages = fetched.at(0).at(0).value<DeepLLanguages>();
        // Detect first; then by name, each code once, the variants as the
        // service names them.
        QCOMPARE(languages.entries(),
            QStringList({ QStringLiteral("Detect [auto]"), QStringLiteral("English [EN]"),
                QStringLiteral("English (American) [EN-US]"), QStringLiteral("English (British) [EN-GB]"),
                QStringLiteral("German [DE]"), QStringLiteral("Portuguese [PT]"),
                QStringLiteral("Portuguese (Brazilian) [PT-BR]"),
                QStringLiteral("Portuguese (European) [PT-PT]"),
                QStringLiteral("Spanish (Latin American) [ES-419]") }));

        // Asked again: from memory, no request, still never from inside the call.
        DeepLAccount again;
        again.setEndpoint(server.endpoint());
        QSignalSpy fetchedAgain(&again, &DeepLAccount::languagesFetched);
        // A new account, yet the list fetched by the first one is what it gets.
        again.fetchLanguages(ApiKey);
        QCOMPARE(fetchedAgain.size(), 0);
        QVERIFY(fetchedAgain.wait());
        QCOMPARE(server.requests().size(), 2);
        // The service's own word on formality now decides: the stand-in
        // lists no formality for Greek, and has ES-419 with one.
        QVERIFY(deeplTargetHasFormality(QStringLiteral("ES-419")));
        // EN-US is listed with supports_formality false, so the fetched list says no.
        QVERIFY(!deeplTargetHasFormality(QStringLiteral("EN-US")));
    }

    void usage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("used"); // -1: usageFailed
        QTest::addColumn<qint64>("limit");
        QTest::newRow("figures") << 200 << FakeDeepLServer::usage() << qint64(123456) << qint64(500000);
        // 5000000000 is past a 32-bit int and 1e10 is a JSON number in exponent form; both must
        // come out as whole qint64 values.
        QTest::newRow("beyond 32 bits")
            << 200 << QByteArray("{\"character_count\":5000000000,\"character_limit\":1e10}")
            << qint64(5000000000) << qint64(10000000000);
        // Without character_limit the answer counts as failed, even though the count is there.
        QTest::newRow("figures missing")
            << 200 << QByteArray("{\"character_count\":1}") << qint64(-1) << qint64(0);
        // A refusal with an empty body also ends in usageFailed.
        QTest::newRow("key refused") << 403 << QByteArray() << qint64(-1) << qint64(0);
    }
    void usage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, used);
        QFETCH(qint64, limit);
        FakeDeepLServer server;
        server.setHandler([&](const FakeDeepLServer::Request &) {
            return FakeDeepLServer::Response { status, body };
        });
        DeepLAccount account;
        account.setEndpoint(server.endpoint());
        QSignalSpy fetched(&account, &DeepLAccount::usageFetched);
        QSignalSpy failed(&account, &DeepLAccount::usageFailed);
        account.fetchUsage(ApiKey);
        // Waits until exactly one of the two signals has come, whichever it is.
        QTRY_COMPARE(fetched.size() + failed.size(), 1);
        // The usage request carries no query.
        QCOMPARE(server.requests().constFirst().target, QByteArray("/v2/usage"));
        if (used < 0) {
            QCOMPARE(failed.size(), 1);
            return;
        }
        const DeepLUsage usage = fetched.at(0).at(0).value<DeepLUsage>();
        QCOMPARE(usage.used, used);
        QCOMPARE(usage.limit, limit);
    }
};

LUMACUE_TEST_MAIN(TestDeepLAccount)
#include "tst_deeplaccount.moc"
