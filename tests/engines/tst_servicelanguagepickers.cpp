// An engine tab's From and To pickers filled from what the service says it
// has, through the real DeepL and LibreTranslate panels asking stand-in
// servers on 127.0.0.1, and a finished run asking DeepL's usage again.
#include "app/pages/enginepage.h"
#include "app/pages/linedocument.h"
#include "app/panels/deeplsettingspanel.h"
#include "app/panels/enginepanels.h"
#include "app/panels/libretranslatesettingspanel.h"
#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "engines/deepl/deepldescriptor.h"
#include "engines/deepl/deeplengine.h"
#include "engines/libretranslate/libretranslatedescriptor.h"
#include "engines/libretranslate/libretranslateengine.h"
#include "fakedeeplserver.h"
#include "fakelibretranslateserver.h"
#include "support/windowtestsupport.h"

#include <QComboBox>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

QStringList itemsOf(const QComboBox *picker)
{
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items.append(picker->itemText(i));
    return items;
}

// A tab of the engine on a data folder whose settings.ini holds the values
// (no keychain answers), its panel started up and its pickers restored as
// the window does.
struct PageFixture
{
    QTemporaryDir folder;
    std::unique_ptr<EnginePage> page;

    PageFixture(const EngineDescriptor &engine, const QList<std::pair<QString, QString>> &stored,
        const std::function<void(EngineSettingsPanel *)> &beforeStartUp = {})
    {
        setAppInfo(programAppInfo(folder.path() + u'/'));
        Settings settings(appInfo().dataFolder);
        for (const auto &[key, value] : stored)
            QVERIFY(settings.setValue(key, value).ok());
        page = std::make_unique<EnginePage>(engine, enginePanelEntry(engine));
        if (beforeStartUp)
            beforeStartUp(page->settingsPanel());
        StartupPaths paths;
        paths.secretBackend = [] { return std::make_unique<NoKeychain>(); };
        page->settingsPanel()->startUp(paths, settings);
        page->restorePickers(settings);
    }

    // The user picks an entry, as a click in the open list does.
    void pick(QComboBox *picker, const QString &entry) const
    {
        const int index = picker->findText(entry);
        QVERIFY2(index >= 0, qPrintable(entry));
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
};

std::unique_ptr<PageFixture> deeplPage(FakeDeepLServer &server, const QString &from, const QString &to)
{
    const EngineDescriptor &engine = deeplEngineDescriptor();
    return std::make_unique<PageFixture>(engine,
        QList<std::pair<QString, QString>> { { DeepLEngine::KeySetting, QStringLiteral("key:fx") },
            { engine.languages.fromKey, from }, { engine.languages.toKey, to } },
        [&server](EngineSettingsPanel *panel) {
            qobject_cast<DeepLSettingsPanel *>(panel)->setEndpoint(server.endpoint());
        });
}

std::unique_ptr<PageFixture> libreTranslatePage(
    const FakeLibreTranslateServer &server, const QString &from, const QString &to)
{
    const EngineDescriptor &engine = libreTranslateEngineDescriptor();
    return std::make_unique<PageFixture>(engine,
        QList<std::pair<QString, QString>> { { LibreTranslateEngine::AddressSetting, server.address() },
            { engine.languages.fromKey, from }, { engine.languages.toKey, to } });
}

} // namespace

