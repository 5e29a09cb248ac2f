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
QByteArray translateFile(
    Engine engine, const EngineSettings &settings, const QString &folder, RunOutcome *outcome)
{
    writeBytes(folder + QStringLiteral("in.vtt"), Source);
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

} // namespace

class TestWholePath : public QObject
{
    Q_OBJECT

private slots:
    void azure()
    {
        QTemporaryDir dir;
        FakeAzureServer server;
        EngineSettings settings;
        settings.fromCode = QStringLiteral("en");
        settings.toCode = QStringLiteral("ja");
        settings.apiKey = QStringLiteral("key");
        settings.region = QStringLiteral("eastus");
        settings.endpoint = server.endpoint();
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
        EngineSettings settings;
        settings.fromCode = QStringLiteral("en");
        settings.toCode = QStringLiteral("de");
        settings.pythonFolder = standIn.prefix();
        settings.dataFolder = standIn.dataFolder();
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
};

LUMACUE_TEST_MAIN(TestWholePath)
#include "tst_wholepath.moc"
