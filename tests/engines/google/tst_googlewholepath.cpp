// From a loaded subtitle file to the saved translation through Google Cloud
// Translation, against a stand-in service on 127.0.0.1: the bytes saved,
// and what a daily quota used up halfway leaves.
#include "engines/google/googledescriptor.h"
#include "engines/google/googleengine.h"
#include "engines/translationrun.h"
#include "fakegoogleserver.h"
#include "support/testsupport.h"
#include "wholepathrun.h"

namespace {

TranslatedFile translateFile(const FakeGoogleServer &server, const QByteArray &source, bool keepTags)
{
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = QStringLiteral("de");
    settings.values.insert(GoogleEngine::KeySetting, QStringLiteral("AIza-key"));
    settings.values.insert(GoogleEngine::EndpointSetting, server.endpoint());
    return ::translateFile(googleEngineDescriptor(), settings, source, keepTags);
}

QByteArray numberedCues(int count)
{
    QByteArray source;
    for (int cue = 1; cue <= count; ++cue) {
        source += QByteArray::number(cue) + "\r\n00:00:01,000 --> 00:00:02,000\r\nLine "
            + QByteArray::number(cue) + "\r\n\r\n";
    }
    return source;
}

} // namespace

class TestGoogleWholePath : public QObject
{
    Q_OBJECT

private slots:
    // The stand-in answers plain text with entities, as the service does:
    // the file holds the characters.
    void savedBytes_data()
    {
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QByteArray>("expected");
        // Tags not kept: the whole line, tags and leading dash included, is sent as text, so the
        // marker lands before the opening tag and before the dash.
        QTest::newRow("tags as text") << false
                                      << QByteArray("\xEF\xBB\xBF"
                                                    "1\r\n"
                                                    "00:00:01,000 --> 00:00:02,000\r\n"
                                                    "[de] <i>Don't say \"no\"</i>\r\n"
                                                    "\r\n"
                                                    "2\r\n"
                                                    "00:00:03,000 --> 00:00:04,000\r\n"
                                                    "[de] - Tom & <b>Jerry</b>\r\n"
                                                    "[de] Caf\xC3\xA9 \\ bar\r\n");
        // Tags kept: the marker lands after the opening tag and after the leading dash instead.
        // The second cue's last line has no tags and comes out the same in both rows.
        QTest::newRow("tags kept") << true
                                   << QByteArray("\xEF\xBB\xBF"
                                                 "1\r\n"
                                                 "00:00:01,000 --> 00:00:02,000\r\n"
                                                 "<i>[de] Don't say \"no\"</i>\r\n"
                                                 "\r\n"
                                                 "2\r\n"
                                                 "00:00:03,000 --> 00:00:04,000\r\n"
                                                 "- [de] Tom & <b>Jerry</b>\r\n"
                                                 "[de] Caf\xC3\xA9 \\ bar\r\n");
    }
    void savedBytes()
    {
        QFETCH(bool, keepTags);
        QFETCH(QByteArray, expected);
        FakeGoogleServer server;
        const TranslatedFile result = translateFile(server, TaggedSource, keepTags);
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(result.saved, expected);
        // Each request to the translate path must say "html" only when tags are kept and at least
        // one of its own texts holds a '<'. A request holding only untagged lines still says
        // "text" with keepTags set.
        const QList<FakeGoogleServer::Request> requests = server.requestsTo(FakeGoogleServer::TranslatePath);
        // Without this the loop below would pass with no request checked at all.
        QVERIFY(!requests.isEmpty());
        for (const FakeGoogleServer::Request &request : requests) {
            const bool tagged = std::any_of(request.texts.cbegin(), request.texts.cend(),
                [](const QString &text) { return text.contains(u'<'); });
            QCOMPARE(request.json.value(QStringLiteral("format")).toString(),
                keepTags && tagged ? QStringLiteral("html") : QStringLiteral("text"));
        }
    }

    void dailyQuotaUsedUpKeepsWhatIsTranslated()
    {
        FakeGoogleServer server;
        // The counter is captured by value in a mutable lambda, so it lives on across calls of
        // this one handler. The first request gets the standard answer and every later one gets a
        // 403 with the daily-limit message.
        server.setHandler([answered = 0](const FakeGoogleServer::Request &request) mutable {
            if (answered++ == 0)
                return FakeGoogleServer::standard(request);
            return FakeGoogleServer::failure(403, QStringLiteral("Daily Limit Exceeded"));
        });
        // Thirty cues make the work need more than one request; the check below needs the first
        // request to carry fewer than 30 texts.
        const TranslatedFile result = translateFile(server, numberedCues(30), false);
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Error);
        QVERIFY2(result.outcome.message.contains(
                     QStringLiteral("the Google Cloud Translation quota for today is used up")),
            qPrintable(result.outcome.message));
        // The first request's lines stay translated; nothing after them is.
        const int firstBatch = int(server.requests().constFirst().texts.size());
        QVERIFY(firstBatch > 0 && firstBatch < 30);
        QCOMPARE(result.to.count(QStringLiteral("[de] Line 1")), 1);
        int translated = 0;
        for (const QString &to : result.to)
            translated += to.startsWith(QStringLiteral("[de] Line ")) ? 1 : 0;
        QCOMPARE(translated, firstBatch);
        QCOMPARE(server.requests().size(), 2); // a used-up quota is not asked again
    }
};

LUMACUE_TEST_MAIN(TestGoogleWholePath)
#include "tst_googlewholepath.moc"