class TestServiceLanguagePickers : public QObject
{
    Q_OBJECT

private slots:
    // First: DeepL's languages are kept for the session once they came.
    void deeplPickersTakeTheServiceList()
    {
        FakeDeepLServer server;
        server.setHandler([](const FakeDeepLServer::Request &request) {
            // A service naming languages otherwise than the built-in table.
            if (request.target == "/v2/languages?type=source")
                return FakeDeepLServer::Response {
                    200,
                    "[{\"language\":\"DE\",\"name\":\"Deutsch\"},{\"language\":\"EN\",\"name\":\"English\"}]"
                };
            if (request.target == "/v2/languages?type=target")
                return FakeDeepLServer::Response { 200,
                    "[{\"language\":\"DE\",\"name\":\"Deutsch\",\"supports_formality\":true},"
                    "{\"language\":\"EN-GB\",\"name\":\"English (UK)\"},"
                    "{\"language\":\"PT-BR\",\"name\":\"Portuguese (Brazilian)\"}]" };
            return FakeDeepLServer::standard(request);
        });
        const auto fixture
            = deeplPage(server, QStringLiteral("Japanese [JA]"), QStringLiteral("English (British) [EN-GB]"));
        EnginePage &page = *fixture->page;
        QCOMPARE(page.fromPicker()->currentText(), QStringLiteral("Japanese [JA]"));
        QCOMPARE(page.toPicker()->currentText(), QStringLiteral("English (British) [EN-GB]"));
        QSignalSpy edited(&page, &EnginePage::settingEdited);

        const QStringList service { QStringLiteral("Detect [auto]"), QStringLiteral("Deutsch [DE]"),
            QStringLiteral("English [EN]"), QStringLiteral("English (UK) [EN-GB]"),
            QStringLiteral("Portuguese (Brazilian) [PT-BR]") };
        QTRY_COMPARE(itemsOf(page.fromPicker()), service);
        QCOMPARE(itemsOf(page.toPicker()), service);
        // A language the service lacks gives way to the default; one it
        // names otherwise stays chosen by its code.
        QCOMPARE(page.fromPicker()->currentText(), QStringLiteral("English [EN]"));
        QCOMPARE(page.toPicker()->currentText(), QStringLiteral("English (UK) [EN-GB]"));
        QCOMPARE(page.codes(), std::make_pair(QStringLiteral("EN"), QStringLiteral("EN-GB")));
        // The program's refill is no choice of the user's: nothing is stored.
        QVERIFY(edited.isEmpty());

        // Swapping still exchanges the two choices.
        page.findChild<QPushButton *>(QStringLiteral("deeplSwapButton"))->click();
        QCOMPARE(page.codes(), std::make_pair(QStringLiteral("EN-GB"), QStringLiteral("EN")));
    }

    void deeplUsageIsAskedAgainAfterARun()
    {
        FakeDeepLServer server;
        const auto fixture = deeplPage(server, QStringLiteral("English [EN]"), QStringLiteral("German [DE]"));
        auto *panel = qobject_cast<DeepLSettingsPanel *>(fixture->page->settingsPanel());
        const QLocale locale;
        const auto usageLine = [&locale](qint64 used, qint64 limit) {
            return QStringLiteral("Characters used this period: %1 of %2")
                .arg(locale.toString(used), locale.toString(limit));
        };
        QTRY_COMPARE(panel->usageText(), usageLine(123456, 500000));
        server.setHandler([](const FakeDeepLServer::Request &request) {
            if (request.target == "/v2/usage")
                return FakeDeepLServer::Response { 200,
                    "{\"character_count\":130000,\"character_limit\":500000}" };
            return FakeDeepLServer::standard(request);
        });
        // The window brackets a run with these.
        fixture->page->document()->beginRun();
        QCOMPARE(server.requestsTo("/v2/usage").size(), 1);
        fixture->page->document()->endRun();
        QTRY_COMPARE(panel->usageText(), usageLine(130000, 500000));
        QCOMPARE(server.requestsTo("/v2/usage").size(), 2);
    }

