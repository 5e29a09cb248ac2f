// From a loaded subtitle file to the saved translation through DeepL, against
// a stand-in service on 127.0.0.1: the bytes saved, and what a quota used up
// halfway leaves.
#include "engines/deepl/deepldescriptor.h"
#include "engines/deepl/deeplengine.h"
#include "engines/translationrun.h"
#include "fakedeeplserver.h"
#include "support/testsupport.h"
#include "wholepathrun.h"

namespace {

// Loads as Load does, runs, saves as Save does.
TranslatedFile translateFile(
    const FakeDeepLServer &server, const QByteArray &source, bool keepTags, bool wholeCues = false)
{
    // EN to DE with a key ending in ":fx"; the endpoint sends every request to the local server
    // instead.
    EngineSettings settings;
    settings.fromCode = QStringLiteral("EN");
    settings.toCode = QStringLiteral("DE");
    settings.values.insert(DeepLEngine::KeySetting, QStringLiteral("key:fx"));
    settings.values.insert(DeepLEngine::EndpointSetting, server.endpoint());
    // The :: picks the helper from wholepathrun.h; unqualified, the name would find this local
    // overload first.
    return ::translateFile(deeplEngineDescriptor(), settings, source, keepTags, wholeCues);
}

} // namespace

class TestDeepLWholePath : public QObject
{
    Q_OBJECT

private slots:
    void savedBytes_data()
    {
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QByteArray>("expected");
        // With tags as text, the whole line goes out and the "[DE] " marker the server prepends
        // lands before the tags and the dash.
        QTest::newRow("tags as text") << false
                                      << QByteArray("\xEF\xBB\xBF"
                                                    "1\r\n"
                                                    "00:00:01,000 --> 00:00:02,000\r\n"
                                                    "[DE] <i>Don't say \"no\"</i>\r\n"
                                                    "\r\n"
                                                    "2\r\n"
                                                    "00:00:03,000 --> 00:00:04,000\r\n"
                                                    "[DE] - Tom & <b>Jerry</b>\r\n"
                                                    "[DE] Caf\xC3\xA9 \\ bar\r\n");
        // The outer tags and the dash stay out of the request; the inner
        // tag goes as HTML and comes back in place, & as itself.
        QTest::newRow("tags kept") << true
                                   << QByteArray("\xEF\xBB\xBF"
                                                 "1\r\n"
                                                 "00:00:01,000 --> 00:00:02,000\r\n"
                                                 "<i>[DE] Don't say \"no\"</i>\r\n"
                                                 "\r\n"
                                                 "2\r\n"
                                                 "00:00:03,000 --> 00:00:04,000\r\n"
                                                 "- [DE] Tom & <b>Jerry</b>\r\n"
                                                 "[DE] Caf\xC3\xA9 \\ bar\r\n");
    }
    void savedBytes()
    {
        QFETCH(bool, keepTags);
        QFETCH(QByteArray, expected);
        FakeDeepLServer server;
        // TaggedSource is the two-cue file whose lines the expected bytes of each row mirror.
        const TranslatedFile result = translateFile(server, TaggedSource, keepTags);
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(result.saved, expected);
        const QList<FakeDeepLServer::Request> requests = server.requestsTo("/v2/translate");
        QVERIFY(!requests.isEmpty());
        // Each request gets tag_handling only when tags are kept and one of its own texts holds a
        // '<'; untagged requests never get it.
        for (const FakeDeepLServer::Request &request : requests) {
            const bool tagged = std::any_of(request.texts.cbegin(), request.texts.cend(),
                [](const QString &text) { return text.contains(u'<'); });
            QCOMPARE(request.json.contains(QStringLiteral("tag_handling")), keepTags && tagged);
        }
    }

