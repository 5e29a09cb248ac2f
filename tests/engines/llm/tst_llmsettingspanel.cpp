// The LLM tab's settings panel on the offscreen platform: the model picker
// filled from a stand-in server's list, the fields stored and given to a run.
#include "app/panels/llmsettingspanel.h"
#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "engines/llm/llmdescriptor.h"
#include "engines/llm/llmengine.h"
#include "engines/llm/llmmodellist.h"
#include "engines/secretkeystore.h"
#include "engines/translationengine.h"
#include "fakellmserver.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

namespace {

// A keychain that holds one key and answers every call later.
class OneKeyKeychain : public SecretBackend
{
public:
    // The key given here is what every read answers until a write replaces it.
    explicit OneKeyKeychain(QString key)
        : m_key(std::move(key))
    { }
    void read(const QString &, const QString &, Callback done) override
    {
        // Service and account names are ignored; answering through a zero-time single shot runs
        // the callback from the event loop and never inside read, so the panel's key store loads
        // later, as with a real keychain, which is why each test waits on isLoaded.
        QTimer::singleShot(0, [done, key = m_key] { done(Answer::Ok, key); });
    }
    void write(const QString &, const QString &, const QString &secret, Callback done) override
    {
        // A later read answers the newly written secret.
        m_key = secret;
        QTimer::singleShot(0, [done] { done(Answer::Ok, QString()); });
    }
    void remove(const QString &, const QString &, Callback done) override
    {
        // Reports Ok without touching m_key, so a read after it still answers the last key.
        QTimer::singleShot(0, [done] { done(Answer::Ok, QString()); });
    }

private:
    QString m_key;
};

// A panel started on a settings.ini in a temporary folder, its edits collected.
struct PanelFixture
{
    // The order matters: the app info must point at the temporary folder before any Settings is
    // built, the stored values must be written before the panel starts up so that it reads them,
    // and settingEdited is connected before startUp so that any write made during start-up lands
    // in edits.
    explicit PanelFixture(const QHash<QString, QString> &stored = {})
    {
        AppInfo info = programAppInfo(folder.path() + u'/');
        setAppInfo(info);
        Settings settings(appInfo().dataFolder);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QVERIFY(settings.setValue(it.key(), it.value()).ok());
        // The panel has no parent; the fixture's unique_ptr owns it.
        panel = std::make_unique<LlmSettingsPanel>(llmEngineDescriptor(), nullptr);
        // The panel is the context object, so the connection ends with it; a key edited twice
        // keeps only its last value.
        QObject::connect(panel.get(), &EngineSettingsPanel::settingEdited, panel.get(),
            [this](const QString &key, const QString &value) { edits.insert(key, value); });
        StartupPaths paths;
        // Each call of the factory makes a fresh keychain that answers "sk-stored", the key the
        // tests later find in requests and filled values.
        paths.secretBackend = [] { return std::make_unique<OneKeyKeychain>(QStringLiteral("sk-stored")); };
        // A second Settings over the same folder, opened after the stored values were written.
        panel->startUp(paths, Settings(appInfo().dataFolder));
    }
    // Looked up by object name on every call; null if the panel names its combo otherwise.
    QComboBox *models() const { return panel->findChild<QComboBox *>(QStringLiteral("llmModelCombo")); }
    // The texts in item order, so comparing with a list also checks the order.
    QStringList modelItems() const
    {
        QStringList items;
        for (int i = 0; i < models()->count(); ++i)
            items.append(models()->itemText(i));
        return items;
    }

    // Declared first so it is destroyed last, after the panel whose settings live in it.
    QTemporaryDir folder;
    std::unique_ptr<LlmSettingsPanel> panel;
    QHash<QString, QString> edits;
};

} // namespace

