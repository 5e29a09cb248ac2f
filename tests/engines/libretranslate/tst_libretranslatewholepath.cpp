// From a loaded subtitle file to the saved translation through LibreTranslate,
// against a stand-in server on 127.0.0.1: the bytes saved, and what a server
// refusing halfway leaves.
#include "engines/libretranslate/libretranslatedescriptor.h"
#include "engines/libretranslate/libretranslateengine.h"
#include "engines/translationrun.h"
#include "fakelibretranslateserver.h"
#include "support/testsupport.h"
#include "wholepathrun.h"

namespace {

// Loads as Load does, runs, saves as Save does.
TranslatedFile translateFile(const FakeLibreTranslateServer &server, const QByteArray &source, bool keepTags,
    const QString &key = QString(), bool wholeCues = false)
{
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = QStringLiteral("es");
    settings.values.insert(LibreTranslateEngine::AddressSetting, server.address());
    // Inserted even when empty, so an empty key is a stored value rather than a missing one.
    settings.values.insert(LibreTranslateEngine::KeySetting, key);
    // The leading :: is needed because this function's own name hides the wider translateFile
    // within the anonymous namespace; unqualified, the call would resolve to itself.
    return ::translateFile(libreTranslateEngineDescriptor(), settings, source, keepTags, wholeCues);
}

} // namespace

class TestLibreTranslateWholePath : public QObject
{
    Q_OBJECT

private slots:
    void savedBytes_data()
    {
        // Each row gives keepTags and the exact bytes Save must write: a UTF-8 byte order mark,
        // CRLF line ends and a blank line between cues.
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QByteArray>("expected");
        // With tags sent as text the prefix lands before the whole line, markup included; with
        // tags kept it goes inside the opening tag or after the "- " dash, as the next row shows.
        QTest::newRow("tags as text") << false
                                      << QByteArray("\xEF\xBB\xBF"
                                                    "1\r\n"
                                                    "00:00:01,000 --> 00:00:02,000\r\n"
                                                    "[es] <i>Don't say \"no\"</i>\r\n"
                                                    "\r\n"
                                                    "2\r\n"
                                                    "00:00:03,000 --> 00:00:04,000\r\n"
                                                    "[es] - Tom & <b>Jerry</b>\r\n"
                                                    "[es] Caf\xC3\xA9 \\ bar\r\n");
        QTest::newRow("tags kept") << true
                                   << QByteArray("\xEF\xBB\xBF"
                                                 "1\r\n"
                                                 "00:00:01,000 --> 00:00:02,000\r\n"
                                                 "<i>[es] Don't say \"no\"</i>\r\n"
                                                 "\r\n"
                                                 "2\r\n"
                                                 "00:00:03,000 --> 00:00:04,000\r\n"
                                                 "- [es] Tom & <b>Jerry</b>\r\n"
                                                 "[es] Caf\xC3\xA9 \\ bar\r\n");
    }
    void savedBytes()
    {
        QFETCH(bool, keepTags);
        QFETCH(QByteArray, expected);
        FakeLibreTranslateServer server;
        const TranslatedFile result
            = translateFile(server, TaggedSource, keepTags, QStringLiteral("the-key"));
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(result.saved, expected);
        // Every request must carry the key as api_key, and ask for html only when tags are kept
        // and at least one text in that same request holds a '<'; a request of plain lines stays
        // "text" even with keepTags on.
        for (const FakeLibreTranslateServer::Request &request : server.requests()) {
            QCOMPARE(request.json.value(QStringLiteral("api_key")).toString(), QStringLiteral("the-key"));
            const bool tagged = std::any_of(request.texts.cbegin(), request.texts.cend(),
                [](const QString &text) { return text.contains(u'<'); });
            QCOMPARE(request.json.value(QStringLiteral("format")).toString(),
                keepTags && tagged ? QStringLiteral("html") : QStringLiteral("text"));
        }
    }

    // Whole cues and kept tags are the run's work; the engine must carry
    // what the run sends and give back what it needs to put the cue together.
    void cues_data()
    {
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QStringList>("texts");
        const QString p = QStringLiteral("[es] ");
        QTest::newRow("both off") << false << false
                                  << QStringList { p + u"<i>I don't think that you</i>"_qs,
                                         p + u"<i>should go there alone.</i>"_qs,
                                         p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
        // With whole cues the two lines of the first cue go as one text, so only the first line
        // gets the prefix and the split point moves: "you</i>" now starts the second line.
        QTest::newRow("whole cues") << true << false
                                    << QStringList { p + u"<i>I don't think that"_qs,
                                           u"you</i> <i>should go there alone.</i>"_qs,
                                           p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
        QTest::newRow("tags kept") << false << true
                                   << QStringList { u"<i>"_qs + p + u"I don't think that you</i>"_qs,
                                          u"<i>"_qs + p + u"should go there alone.</i>"_qs,
                                          u"- "_qs + p + u"Tom & <b>Jerry</b>"_qs,
                                          u"- {\\an8}"_qs + p + u"Who?"_qs };
        // Both on: the first cue is sent once, its tags kept apart, and the run rebuilds tags per
        // line, so each line of the cue is wrapped in its own <i> pair.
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
        FakeLibreTranslateServer server;
        const TranslatedFile result = translateFile(server, CueSource, keepTags, QString(), wholeCues);
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(result.saved, cueFile(texts));
        // Counts texts across all requests: four lines, or three when the two-line cue travels as
        // a single text.
        qsizetype sent = 0;
        for (const FakeLibreTranslateServer::Request &request : server.requests())
            sent += request.texts.size();
        QCOMPARE(sent, wholeCues ? 3 : 4);
    }

    void refusalHalfwayKeepsWhatIsTranslated()
    {
        FakeLibreTranslateServer server;
        // The init-capture counter lives in the handler copy and is changed through mutable: the
        // first request gets the standard translation, every later one a 403.
        server.setHandler([answered = 0](const FakeLibreTranslateServer::Request &request) mutable {
            if (answered++ == 0)
                return FakeLibreTranslateServer::standard(request);
            return FakeLibreTranslateServer::failure(403, "Too many requests for today");
        });
        QByteArray source;
        // Thirty one-line cues are enough that the run must split them over more than one request.
        for (int cue = 1; cue <= 30; ++cue) {
            source += QByteArray::number(cue) + "\r\n00:00:01,000 --> 00:00:02,000\r\nLine "
                + QByteArray::number(cue) + "\r\n\r\n";
        }
        const TranslatedFile result = translateFile(server, source, false);
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Error);
        QVERIFY2(result.outcome.message.contains(QStringLiteral("Too many requests for today")),
            qPrintable(result.outcome.message));
        // The first batch must be neither empty nor all 30 cues; otherwise the refusal could not
        // fall halfway through the run.
        const int firstBatch = int(server.requests().constFirst().texts.size());
        QVERIFY(firstBatch > 0 && firstBatch < 30);
        int translated = 0;
        for (const QString &to : result.to)
            translated += to.startsWith(QStringLiteral("[es] Line ")) ? 1 : 0;
        QCOMPARE(translated, firstBatch);
    }
};

LUMACUE_TEST_MAIN(TestLibreTranslateWholePath)
#include "tst_libretranslatewholepath.moc"
