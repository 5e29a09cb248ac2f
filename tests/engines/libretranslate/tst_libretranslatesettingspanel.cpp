// LibreTranslate's settings panel on the offscreen platform: the stored
// address and key, and the languages asked of a stand-in server on 127.0.0.1.
#include "app/panels/libretranslatesettingspanel.h"
#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "engines/libretranslate/libretranslatedescriptor.h"
#include "engines/libretranslate/libretranslateengine.h"
#include "fakelibretranslateserver.h"
#include "support/windowtestsupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

namespace {

// The members are built in the order declared and destroyed in reverse, so the temporary folder
// exists before the constructor uses its path, and the panel is destroyed before the server and
// the folder.
struct PanelFixture
{
    QTemporaryDir folder;
    FakeLibreTranslateServer server;
    std::unique_ptr<LibreTranslateSettingsPanel> panel;

    // A panel on a data folder whose settings.ini holds address and key (no
    // keychain answers).
    PanelFixture(const QString &address, const QString &key)
    {
        // Points the app's data folder at the temporary directory, with a trailing slash, so the
        // Settings opened on appInfo().dataFolder below are the ones the panel is started with.
        setAppInfo(programAppInfo(folder.path() + u'/'));
        Settings settings(appInfo().dataFolder);
        QVERIFY(settings.setValue(LibreTranslateEngine::AddressSetting, address).ok());
        // With an empty key nothing is written, so the tests that pass QString() leave KeySetting
        // absent rather than stored empty.
        if (!key.isEmpty())
            QVERIFY(settings.setValue(LibreTranslateEngine::KeySetting, key).ok());
        // Stored as the string "3" so storedValuesGoToTheRun can check that the exact stored text
        // reaches fillValues.
        QVERIFY(settings.setValue(LibreTranslateEngine::RequestsAtOnceSetting, QStringLiteral("3")).ok());
        // The panel has no Qt parent; the unique_ptr alone owns it and deletes it before the
        // server and folder go.
        panel = std::make_unique<LibreTranslateSettingsPanel>(libreTranslateEngineDescriptor(), nullptr);
        StartupPaths paths;
        // A factory rather than an instance, so the panel builds its own NoKeychain and the key
        // can only come from the stored settings.
        paths.secretBackend = [] { return std::make_unique<NoKeychain>(); };
        panel->startUp(paths, settings);
    }
};

} // namespace

class TestLibreTranslateSettingsPanel : public QObject
{
    Q_OBJECT

private slots:
    void storedValuesGoToTheRun()
    {
        FakeLibreTranslateServer other;
        PanelFixture fixture(other.address(), QStringLiteral("lt-key"));
        // QTRY_VERIFY runs the event loop until the key store reports loaded; reading values
        // before that could miss the stored key.
        QTRY_VERIFY(fixture.panel->keyStore()->isLoaded());
        EngineSettings values;
        fixture.panel->fillValues(values);
        QCOMPARE(values.value(LibreTranslateEngine::AddressSetting), other.address());
        QCOMPARE(values.value(LibreTranslateEngine::KeySetting), QStringLiteral("lt-key"));
        QCOMPARE(values.value(LibreTranslateEngine::RequestsAtOnceSetting), QStringLiteral("3"));
        // fieldFor must hand back the very spin box the panel created under that object name, not
        // a copy or another widget.
        QCOMPARE(fixture.panel->fieldFor(LibreTranslateEngine::RequestsAtOnceSetting),
            fixture.panel->findChild<QSpinBox *>(QStringLiteral("libretranslateRequestsAtOnceSpin")));
    }

    void showsWhatTheServerOffers()
    {
        FakeLibreTranslateServer server;
        PanelFixture fixture(server.address(), QString());
        // The spy is attached after startUp; the language fetch goes over a socket and so cannot
        // finish before the event loop runs inside QTRY_COMPARE, which is why the one emission is
        // still counted.
        QSignalSpy fetched(fixture.panel.get(), &LibreTranslateSettingsPanel::languagesFetched);
        QTRY_COMPARE(fixture.panel->languagesText(), QStringLiteral("Languages on the server: 4"));
        QCOMPARE(fetched.size(), 1);
        // Exactly one request, to /languages: starting up asks the server once and does not
        // repeat.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().target, QByteArray("/languages"));
    }

    void anEditedAddressIsStoredAndAsked()
    {
        FakeLibreTranslateServer first;
        PanelFixture fixture(first.address(), QString());
        // Waits for the first server's fetch so it cannot overlap the one triggered by the edit.
        QTRY_COMPARE(first.requests().size(), 1);
        FakeLibreTranslateServer second;
        // One language here against four by default, so reading a count of 1 proves the text came
        // from the second server.
        second.setHandler([](const FakeLibreTranslateServer::Request &) {
            return FakeLibreTranslateServer::Response { 200,
                "[{\"code\":\"en\",\"name\":\"English\",\"targets\":[]}]" };
        });
        QSignalSpy edited(fixture.panel.get(), &EngineSettingsPanel::settingEdited);
        auto *edit = fixture.panel->findChild<QLineEdit *>(QStringLiteral("libretranslateAddressEdit"));
        // keyClicks types one character at a time and each change emits settingEdited; only the
        // last emission holds the whole new address.
        edit->clear();
        QTest::keyClicks(edit, second.address());
        QCOMPARE(edited.constLast().at(0).toString(), LibreTranslateEngine::AddressSetting);
        QCOMPARE(edited.constLast().at(1).toString(), second.address());
        QTRY_COMPARE(fixture.panel->languagesText(), QStringLiteral("Languages on the server: 1"));
        // Once typing paused, not once per key press.
        QCOMPARE(second.requests().size(), 1);
    }

    void unreachableServerIsNamed()
    {
        quint16 port = 0;
        {
            // The server lives only inside this block, so once it is destroyed its port most
            // likely has no listener and the connection is refused.
            FakeLibreTranslateServer gone;
            port = quint16(QUrl(gone.address()).port());
        }
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);
        PanelFixture fixture(address, QString());
        // Only the start is compared because the message may go on with the socket's own error
        // text.
        QTRY_VERIFY(fixture.panel->languagesText().startsWith(
            QStringLiteral("Cannot reach the LibreTranslate server at ") + address));
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestLibreTranslateSettingsPanel)
#include "tst_libretranslatesettingspanel.moc"