class TestLlmSettingsPanel : public QObject
{
    Q_OBJECT

private slots:
    // Rows: no stored model, a stored model the server lists, and a stored model it does not list;
    // the third column is the model value the panel must emit, and an empty one means no edit,
    // because QHash::value gives a default-constructed QString for a missing key.
    void modelListFillsThePicker_data()
    {
        QTest::addColumn<QString>("storedModel");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored"); // what the panel stores; empty: nothing
        // With nothing stored, the picker takes the server's first model and stores it.
        QTest::newRow("nothing stored: the first")
            << QString() << QStringLiteral("llama3.1:8b") << QStringLiteral("llama3.1:8b");
        QTest::newRow("stored one listed")
            << QStringLiteral("qwen2.5:14b") << QStringLiteral("qwen2.5:14b") << QString();
        // A stored model missing from the server's list is still shown and is not rewritten.
        QTest::newRow("stored one not listed kept")
            << QStringLiteral("mistral-nemo") << QStringLiteral("mistral-nemo") << QString();
    }
    void modelListFillsThePicker()
    {
        QFETCH(QString, storedModel);
        QFETCH(QString, shown);
        QFETCH(QString, stored);

        // The fake server answers the model list with these two names, in this order.
        FakeLlmServer server;
        server.setModels({ QStringLiteral("llama3.1:8b"), QStringLiteral("qwen2.5:14b") });
        QHash<QString, QString> values { { LlmEngine::AddressSetting, server.baseAddress() } };
        if (!storedModel.isEmpty())
            values.insert(LlmEngine::ModelSetting, storedModel);
        PanelFixture f(values);
        // Waiting for the key first makes the list request carry the stored key in its
        // authorization header.
        QTRY_VERIFY(f.panel->keyStore()->isLoaded());
        // Showing the panel asks the server once, with the stored key.
        f.panel->show();
        // QTRY polls until the server's answer has filled the picker.
        QTRY_COMPARE(
            f.modelItems(), (QStringList { QStringLiteral("llama3.1:8b"), QStringLiteral("qwen2.5:14b") }));
        QCOMPARE(f.models()->currentText(), shown);
        QCOMPARE(f.edits.value(LlmEngine::ModelSetting), stored);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(
            server.requests().constFirst().headers.value("authorization"), QByteArray("Bearer sk-stored"));
        // Hiding and showing again with the same address sends no second request.
        f.panel->hide();
        f.panel->show();
        QCOMPARE(server.requests().size(), 1);
    }

