// DeepL's settings panel on the offscreen platform: the key from the store,
// the usage asked of a stand-in service on 127.0.0.1, the formality.
#include "app/panels/deeplsettingspanel.h"
#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "engines/deepl/deepldescriptor.h"
#include "engines/deepl/deeplengine.h"
#include "fakedeeplserver.h"
#include "support/windowtestsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QSpinBox>

namespace {

// A panel started up on a data folder whose settings.ini holds the key
// (no keychain answers), asking the stand-in.
struct PanelFixture
{
    // Temporary folder that becomes the app's data folder, so each test starts from its own
    // settings.ini and removes it when the fixture goes away.
    QTemporaryDir folder;
    FakeDeepLServer server;
    std::unique_ptr<DeepLSettingsPanel> panel;

    // storedAddress: the stand-in's address comes from settings.ini, as a
    // user's would, not from the test.
    explicit PanelFixture(const QString &key, const QString &formality = QString(),
        const QString &atOnce = QString(), bool storedAddress = false)
    {
        // Must come before the Settings below, which is built on appInfo().dataFolder; the
        // trailing slash makes the path name the folder itself.
        setAppInfo(programAppInfo(folder.path() + u'/'));
        Settings settings(appInfo().dataFolder);
        // An empty key writes nothing, which is how noKeyAsksNothing gets a store with no key at
        // all.
        if (!key.isEmpty())
            QVERIFY(settings.setValue(DeepLEngine::KeySetting, key).ok());
        if (!formality.isEmpty())
            QVERIFY(settings.setValue(DeepLEngine::FormalitySetting, formality).ok());
        if (!atOnce.isEmpty())
            QVERIFY(settings.setValue(DeepLEngine::RequestsAtOnceSetting, atOnce).ok());
        if (storedAddress)
            QVERIFY(settings.setValue(DeepLEngine::EndpointSetting, server.endpoint()).ok());
        // The panel is built before startUp so the address can be set on it first; built this way,
        // the key cannot come from a keychain.
        panel = std::make_unique<DeepLSettingsPanel>(deeplEngineDescriptor(), nullptr);
        // Without a stored address the test points the panel at the local server by hand; with
        // one, the panel has only settings.ini to learn it from.
        if (!storedAddress)
            panel->setEndpoint(server.endpoint());
        StartupPaths paths;
        // Every secret lookup gets a NoKeychain, so the key the panel shows can only come from
        // settings.ini.
        paths.secretBackend = [] { return std::make_unique<NoKeychain>(); };
        // Called last, after the address is set, so the usage question it starts goes to the local
        // server and not to DeepL's host.
        panel->startUp(paths, settings);
    }
};

// Built with the default QLocale so the expected figures follow the current locale's digit
// grouping rather than a fixed separator, e.g. 123456 as that locale writes it.
QString usageLine(qint64 used, qint64 limit)
{
    const QLocale locale;
    return QStringLiteral("Characters used this period: %1 of %2")
        .arg(locale.toString(used), locale.toString(limit));
}

} // namespace

class TestDeepLSettingsPanel : public QObject
{
    Q_OBJECT

private slots:
    void showsTheUsageOfTheStoredKey()
    {
        PanelFixture fixture(QStringLiteral("stored-key:fx"));
        // 123456 of 500000 is what FakeDeepLServer's default handler answers for /v2/usage.
        QTRY_COMPARE(fixture.panel->usageText(), usageLine(123456, 500000));
        const QList<FakeDeepLServer::Request> asked = fixture.server.requestsTo("/v2/usage");
        // Exactly one question at startup; the key goes in the authorization header as
        // "DeepL-Auth-Key " followed by the key.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.constFirst().method, QByteArray("GET"));
        QCOMPARE(
            asked.constFirst().headers.value("authorization"), QByteArray("DeepL-Auth-Key stored-key:fx"));
    }

    void aNewKeyIsAskedAboutOnceTypingPauses()
    {
        PanelFixture fixture(QStringLiteral("old-key"));
        // Waits for the startup question about old-key before the handler changes, so the later
        // count of 2 is that question plus one for the typed key.
        QTRY_COMPARE(fixture.server.requestsTo("/v2/usage").size(), 1);
        // Any key but the whole "new-key" gets a 403, so 7 of 10 can only show if the request
        // carried every typed character.
        fixture.server.setHandler([](const FakeDeepLServer::Request &request) {
            if (request.headers.value("authorization") != "DeepL-Auth-Key new-key")
                return FakeDeepLServer::failure(403, "Forbidden");
            return FakeDeepLServer::Response { 200, "{\"character_count\":7,\"character_limit\":10}" };
        });
        auto *edit = fixture.panel->findChild<QLineEdit *>(QStringLiteral("deeplKeyEdit"));
        edit->clear();
        // Types seven characters one key press at a time, each an edit the panel could ask about.
        QTest::keyClicks(edit, QStringLiteral("new-key"));
        QTRY_COMPARE(fixture.panel->usageText(), usageLine(7, 10));
        // One question for the whole word typed, not one per key press.
        QCOMPARE(fixture.server.requestsTo("/v2/usage").size(), 2);
    }

    void refreshedAfterARun()
    {
        PanelFixture fixture(QStringLiteral("key"));
        QTRY_COMPARE(fixture.panel->usageText(), usageLine(123456, 500000));
        // Only /v2/usage changes, to 130000 used; every other target keeps the standard answers.
        fixture.server.setHandler([](const FakeDeepLServer::Request &request) {
            if (request.target == "/v2/usage")
                return FakeDeepLServer::Response { 200,
                    "{\"character_count\":130000,\"character_limit\":500000}" };
            return FakeDeepLServer::standard(request);
        });
        // Asks again on demand, with no key edit, the way the panel is refreshed once a run ends.
        fixture.panel->refreshUsage();
        QTRY_COMPARE(fixture.panel->usageText(), usageLine(130000, 500000));
    }