    void libreTranslateToListsTheTargetsOfFrom()
    {
        FakeLibreTranslateServer server;
        const auto fixture
            = libreTranslatePage(server, QStringLiteral("English [en]"), QStringLiteral("Spanish [es]"));
        EnginePage &page = *fixture->page;
        const QString toKey = page.engine().languages.toKey;
        QTRY_COMPARE(itemsOf(page.fromPicker()),
            (QStringList { QStringLiteral("Detect [auto]"), QStringLiteral("English [en]"),
                QStringLiteral("French [fr]"), QStringLiteral("German [de]"),
                QStringLiteral("Spanish [es]") }));
        QCOMPARE(itemsOf(page.toPicker()),
            (QStringList { QStringLiteral("French [fr]"), QStringLiteral("German [de]"),
                QStringLiteral("Spanish [es]") }));
        QCOMPARE(page.codes(), std::make_pair(QStringLiteral("en"), QStringLiteral("es")));

        // German goes to English only: To follows, and the To it lost is
        // stored anew, so the next start restores what is shown.
        QSignalSpy edited(&page, &EnginePage::settingEdited);
        fixture->pick(page.fromPicker(), QStringLiteral("German [de]"));
        QCOMPARE(itemsOf(page.toPicker()), QStringList { QStringLiteral("English [en]") });
        QCOMPARE(page.codes(), std::make_pair(QStringLiteral("de"), QStringLiteral("en")));
        QVERIFY(edited.contains(QVariantList { toKey, QStringLiteral("English [en]") }));
        QCOMPARE(page.model()->caption(LineListModel::ToColumn), QStringLiteral("English [en]"));

        // Swapped: From English offers German among its targets.
        page.findChild<QPushButton *>(QStringLiteral("libretranslateSwapButton"))->click();
        QCOMPARE(page.codes(), std::make_pair(QStringLiteral("en"), QStringLiteral("de")));
        QCOMPARE(itemsOf(page.toPicker()),
            (QStringList { QStringLiteral("French [fr]"), QStringLiteral("German [de]"),
                QStringLiteral("Spanish [es]") }));

        // Detect: every language some source goes to.
        fixture->pick(page.fromPicker(), QStringLiteral("Detect [auto]"));
        QCOMPARE(itemsOf(page.toPicker()),
            (QStringList { QStringLiteral("English [en]"), QStringLiteral("French [fr]"),
                QStringLiteral("German [de]"), QStringLiteral("Spanish [es]") }));
        QCOMPARE(page.toPicker()->currentText(), QStringLiteral("German [de]"));
    }

    void libreTranslateStoredTargetAfterTheServerAnswered_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // In the built-in table, not on the server: To falls back to its default.
        QTest::newRow("server lacks it") << QStringLiteral("Italian [it]") << QStringLiteral("German [de]");
        // Only on the server: chosen once the server's list came.
        QTest::newRow("server alone has it")
            << QStringLiteral("Testish [xx]") << QStringLiteral("Testish [xx]");
    }

    void libreTranslateStoredTargetAfterTheServerAnswered()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        FakeLibreTranslateServer server;
        server.setHandler([](const FakeLibreTranslateServer::Request &request) {
            if (request.target == "/languages")
                return FakeLibreTranslateServer::Response { 200,
                    "[{\"code\":\"en\",\"name\":\"English\",\"targets\":[\"de\",\"xx\"]},"
                    "{\"code\":\"de\",\"name\":\"German\",\"targets\":[\"en\"]},"
                    "{\"code\":\"xx\",\"name\":\"Testish\",\"targets\":[\"en\"]}]" };
            return FakeLibreTranslateServer::standard(request);
        });
        const auto fixture = libreTranslatePage(server, QStringLiteral("English [en]"), stored);
        EnginePage &page = *fixture->page;
        QSignalSpy edited(&page, &EnginePage::settingEdited);
        QTRY_COMPARE(itemsOf(page.toPicker()),
            (QStringList { QStringLiteral("German [de]"), QStringLiteral("Testish [xx]") }));
        QCOMPARE(page.toPicker()->currentText(), shown);
        // The program's refill stores nothing: the next start tries again.
        QVERIFY(edited.isEmpty());
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestServiceLanguagePickers)
#include "tst_servicelanguagepickers.moc"
