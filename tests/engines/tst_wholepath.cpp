// From a loaded subtitle file to the saved translation, through each engine.
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"
#include "support/testsupport.h"

#ifdef LUMACUE_HAVE_ARGOS_STANDIN
#include "argosstandin.h"
#endif

#include <QLocale>

namespace {

const QByteArray Source = "WEBVTT\r\n"
                          "\r\n"
                          "1\r\n"
                          "00:00:01.000 --> 00:00:02.000\r\n"
                          "Don't say \"no\"\r\n"
                          "\r\n"
                          "2\r\n"
                          "00:00:03.000 --> 00:00:04.000\r\n"
                          "Caf\xC3\xA9 \\ bar\r\n";

// Loads as Load does, runs, saves as Save does; returns the saved bytes.
QByteArray translateFile(Engine engine, const EngineSettings &settings, const QString &folder,
    RunOutcome *outcome, const QByteArray &source = Source, bool wholeCues = false, bool keepTags = false)
{
    writeBytes(folder + QStringLiteral("in.vtt"), source);
    LineListModel model;
    const Result<SubtitleReadResult> read
        = readSubtitleFile(folder + QStringLiteral("in.vtt"), legacyCodePageFor(QLocale::system()));
    if (!read)
        return "<not read>";
    model.setLines(read->lines);
    TranslationRun run;
    bool done = false;
    QObject::connect(&run, &TranslationRun::finished, &run, [&](const RunOutcome &o) {
        *outcome = o;
        done = true;
    });
    RunRequest request;
    request.model = &model;
    request.settings = settings;
    request.wholeCues = wholeCues;
    request.keepTags = keepTags;
    if (!run.start(engine, request).started())
        return "<not started>";
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        return "<no end>";
    if (!writeSubtitleFile(folder + QStringLiteral("out.vtt"), model.toTexts()).ok())
        return "<not saved>";
    return readBytes(folder + QStringLiteral("out.vtt"));
}

QByteArray expectedFor(const QByteArray &prefix)
{
    return "\xEF\xBB\xBF"
           "WEBVTT\r\n"
           "\r\n"
           "1\r\n"
           "00:00:01.000 --> 00:00:02.000\r\n"
        + prefix
        + "Don't say \"no\"\r\n"
          "\r\n"
          "2\r\n"
          "00:00:03.000 --> 00:00:04.000\r\n"
        + prefix + "Caf\xC3\xA9 \\ bar\r\n";
}

// A cue whose sentence runs over its line break, and a dialogue with tags.
const QByteArray CueSource = "1\r\n"
                             "00:00:01,000 --> 00:00:02,000\r\n"
                             "<i>I don't think that you</i>\r\n"
                             "<i>should go there alone.</i>\r\n"
                             "\r\n"
                             "2\r\n"
                             "00:00:03,000 --> 00:00:04,000\r\n"
                             "- Tom & <b>Jerry</b>\r\n"
                             "- {\\an8}Who?\r\n";

QByteArray cueFile(const QStringList &texts)
{
    return "\xEF\xBB\xBF"
           "1\r\n"
           "00:00:01,000 --> 00:00:02,000\r\n"
        + texts[0].toUtf8() + "\r\n" + texts[1].toUtf8()
        + "\r\n"
          "\r\n"
          "2\r\n"
          "00:00:03,000 --> 00:00:04,000\r\n"
        + texts[2].toUtf8() + "\r\n" + texts[3].toUtf8() + "\r\n";
}

void addCueRows(const QString &engine, const QString &p)
{
    QTest::newRow(qPrintable(engine + u": both off"_qs))
        << false << false
        << QStringList { p + u"<i>I don't think that you</i>"_qs, p + u"<i>should go there alone.</i>"_qs,
               p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
    // Without kept tags they are text like any other, split where their words go.
    QTest::newRow(qPrintable(engine + u": whole cues"_qs))
        << true << false
        << QStringList { p + u"<i>I don't think that"_qs, u"you</i> <i>should go there alone.</i>"_qs,
               p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
    QTest::newRow(qPrintable(engine + u": tags kept"_qs))
        << false << true
        << QStringList { u"<i>"_qs + p + u"I don't think that you</i>"_qs,
               u"<i>"_qs + p + u"should go there alone.</i>"_qs, u"- "_qs + p + u"Tom & <b>Jerry</b>"_qs,
               u"- {\\an8}"_qs + p + u"Who?"_qs };
    QTest::newRow(qPrintable(engine + u": both on"_qs))
        << true << true
        << QStringList { u"<i>"_qs + p + u"I don't think that</i>"_qs,
               u"<i>you should go there alone.</i>"_qs, u"- "_qs + p + u"Tom & <b>Jerry</b>"_qs,
               u"- {\\an8}"_qs + p + u"Who?"_qs };
}

// From English; each engine adds what it needs.
EngineSettings fromEnglishTo(const QString &toCode)
{
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = toCode;
    return settings;
}

// To Japanese through the stand-in Azure Translator.
EngineSettings azureSettings(const FakeAzureServer &server)
{
    EngineSettings settings = fromEnglishTo(QStringLiteral("ja"));
    settings.apiKey = QStringLiteral("key");
    settings.region = QStringLiteral("eastus");
    settings.endpoint = server.endpoint();
    return settings;
}

#ifdef LUMACUE_HAVE_ARGOS_STANDIN
// To German through the stand-in argostranslate.
EngineSettings argosSettings(const ArgosStandIn &standIn)
{
    EngineSettings settings = fromEnglishTo(QStringLiteral("de"));
    settings.pythonFolder = standIn.prefix();
    settings.dataFolder = standIn.dataFolder();
    return settings;
}
#endif

} // namespace

class TestWholePath : public QObject
{
    Q_OBJECT

private slots:
    void azure()
    {
        QTemporaryDir dir;
        FakeAzureServer server;
        const EngineSettings settings = azureSettings(server);
        RunOutcome outcome;
        const QByteArray saved = translateFile(Engine::Azure, settings, dir.path() + u'/', &outcome);
        QCOMPARE(outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(saved, expectedFor("[ja] "));
        // Both text lines in one request.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().texts.size(), 2);
    }

    void argos()
    {
#ifdef LUMACUE_HAVE_ARGOS_STANDIN
        ArgosStandIn standIn;
        if (!standIn.isValid())
            QSKIP(qPrintable(standIn.errorString()));
        const EngineSettings settings = argosSettings(standIn);
        QTemporaryDir dir;
        RunOutcome outcome;
        const QByteArray saved = translateFile(Engine::Argos, settings, dir.path() + u'/', &outcome);
        QCOMPARE(outcome.kind, RunOutcome::Kind::Completed);
        // Blank lines are skipped and so stay empty, as they were loaded.
        QCOMPARE(saved, expectedFor("[de] "));
        QCOMPARE(standIn.translateCalls().size(), 2);
#else
        QSKIP("Argos Translate is not part of this build");
#endif
    }

    void azureCues_data()
    {
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QStringList>("texts");
        addCueRows(u"azure"_qs, u"[ja] "_qs);
    }

    void azureCues()
    {
        QFETCH(bool, wholeCues);
        QFETCH(bool, keepTags);
        QFETCH(QStringList, texts);
        QTemporaryDir dir;
        FakeAzureServer server;
        const EngineSettings settings = azureSettings(server);
        RunOutcome outcome;
        const QByteArray saved = translateFile(
            Engine::Azure, settings, dir.path() + u'/', &outcome, CueSource, wholeCues, keepTags);
        QCOMPARE(outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(saved, cueFile(texts));
        QCOMPARE(server.requests().size(), 1);
        // Only a batch still holding tags goes as HTML.
        QCOMPARE(server.requests().constFirst().target.contains("textType=html"), keepTags);
        QCOMPARE(server.requests().constFirst().texts.size(), wholeCues ? 3 : 4);
    }

    void argosCues_data()
    {
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QStringList>("texts");
        addCueRows(u"argos"_qs, u"[de] "_qs);
    }

    void argosCues()
    {
#ifdef LUMACUE_HAVE_ARGOS_STANDIN
        QFETCH(bool, wholeCues);
        QFETCH(bool, keepTags);
        QFETCH(QStringList, texts);
        ArgosStandIn standIn;
        if (!standIn.isValid())
            QSKIP(qPrintable(standIn.errorString()));
        const EngineSettings settings = argosSettings(standIn);
        QTemporaryDir dir;
        RunOutcome outcome;
        const QByteArray saved = translateFile(
            Engine::Argos, settings, dir.path() + u'/', &outcome, CueSource, wholeCues, keepTags);
        QCOMPARE(outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(saved, cueFile(texts));
        QCOMPARE(standIn.translateCalls().size(), wholeCues ? 3 : 4);
#else
        QSKIP("Argos Translate is not part of this build");
#endif
    }
};

LUMACUE_TEST_MAIN(TestWholePath)
#include "tst_wholepath.moc"