    void refusedKeyIsNamed()
    {
        PanelFixture fixture(QStringLiteral("bad-key"));
        // The handler is swapped before the event loop runs, so the startup question is answered
        // by it; the test relies on that.
        fixture.server.setHandler(
            [](const FakeDeepLServer::Request &) { return FakeDeepLServer::failure(403, "Forbidden"); });
        QTRY_VERIFY(fixture.panel->usageText().contains(QStringLiteral("DeepL refused the key")));
        // The error names the refusal but must not echo the key itself.
        QVERIFY(!fixture.panel->usageText().contains(QStringLiteral("bad-key")));
    }

    void noKeyAsksNothing()
    {
        PanelFixture fixture { QString() };
        // Waits until the key store has loaded, so silence afterwards means the panel chose not to
        // ask rather than not having looked yet.
        QTRY_VERIFY(fixture.panel->keyStore()->isLoaded());
        // Spins the event loop for up to 300 ms; any request reaching the server in that time
        // fails the test.
        QVERIFY(!QTest::qWaitFor([&] { return !fixture.server.requests().isEmpty(); }, 300));
        QVERIFY(fixture.panel->usageText().isEmpty());
    }

    void theStoredAddressIsShownAskedAndRun()
    {
        PanelFixture fixture(QStringLiteral("key:fx"), QString(), QString(), true);
        auto *address = fixture.panel->findChild<QLineEdit *>(QStringLiteral("deeplAddressEdit"));
        QVERIFY(address);
        // fieldFor must map the setting name to that same line edit.
        QCOMPARE(fixture.panel->fieldFor(DeepLEngine::EndpointSetting), address);
        QCOMPARE(address->text(), fixture.server.endpoint());
        // The usage is asked there, not at DeepL's own host.
        QTRY_COMPARE(fixture.panel->usageText(), usageLine(123456, 500000));
        EngineSettings values;
        fixture.panel->fillValues(values);
        // fillValues carries the address into the settings a run gets.
        QCOMPARE(values.value(DeepLEngine::EndpointSetting), fixture.server.endpoint());

        // An edit is stored; cleared, the key's own host is the engine's.
        QSignalSpy edited(fixture.panel.get(), &EngineSettingsPanel::settingEdited);
        address->clear();
        QCOMPARE(edited.constLast().at(0).toString(), DeepLEngine::EndpointSetting);
        QCOMPARE(edited.constLast().at(1).toString(), QString());
        EngineSettings cleared;
        fixture.panel->fillValues(cleared);
        // A cleared field leaves the setting out of the values rather than storing an empty
        // string.
        QVERIFY(!cleared.values.contains(DeepLEngine::EndpointSetting));
        // With no address, baseAddress picks the host from the key: here "key:fx", which ends in
        // ":fx", gives the free host.
        QCOMPARE(
            DeepLEngine::baseAddress(cleared.value(DeepLEngine::EndpointSetting), QStringLiteral("key:fx")),
            QStringLiteral("https://api-free.deepl.com"));
    }

    void formalityStoredAndForTheRun()
    {
        PanelFixture fixture(QStringLiteral("k"), QStringLiteral("less"), QStringLiteral("4"));
        // Waiting for the key store makes sure the stored key has reached the panel before
        // fillValues reads it.
        QTRY_VERIFY(fixture.panel->keyStore()->isLoaded());
        EngineSettings values;
        fixture.panel->fillValues(values);
        QCOMPARE(values.value(DeepLEngine::FormalitySetting), QStringLiteral("less"));
        QCOMPARE(values.value(DeepLEngine::KeySetting), QStringLiteral("k"));
        QCOMPARE(values.value(DeepLEngine::EndpointSetting), fixture.server.endpoint());
        QCOMPARE(values.value(DeepLEngine::RequestsAtOnceSetting), QStringLiteral("4"));

        QSignalSpy edited(fixture.panel.get(), &EngineSettingsPanel::settingEdited);
        auto *formality = fixture.panel->findChild<QComboBox *>(QStringLiteral("deeplFormality"));
        // Setting the index from code does not emit activated, so the test emits it itself; a
        // single settingEdited then shows the panel reacts to activated and not to the index
        // change.
        formality->setCurrentIndex(formality->findData(QStringLiteral("more")));
        emit formality->activated(formality->currentIndex());
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0).at(0).toString(), DeepLEngine::FormalitySetting);
        QCOMPARE(edited.at(0).at(1).toString(), QStringLiteral("more"));
        QCOMPARE(fixture.panel->fieldFor(DeepLEngine::FormalitySetting), formality);

        auto *atOnce = fixture.panel->findChild<QSpinBox *>(QStringLiteral("deeplRequestsAtOnceSpin"));
        // Unlike the combo box, a spin box reports value changes made from code, so settingEdited
        // fires with the value as the string "6".
        atOnce->setValue(6);
        QCOMPARE(edited.constLast().at(0).toString(), DeepLEngine::RequestsAtOnceSetting);
        QCOMPARE(edited.constLast().at(1).toString(), QStringLiteral("6"));
    }
};

// Starts the test under the window test support's main, which the panel's widgets need.
LUMACUE_WINDOW_TEST_MAIN(TestDeepLSettingsPanel)
#include "tst_deeplsettingspanel.moc"
