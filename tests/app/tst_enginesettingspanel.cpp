// The panel an engine gets from its descriptor alone, on the offscreen
// platform: a field per labelled setting, the secret masked and kept out of
// settings.ini where a keychain answers, the address checked, edits told.
#include "app/panels/enginepanels.h"
#include "app/panels/enginesettingspanel.h"
#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "engines/enginedescriptor.h"
#include "engines/translationengine.h"
#include "support/windowtestsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// The key's field carries no field name of its own, so the tests find it as "fakeKeyFakeEdit": the
// engine id "fake", the key "KeyFake", then "Edit". The reveal button and the note below are named
// in the same way.
const QString KeyKey = QStringLiteral("KeyFake");
const QString AddressKey = QStringLiteral("FakeEndpoint");

// An engine with no panel class of its own.
const EngineDescriptor &fakeDescriptor()
{
    // The object is static, so each call hands the panel and enginePanelEntry the same descriptor,
    // and the reference stays valid after the call. Its four settings give one of each case: a
    // required secret, an address with a given field name, a hidden setting, and one with no
    // label.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("fake"),
        .displayName = QStringLiteral("Fake service"),
        .create = {},
        .languages = {},
        .settings = {
            { .key = KeyKey, .defaultValue = QString(), .required = true, .secret = true, .label = QStringLiteral("API &Key:") },
            { .key = AddressKey, .defaultValue = QString(), .address = true, .label = QStringLiteral("Server &address:"),
                .fieldName = QStringLiteral("fakeAddressEdit") },
            { .key = QStringLiteral("FakeStandIn"), .defaultValue = QString(), .hidden = true, .label = QStringLiteral("Stand-&in:") },
            { .key = QStringLiteral("FakeRequestsAtOnce"), .defaultValue = QStringLiteral("1") },
        },
    };
    return descriptor;
}

// A panel started up on a data folder whose settings.ini holds the values
// given (no keychain answers, so the key is read from there too).
struct PanelFixture
{
    // Members are built in the order declared and destroyed in reverse. The panel therefore goes
    // before the temporary folder it reads and writes is removed.
    QTemporaryDir folder;
    std::unique_ptr<EngineSettingsPanel> panel;

    // Only non-empty values are written. With the defaults, settings.ini holds neither key and the
    // fields start blank.
    explicit PanelFixture(const QString &key = QString(), const QString &address = QString())
    {
        // appInfo must point at the temporary folder before Settings is made, since Settings opens
        // appInfo().dataFolder.
        setAppInfo(programAppInfo(folder.path() + u'/'));
        Settings settings(appInfo().dataFolder);
        if (!key.isEmpty())
            QVERIFY(settings.setValue(KeyKey, key).ok());
        if (!address.isEmpty())
            QVERIFY(settings.setValue(AddressKey, address).ok());
        // The panel has no parent; the unique_ptr alone owns it.
        panel = std::make_unique<EngineSettingsPanel>(fakeDescriptor(), nullptr);
        StartupPaths paths;
        // secretBackend is a factory that the panel calls during startUp, so it must be set before
        // that call.
        paths.secretBackend = [] { return std::make_unique<NoKeychain>(); };
        panel->startUp(paths, settings);
    }

    // findChild returns null when no such field was made, and the tests check for that.
    QLineEdit *keyEdit() const { return panel->findChild<QLineEdit *>(QStringLiteral("fakeKeyFakeEdit")); }
    QLineEdit *addressEdit() const
    {
        return panel->findChild<QLineEdit *>(QStringLiteral("fakeAddressEdit"));
    }
};

} // namespace

class TestEngineSettingsPanel : public QObject
{
    Q_OBJECT

private slots:
    void labelledSettingsGetFields()
    {
        PanelFixture fixture;
        QVERIFY(fixture.keyEdit());
        QVERIFY(fixture.addressEdit());
        // fieldFor must give the same widget that a search by object name finds, not a second one.
        QCOMPARE(fixture.panel->fieldFor(KeyKey), fixture.keyEdit());
        QCOMPARE(fixture.panel->fieldFor(AddressKey), fixture.addressEdit());
        // Hidden, or without a label: no field.
        QCOMPARE(fixture.panel->fieldFor(QStringLiteral("FakeStandIn")), nullptr);
        QCOMPARE(fixture.panel->fieldFor(QStringLiteral("FakeRequestsAtOnce")), nullptr);
        QStringList captions;
        // Only labels tied to a field by a buddy count, so any other label the panel shows stays
        // out of the list.
        for (const QLabel *label : fixture.panel->findChildren<QLabel *>()) {
            if (label->buddy())
                captions.append(label->text());
        }
        // findChildren gives no order the test can rely on. Sorting makes the comparison hold
        // whatever order the labels were made in.
        captions.sort();
        QCOMPARE(captions, QStringList({ QStringLiteral("API &Key:"), QStringLiteral("Server &address:") }));
        // The shared options follow.
        QVERIFY(fixture.panel->findChild<QWidget *>(QStringLiteral("fakeWholeCues")));
    }

    void theWindowGivesItTheDeclaredPanel()
    {
        // Only the descriptor is passed, so the icon and list name come from the fallbacks.
        const EnginePanelEntry entry = enginePanelEntry(fakeDescriptor());
        // No icon or list name declared: the plain icon and the engine's name.
        QCOMPARE(entry.tabIcon, QStringLiteral(":/icons/tab-argos.svg"));
        QCOMPARE(entry.linesName, QStringLiteral("Fake service"));
        QWidget parent;
        // The stack widget parent owns the panel and deletes it when the test ends. No startUp is
        // called, so the fields exist from construction alone.
        EngineSettingsPanel *panel = entry.createPanel(fakeDescriptor(), &parent);
        QVERIFY(panel->findChild<QLineEdit *>(QStringLiteral("fakeAddressEdit")));
        QVERIFY(panel->findChild<QToolButton *>(QStringLiteral("fakeRevealKeyFakeButton")));
    }