    // Whole cues and kept tags are the run's work; the engine must carry
    // what the run sends and give back what it needs to put the cue together.
    void cues_data()
    {
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QStringList>("texts");
        // The marker the server puts before each text it translates, showing where in a line the
        // translated part begins.
        const QString p = QStringLiteral("[DE] ");
        QTest::newRow("both off") << false << false
                                  << QStringList { p + u"<i>I don't think that you</i>"_qs,
                                         p + u"<i>should go there alone.</i>"_qs,
                                         p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
        // With whole cues, the first cue's two lines go out as one text, so the marker appears
        // once and the answer is split back over two lines.
        QTest::newRow("whole cues") << true << false
                                    << QStringList { p + u"<i>I don't think that"_qs,
                                           u"you</i> <i>should go there alone.</i>"_qs,
                                           p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
        QTest::newRow("tags kept") << false << true
                                   << QStringList { u"<i>"_qs + p + u"I don't think that you</i>"_qs,
                                          u"<i>"_qs + p + u"should go there alone.</i>"_qs,
                                          u"- "_qs + p + u"Tom & <b>Jerry</b>"_qs,
                                          u"- {\\an8}"_qs + p + u"Who?"_qs };
        QTest::newRow("both on") << true << true
                                 << QStringList { u"<i>"_qs + p + u"I don't think that</i>"_qs,
                                        u"<i>you should go there alone.</i>"_qs,
                                        u"- "_qs + p + u"Tom & <b>Jerry</b>"_qs,
                                        u"- {\\an8}"_qs + p + u"Who?"_qs };
    }
    void cues()
    {
        QFETCH(bool, wholeCues);
        QFETCH(bool, keepTags);
        QFETCH(QStringList, texts);
        FakeDeepLServer server;
        const TranslatedFile result = translateFile(server, CueSource, keepTags, wholeCues);
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(result.saved, cueFile(texts));
        qsizetype sent = 0;
        for (const FakeDeepLServer::Request &request : server.requestsTo("/v2/translate"))
            sent += request.texts.size();
        // Whole cues join the first cue's two lines into one text, so 3 texts are sent instead of
        // 4.
        QCOMPARE(sent, wholeCues ? 3 : 4);
    }

    void quotaUsedUpKeepsWhatIsTranslated()
    {
        FakeDeepLServer server;
        // answered counts requests: the first gets a normal answer and every later one gets 456,
        // the quota error.
        server.setHandler([answered = 0](const FakeDeepLServer::Request &request) mutable {
            if (answered++ == 0)
                return FakeDeepLServer::standard(request);
            return FakeDeepLServer::failure(456, "Quota exceeded");
        });
        QByteArray source;
        // Thirty one-line cues, more than the first request holds, so the run must send a second
        // request that meets the error.
        for (int cue = 1; cue <= 30; ++cue) {
            source += QByteArray::number(cue) + "\r\n00:00:01,000 --> 00:00:02,000\r\nLine "
                + QByteArray::number(cue) + "\r\n\r\n";
        }
        const TranslatedFile result = translateFile(server, source, false);
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Error);
        QVERIFY2(result.outcome.message.contains(
                     QStringLiteral("the DeepL quota for this billing period is used up")),
            qPrintable(result.outcome.message));
        // The first request's lines stay translated; nothing after them is.
        const int firstBatch = int(server.requests().constFirst().texts.size());
        QVERIFY(firstBatch > 0 && firstBatch < 30);
        QCOMPARE(result.to.count(QStringLiteral("[DE] Line 1")), 1);
        int translated = 0;
        for (const QString &to : result.to)
            translated += to.startsWith(QStringLiteral("[DE] Line ")) ? 1 : 0;
        // Only the first request's lines start with the marker; the others are left untranslated.
        QCOMPARE(translated, firstBatch);
        QCOMPARE(server.requests().size(), 2); // a used-up quota is not asked again
    }
};

// A plain test main, without window support, as the run and save need no widgets.
LUMACUE_TEST_MAIN(TestDeepLWholePath)
#include "tst_deeplwholepath.moc"
