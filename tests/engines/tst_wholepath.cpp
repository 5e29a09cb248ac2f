// From a loaded subtitle file to the saved translation, through each engine.
#include "engines/engineregistry.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "fakedeeplserver.h"
#include "fakegoogleserver.h"
#include "fakelibretranslateserver.h"
#include "fakellmserver.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"
#include "support/testsupport.h"
#include "wholepathrun.h"

#include "argosstandin.h"

#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <functional>
#include <memory>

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
QByteArray translateFile(const EngineDescriptor &engine, const EngineSettings &settings, const QString &folder,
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

void addCueRows(const QString &engine, const QString &p)
{
    QTest::newRow(qPrintable(engine + u": both off"_qs))
        << engine << false << false
        << QStringList { p + u"<i>I don't think that you</i>"_qs, p + u"<i>should go there alone.</i>"_qs,
               p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
    // Without kept tags they are text like any other, split where their words go.
    QTest::newRow(qPrintable(engine + u": whole cues"_qs))
        << engine << true << false
        << QStringList { p + u"<i>I don't think that"_qs, u"you</i> <i>should go there alone.</i>"_qs,
               p + u"- Tom & <b>Jerry</b>"_qs, p + u"- {\\an8}Who?"_qs };
    QTest::newRow(qPrintable(engine + u": tags kept"_qs))
        << engine << false << true
        << QStringList { u"<i>"_qs + p + u"I don't think that you</i>"_qs,
               u"<i>"_qs + p + u"should go there alone.</i>"_qs, u"- "_qs + p + u"Tom & <b>Jerry</b>"_qs,
               u"- {\\an8}"_qs + p + u"Who?"_qs };
    QTest::newRow(qPrintable(engine + u": both on"_qs))
        << engine << true << true
        << QStringList { u"<i>"_qs + p + u"I don't think that</i>"_qs,
               u"<i>you should go there alone.</i>"_qs, u"- "_qs + p + u"Tom & <b>Jerry</b>"_qs,
               u"- {\\an8}"_qs + p + u"Who?"_qs };
}

// What a test needs of an engine to translate without the outside world:
// its service or program stood in for, the settings that reach it, and what
// it was sent.
class EngineStandIn
{
public:
    virtual ~EngineStandIn() = default;
    // Why the stand-in cannot run here; empty when it can.
    virtual QString problem() const { return {}; }
    virtual EngineSettings settings() const = 0;
    // What the stand-in puts before each translation ("[ja] ").
    virtual QString prefix() const = 0;
    // The texts it was asked to translate, in order.
    virtual QStringList sentTexts() const = 0;
    // How many requests carried them; each line alone for an engine
    // without batches.
    virtual qsizetype requestCount() const = 0;
    // Whether a request went as HTML (tags inside kept lines); nothing for
    // an engine that has no such form.
    virtual std::optional<bool> sentAsMarkup() const { return std::nullopt; }
    // The service answers each request with translate's texts for the texts
    // it was sent, in the form the service writes them (a JSON string, an
    // HTML answer's entities as given); false for an engine without a
    // service to script.
    using Translator = std::function<QStringList(const QStringList &texts)>;
    virtual bool answerWith(Translator translate)
    {
        Q_UNUSED(translate);
        return false;
    }
};

// From English; each engine adds what it needs.
EngineSettings fromEnglishTo(const QString &toCode)
{
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = toCode;
    return settings;
}

// To Japanese through the stand-in Azure Translator.
class AzureStandIn : public EngineStandIn
{
public:
    EngineSettings settings() const override
    {
        EngineSettings settings = fromEnglishTo(QStringLiteral("ja"));
        settings.values.insert(QStringLiteral("KeyAzure"), QStringLiteral("key"));
        settings.values.insert(QStringLiteral("Region"), QStringLiteral("eastus"));
        settings.values.insert(QStringLiteral("AzureEndpoint"), m_server.endpoint());
        return settings;
    }
    QString prefix() const override { return QStringLiteral("[ja] "); }
    QStringList sentTexts() const override
    {
        QStringList texts;
        for (const FakeAzureServer::Request &request : m_server.requests())
            texts += request.texts;
        return texts;
    }
    qsizetype requestCount() const override { return m_server.requests().size(); }
    std::optional<bool> sentAsMarkup() const override
    {
        return m_server.requests().constFirst().target.contains("textType=html");
    }
    bool answerWith(Translator translate) override
    {
        m_server.setHandler([translate](const FakeAzureServer::Request &request) {
            return FakeAzureServer::translatedAll(translate(request.texts));
        });
        return true;
    }

private:
    FakeAzureServer m_server;
};

// To German through the stand-in argostranslate package.
class ArgosTranslateStandIn : public EngineStandIn
{
public:
    QString problem() const override { return m_standIn.isValid() ? QString() : m_standIn.errorString(); }
    EngineSettings settings() const override
    {
        EngineSettings settings = fromEnglishTo(QStringLiteral("de"));
        settings.values.insert(QStringLiteral("PythonDirectory"), m_standIn.prefix());
        settings.dataFolder = m_standIn.dataFolder();
        return settings;
    }
    QString prefix() const override { return QStringLiteral("[de] "); }
    QStringList sentTexts() const override
    {
        QStringList texts;
        for (const QJsonObject &call : m_standIn.translateCalls())
            texts.append(call.value(QStringLiteral("text")).toString());
        return texts;
    }
    qsizetype requestCount() const override { return m_standIn.translateCalls().size(); }

private:
    ArgosStandIn m_standIn;
};

// To Spanish through the stand-in OpenAI-compatible chat server.
class LlmStandIn : public EngineStandIn
{
public:
    EngineSettings settings() const override
    {
        EngineSettings settings = fromEnglishTo(QStringLiteral("es"));
        settings.values.insert(QStringLiteral("LlmAddress"), m_server.baseAddress());
        settings.values.insert(QStringLiteral("LlmModel"), QStringLiteral("llama3.1:8b"));
        return settings;
    }
    QString prefix() const override { return QStringLiteral("[es] "); }
    QStringList sentTexts() const override
    {
        QStringList texts;
        for (const FakeLlmServer::Request &request : m_server.requests())
            texts += request.texts;
        return texts;
    }
    qsizetype requestCount() const override { return m_server.requests().size(); }
    bool answerWith(Translator translate) override
    {
        m_server.setHandler([translate](const FakeLlmServer::Request &request) {
            const QStringList texts = translate(request.texts);
            QList<std::pair<QString, QString>> members;
            for (qsizetype i = 0; i < request.ids.size(); ++i)
                members.append({ request.ids[i], texts.value(i) });
            return FakeLlmServer::chat(FakeLlmServer::jsonObject(members), request);
        });
        return true;
    }

private:
    FakeLlmServer m_server;
};

// To German through the stand-in DeepL API.
class DeepLStandIn : public EngineStandIn
{
public:
    EngineSettings settings() const override
    {
        EngineSettings settings = fromEnglishTo(QStringLiteral("DE"));
        settings.values.insert(QStringLiteral("KeyDeepL"), QStringLiteral("key:fx"));
        settings.values.insert(QStringLiteral("DeepLEndpoint"), m_server.endpoint());
        return settings;
    }
    QString prefix() const override { return QStringLiteral("[DE] "); }
    QStringList sentTexts() const override
    {
        QStringList texts;
        for (const FakeDeepLServer::Request &request : m_server.requestsTo("/v2/translate"))
            texts += request.texts;
        return texts;
    }
    qsizetype requestCount() const override { return m_server.requestsTo("/v2/translate").size(); }
    std::optional<bool> sentAsMarkup() const override
    {
        return m_server.requestsTo("/v2/translate").constFirst().json.contains(QStringLiteral("tag_handling"));
    }
    bool answerWith(Translator translate) override
    {
        m_server.setHandler([translate](const FakeDeepLServer::Request &request) {
            if (!request.target.startsWith("/v2/translate"))
                return FakeDeepLServer::standard(request);
            return FakeDeepLServer::translated(translate(request.texts));
        });
        return true;
    }

private:
    FakeDeepLServer m_server;
};

// To German through the stand-in LibreTranslate server.
class LibreTranslateStandIn : public EngineStandIn
{
public:
    EngineSettings settings() const override
    {
        EngineSettings settings = fromEnglishTo(QStringLiteral("de"));
        settings.values.insert(QStringLiteral("LibreTranslateAddress"), m_server.address());
        return settings;
    }
    QString prefix() const override { return QStringLiteral("[de] "); }
    QStringList sentTexts() const override
    {
        QStringList texts;
        for (const FakeLibreTranslateServer::Request &request : m_server.requests())
            texts += request.texts;
        return texts;
    }
    qsizetype requestCount() const override { return m_server.requests().size(); }
    std::optional<bool> sentAsMarkup() const override
    {
        return m_server.requests().constFirst().json.value(QStringLiteral("format")).toString() == u"html";
    }
    bool answerWith(Translator translate) override
    {
        m_server.setHandler([translate](const FakeLibreTranslateServer::Request &request) {
            if (request.target != "/translate")
                return FakeLibreTranslateServer::standard(request);
            return FakeLibreTranslateServer::translated(translate(request.texts));
        });
        return true;
    }

private:
    FakeLibreTranslateServer m_server;
};

// The stand-in of each engine. Apertium runs the real program, whose
// answers are words, not a marked echo: its own tests cover this path.
class GoogleStandIn : public EngineStandIn
{
public:
    EngineSettings settings() const override
    {
        EngineSettings settings = fromEnglishTo(QStringLiteral("de"));
        settings.values.insert(QStringLiteral("KeyGoogle"), QStringLiteral("AIza-key"));
        settings.values.insert(QStringLiteral("GoogleEndpoint"), m_server.endpoint());
        return settings;
    }
    QString prefix() const override { return QStringLiteral("[de] "); }
    QStringList sentTexts() const override
    {
        QStringList texts;
        for (const FakeGoogleServer::Request &request : m_server.requestsTo(FakeGoogleServer::TranslatePath))
            texts += request.texts;
        return texts;
    }
    qsizetype requestCount() const override
    {
        return m_server.requestsTo(FakeGoogleServer::TranslatePath).size();
    }
    std::optional<bool> sentAsMarkup() const override
    {
        const QJsonObject sent = m_server.requestsTo(FakeGoogleServer::TranslatePath).constFirst().json;
        return sent.value(QStringLiteral("format")) == QStringLiteral("html");
    }
    bool answerWith(Translator translate) override
    {
        m_server.setHandler([translate](const FakeGoogleServer::Request &request) {
            if (request.path != FakeGoogleServer::TranslatePath)
                return FakeGoogleServer::standard(request);
            return FakeGoogleServer::translated(translate(request.texts));
        });
        return true;
    }

private:
    FakeGoogleServer m_server;
};

std::unique_ptr<EngineStandIn> standInFor(QStringView engineId)
{
    if (engineId == u"azure")
        return std::make_unique<AzureStandIn>();
    if (engineId == u"argos")
        return std::make_unique<ArgosTranslateStandIn>();
    if (engineId == u"llm")
        return std::make_unique<LlmStandIn>();
    if (engineId == u"deepl")
        return std::make_unique<DeepLStandIn>();
    if (engineId == u"libretranslate")
        return std::make_unique<LibreTranslateStandIn>();
    if (engineId == u"google")
        return std::make_unique<GoogleStandIn>();
    return nullptr;
}
const QSet<QString> EnginesWithoutStandIn { QStringLiteral("apertium") };

// Three cues; the second holds a tag inside its text, so with tags kept its
// batch goes as HTML to a service that reads markup.
const QByteArray HostileSource = "1\r\n"
                                 "00:00:01,000 --> 00:00:02,000\r\n"
                                 "Good morning.\r\n"
                                 "\r\n"
                                 "2\r\n"
                                 "00:00:03,000 --> 00:00:04,000\r\n"
                                 "Say <b>this</b> now.\r\n"
                                 "\r\n"
                                 "3\r\n"
                                 "00:00:05,000 --> 00:00:06,000\r\n"
                                 "Good night.\r\n";
constexpr int HostileRows[] = { 2, 6, 10 }; // the rows of the three texts

} // namespace

class TestWholePath : public QObject
{
    Q_OBJECT

private slots:
    void everyEngineHasAStandIn()
    {
        // A new engine comes with its stand-in here, or the rows below
        // would leave it out without a word.
        for (const EngineDescriptor *engine : registeredEngines()) {
            if (!EnginesWithoutStandIn.contains(engine->id))
                QVERIFY2(standInFor(engine->id), qPrintable(engine->id));
        }
    }

    void wholeFile_data()
    {
        QTest::addColumn<QString>("engine");
        for (const EngineDescriptor *engine : registeredEngines()) {
            if (!EnginesWithoutStandIn.contains(engine->id))
                QTest::newRow(qPrintable(engine->id)) << engine->id;
        }
    }

    void wholeFile()
    {
        QFETCH(QString, engine);
        const std::unique_ptr<EngineStandIn> standIn = standInFor(engine);
        QVERIFY2(standIn->problem().isEmpty(), qPrintable(standIn->problem()));
        QTemporaryDir dir;
        RunOutcome outcome;
        const QByteArray saved
            = translateFile(*engineById(engine), standIn->settings(), dir.path() + u'/', &outcome);
        QCOMPARE(outcome.kind, RunOutcome::Kind::Completed);
        // Blank lines are not sent and so stay empty, as they were loaded.
        QCOMPARE(saved, expectedFor(standIn->prefix().toUtf8()));
        QCOMPARE(standIn->sentTexts().size(), 2);
    }

    void cues_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QStringList>("texts");
        for (const EngineDescriptor *engine : registeredEngines()) {
            if (const std::unique_ptr<EngineStandIn> standIn = standInFor(engine->id))
                addCueRows(engine->id, standIn->prefix());
        }
    }

    void cues()
    {
        QFETCH(QString, engine);
        QFETCH(bool, wholeCues);
        QFETCH(bool, keepTags);
        QFETCH(QStringList, texts);
        const std::unique_ptr<EngineStandIn> standIn = standInFor(engine);
        QVERIFY2(standIn->problem().isEmpty(), qPrintable(standIn->problem()));
        QTemporaryDir dir;
        RunOutcome outcome;
        const QByteArray saved = translateFile(
            *engineById(engine), standIn->settings(), dir.path() + u'/', &outcome, CueSource, wholeCues, keepTags);
        QCOMPARE(outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(saved, cueFile(texts));
        QCOMPARE(standIn->sentTexts().size(), wholeCues ? 3 : 4);
        // Only a batch still holding tags goes as HTML.
        if (const std::optional<bool> markup = standIn->sentAsMarkup())
            QCOMPARE(*markup, keepTags);
    }

    // The second cue's answer is hostile: what a service writes escaped
    // (an HTML entity, a JSON escape) is what the engine decodes first.
    void hostileAnswers_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("markupAnswer"); // as a service that reads HTML writes it
        QTest::addColumn<QString>("plainAnswer"); // as a chat model writes it in its JSON
        // The second text's To (the tag its answer lost is put back); empty: the run fails there.
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("reason"); // part of the failure box

        struct Case
        {
            const char *name;
            QString markup;
            QString plain;
            QString saved;
            QString reason;
        };
        const QList<Case> cases {
            { "escaped CR LF", u"first&#13;&#10;second"_qs, u"first\r\nsecond"_qs, u"<b>first second</b>"_qs, {} },
            { "NEL, LS, PS, VT, FF", u"a&#x85;b&#x2028;c&#x2029;d&#11;e&#12;f"_qs,
                u"a\u0085b\u2028c\u2029d\u000Be\u000Cf"_qs, u"<b>a b c d e f</b>"_qs, {} },
            { "controls", u"a&#27;[31mb&#7;c&#127;d&#x9B;e"_qs, u"a\u001B[31mb\u0007c\u007Fd\u009Be"_qs,
                u"<b>a[31mbcde</b>"_qs, {} },
            { "a timing line", u"00:00:09,000 --&gt; 00:00:10,000"_qs, u"00:00:09,000 --> 00:00:10,000"_qs, {},
                u"timing line"_qs },
            { "a timing line after a break", u"Yes&#10;00:00:09,000 --&gt; 00:00:10,000"_qs,
                u"Yes\n00:00:09,000 --> 00:00:10,000"_qs, {}, u"timing line"_qs },
            { "a WebVTT header", u"WEBVTT"_qs, u"WEBVTT"_qs, {}, u"WebVTT header"_qs },
            { "only invisible characters", u"&#x200B;&#xFEFF; "_qs, u"\u200B\uFEFF "_qs, {}, u"empty"_qs },
        };
        for (const QString &engine :
            { u"deepl"_qs, u"libretranslate"_qs, u"google"_qs, u"azure"_qs, u"llm"_qs }) {
            for (const Case &c : cases) {
                QTest::newRow(qPrintable(engine + u": "_qs + QLatin1String(c.name)))
                    << engine << c.markup << c.plain << c.saved << c.reason;
            }
        }
    }

    void hostileAnswers()
    {
        QFETCH(QString, engine);
        QFETCH(QString, markupAnswer);
        QFETCH(QString, plainAnswer);
        QFETCH(QString, saved);
        QFETCH(QString, reason);
        const std::unique_ptr<EngineStandIn> standIn = standInFor(engine);
        const QString prefix = standIn->prefix();
        const bool markup = engine != u"llm";
        QVERIFY(standIn->answerWith([&](const QStringList &texts) {
            QStringList answers;
            for (const QString &text : texts)
                answers.append(text.contains(u"this"_qs) ? (markup ? markupAnswer : plainAnswer) : prefix + text);
            return answers;
        }));
        const TranslatedFile file
            = translateFile(*engineById(engine), standIn->settings(), HostileSource, /*keepTags=*/true);
        QCOMPARE(file.to.size(), 11);
        // The first row is saved whatever follows, and no answer ever
        // lands on another row.
        QCOMPARE(file.to[HostileRows[0]], prefix + u"Good morning."_qs);
        if (reason.isEmpty()) {
            QCOMPARE(file.outcome.kind, RunOutcome::Kind::Completed);
            QCOMPARE(file.to[HostileRows[1]], saved);
            QCOMPARE(file.to[HostileRows[2]], prefix + u"Good night."_qs);
            QVERIFY(!file.saved.contains("\x1B"));
        } else {
            QCOMPARE(file.outcome.kind, RunOutcome::Kind::Failed);
            QCOMPARE(file.outcome.row, HostileRows[1]);
            QVERIFY2(file.outcome.message.contains(reason), qPrintable(file.outcome.message));
            QCOMPARE(file.to[HostileRows[1]], QString());
            QCOMPARE(file.to[HostileRows[2]], QString());
        }
        if (markup)
            QCOMPARE(standIn->sentAsMarkup(), std::optional<bool>(true));
    }
};

LUMACUE_TEST_MAIN(TestWholePath)
#include "tst_wholepath.moc"