    void theSecretIsMaskedUntilShown()
    {
        PanelFixture fixture(QStringLiteral("the-key"));
        // Right after startUp, keyStore() may still be null or not yet loaded. QTRY_VERIFY spins
        // the event loop until both hold, and only then is the key in the field.
        QTRY_VERIFY(fixture.panel->keyStore() && fixture.panel->keyStore()->isLoaded());
        QCOMPARE(fixture.keyEdit()->text(), QStringLiteral("the-key"));
        QCOMPARE(fixture.keyEdit()->echoMode(), QLineEdit::Password);
        auto *reveal = fixture.panel->findChild<QToolButton *>(QStringLiteral("fakeRevealKeyFakeButton"));
        QVERIFY(reveal);
        QCOMPARE(reveal->accessibleName(), QStringLiteral("Show API key"));
        // Two clicks check the toggle both ways: Normal with "Hi&de", then back to Password.
        reveal->click();
        QCOMPARE(fixture.keyEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(reveal->text(), QStringLiteral("Hi&de"));
        QCOMPARE(reveal->accessibleName(), QStringLiteral("Hide API key"));
        reveal->click();
        QCOMPARE(fixture.keyEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(reveal->accessibleName(), QStringLiteral("Show API key"));
    }

    void editsAreToldAndReachTheRun()
    {
        PanelFixture fixture(QStringLiteral("old-key"), QStringLiteral("http://127.0.0.1:9/"));
        QTRY_VERIFY(fixture.panel->keyStore() && fixture.panel->keyStore()->isLoaded());
        QCOMPARE(fixture.addressEdit()->text(), QStringLiteral("http://127.0.0.1:9/"));
        QSignalSpy edited(fixture.panel.get(), &EngineSettingsPanel::settingEdited);

        fixture.addressEdit()->clear();
        QTest::keyClicks(fixture.addressEdit(), QStringLiteral(" http://127.0.0.1:8/ "));
        QCOMPARE(edited.constLast().at(0).toString(), AddressKey);
        QCOMPARE(edited.constLast().at(1).toString(), QStringLiteral("http://127.0.0.1:8/"));

        // The secret goes to its store, never through settingEdited.
        const qsizetype addressEdits = edited.size();
        fixture.keyEdit()->clear();
        QTest::keyClicks(fixture.keyEdit(), QStringLiteral("new-key"));
        // The count is unchanged after typing the key, so the key's keystrokes added no signal.
        QCOMPARE(edited.size(), addressEdits);
        // A fresh Settings reads settings.ini from disk. With NoKeychain the store writes there,
        // and QTRY waits for that write. value_or turns a missing key into an empty string so the
        // compare fails cleanly.
        QTRY_COMPARE(
            Settings(appInfo().dataFolder).stored(KeyKey).value_or(QString()), QStringLiteral("new-key"));

        // The hidden setting has no field, so its value can only come from setGivenValue.
        fixture.panel->setGivenValue(QStringLiteral("FakeStandIn"), QStringLiteral("given"));
        EngineSettings values;
        fixture.panel->fillValues(values);
        QCOMPARE(values.value(KeyKey), QStringLiteral("new-key"));
        QCOMPARE(values.value(AddressKey), QStringLiteral("http://127.0.0.1:8/"));
        QCOMPARE(values.value(QStringLiteral("FakeStandIn")), QStringLiteral("given"));

        // A blank address leaves the engine its own.
        fixture.addressEdit()->clear();
        EngineSettings blank;
        fixture.panel->fillValues(blank);
        // A cleared address is left out of the values altogether, not sent as an empty string. The
        // key is still filled.
        QVERIFY(!blank.values.contains(AddressKey));
        QCOMPARE(blank.value(KeyKey), QStringLiteral("new-key"));
    }

    void theAddressIsCheckedWhenLeft_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refused");
        QTest::newRow("http") << u"http://127.0.0.1:5000"_qs << false;
        QTest::newRow("https with a path") << u"https://127.0.0.1/v1/"_qs << false;
        QTest::newRow("blank: the engine's own") << QString() << false;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/"_qs << true;
        QTest::newRow("no scheme") << u"127.0.0.1:5000"_qs << true;
        QTest::newRow("a query") << u"http://127.0.0.1/?a=b"_qs << true;
    }

    void theAddressIsCheckedWhenLeft()
    {
        QFETCH(QString, address);
        QFETCH(bool, refused);
        PanelFixture fixture;
        auto *note = fixture.panel->findChild<QLabel *>(QStringLiteral("fakeFakeEndpointNote"));
        QVERIFY(note);
        fixture.addressEdit()->setText(address);
        // setText does not emit editingFinished, so the note stays hidden while the text changes.
        QVERIFY(note->isHidden()); // not while typing
        // Emitting editingFinished directly stands for leaving the field, without moving focus.
        emit fixture.addressEdit()->editingFinished();
        QCOMPARE(!note->isHidden(), refused);
        // The note quotes the refused address. For the blank row nothing is refused, so the quote
        // is not checked.
        if (refused)
            QVERIFY(note->text().contains(address));
        // Mended: the note goes.
        fixture.addressEdit()->setText(u"http://127.0.0.1:5000"_qs);
        emit fixture.addressEdit()->editingFinished();
        QVERIFY(note->isHidden());
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestEngineSettingsPanel)
#include "tst_enginesettingspanel.moc"