    // Another address is another server with other models: its list is
    // asked for once the field is left, and only when the address changed.
    void aNewAddressIsAskedWhenTheFieldIsLeft()
    {
        FakeLlmServer first;
        first.setModels({ QStringLiteral("llama3.1:8b") });
        FakeLlmServer second;
        // Two models, so the picker's content visibly differs from the first server's one.
        second.setModels({ QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o") });
        PanelFixture f({ { LlmEngine::AddressSetting, first.baseAddress() } });
        QTRY_VERIFY(f.panel->keyStore()->isLoaded());
        f.panel->show();
        QTRY_COMPARE(f.modelItems(), QStringList { QStringLiteral("llama3.1:8b") });

        auto *address = f.panel->findChild<QLineEdit *>(QStringLiteral("llmAddressEdit"));
        address->clear();
        // Typing character by character changes the text many times; none of those changes may
        // send a request.
        QTest::keyClicks(address, second.baseAddress());
        QCOMPARE(second.requests().size(), 0); // not while typing
        // Return counts as leaving the field and makes the panel ask the new address.
        QTest::keyClick(address, Qt::Key_Return);
        QTRY_COMPARE(f.modelItems(), (QStringList { QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o") }));
        QCOMPARE(second.requests().size(), 1);

        // Left again unchanged: nothing is asked.
        QSignalSpy answered(f.panel->findChild<LlmModelList *>(), &LlmModelList::modelsFound);
        QTest::keyClick(address, Qt::Key_Return);
        // wait returns false when 300 ms pass with no signal, which is the expected outcome here.
        QVERIFY(!answered.wait(300));
        QCOMPARE(second.requests().size(), 1);
        // The first server still has only the request made when the panel was first shown.
        QCOMPARE(first.requests().size(), 1);
    }

    void typedModelIsRememberedAndRun()
    {
        PanelFixture f;
        // On the editable combo, setting the text emits the edit at once, so it is checked without
        // waiting.
        f.models()->setEditText(QStringLiteral("gpt-4o-mini"));
        QCOMPARE(f.edits.value(LlmEngine::ModelSetting), QStringLiteral("gpt-4o-mini"));
        // Without this wait fillValues could run before the key arrives and KeySetting would not
        // yet be "sk-stored".
        QTRY_VERIFY(f.panel->keyStore()->isLoaded());
        EngineSettings settings;
        f.panel->fillValues(settings);
        QCOMPARE(settings.value(LlmEngine::ModelSetting), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(settings.value(LlmEngine::KeySetting), QStringLiteral("sk-stored"));
        // Defaults for the rest, as the engine reads them.
        QCOMPARE(settings.value(LlmEngine::AddressSetting), LlmEngine::DefaultAddress);
        QCOMPARE(settings.value(LlmEngine::TemperatureSetting), QStringLiteral("0.2"));
        QCOMPARE(settings.value(LlmEngine::RequestsAtOnceSetting), QStringLiteral("1"));
        QCOMPARE(settings.value(LlmEngine::DeadlineSetting), QStringLiteral("300"));
        // The filled values pass the engine's own check only when checkSettings returns false or
        // empty.
        QVERIFY(!LlmEngine().checkSettings(settings));
    }

    void storedValuesComeBack()
    {
        // Every field the panel shows is stored, each with a value that differs from the defaults
        // checked above.
        PanelFixture f({
            { LlmEngine::AddressSetting, QStringLiteral("https://openrouter.ai/api/v1") },
            { LlmEngine::ModelSetting, QStringLiteral("meta-llama/llama-3.1-70b-instruct") },
            { LlmEngine::TemperatureSetting, QStringLiteral("0.7") },
            { LlmEngine::RequestsAtOnceSetting, QStringLiteral("4") },
            { LlmEngine::DeadlineSetting, QStringLiteral("120") },
            { LlmEngine::InstructionsSetting, QStringLiteral("Keep 'Mr. Hyde' as it is.") },
        });
        // Reading the stored values writes nothing back.
        QVERIFY(f.edits.isEmpty());
        QTRY_VERIFY(f.panel->keyStore()->isLoaded());
        EngineSettings settings;
        f.panel->fillValues(settings);
        QCOMPARE(settings.value(LlmEngine::AddressSetting), QStringLiteral("https://openrouter.ai/api/v1"));
        QCOMPARE(
            settings.value(LlmEngine::ModelSetting), QStringLiteral("meta-llama/llama-3.1-70b-instruct"));
        QCOMPARE(settings.value(LlmEngine::TemperatureSetting), QStringLiteral("0.7"));
        QCOMPARE(settings.value(LlmEngine::RequestsAtOnceSetting), QStringLiteral("4"));
        QCOMPARE(settings.value(LlmEngine::DeadlineSetting), QStringLiteral("120"));
        QCOMPARE(settings.value(LlmEngine::InstructionsSetting), QStringLiteral("Keep 'Mr. Hyde' as it is."));

        // The spin box's new value reaches edits as text.
        f.panel->findChild<QSpinBox *>(QStringLiteral("llmRequestsAtOnceSpin"))->setValue(2);
        QCOMPARE(f.edits.value(LlmEngine::RequestsAtOnceSetting), QStringLiteral("2"));
    }

    void unreachableServerIsSaidBesideThePicker()
    {
        // Port 0 lets the system pick a free port; closing the server again leaves that port with
        // nothing listening, so the panel's request is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString address = QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort());
        closed.close();
        PanelFixture f({ { LlmEngine::AddressSetting, address } });
        QTRY_VERIFY(f.panel->keyStore()->isLoaded());
        // Asks for the list directly, without showing the panel.
        f.panel->refreshModels();
        auto *note = f.panel->findChild<QLabel *>(QStringLiteral("llmModelNote"));
        QTRY_VERIFY(note->text().startsWith(QStringLiteral("no server answers at ") + address));
        // A failed request leaves the picker without items.
        QCOMPARE(f.models()->count(), 0);
    }
};

int main(int argc, char *argv[])
{
    // A QApplication, not a QCoreApplication, because the panel is a widget.
    QApplication app(argc, argv);
    TestLlmSettingsPanel tc;
    // Lets QFINDTESTDATA find files relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_llmsettingspanel.moc"
