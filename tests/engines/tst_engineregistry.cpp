// The engine registry: ids, tab order, the settings each engine declares and
// the empty-field check made from them.
#include "engines/engineregistry.h"

#include <QHash>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds settings with a fixed en to ja pair, so missingSettingProblem sees only the values of
// each test row; the row's hash becomes the whole values map.
EngineSettings withValues(const QHash<QString, QString> &values)
{
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = QStringLiteral("ja");
    settings.values = values;
    return settings;
}

} // namespace

class TestEngineRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Checks that registeredEngines yields the seven ids in exactly this tab order, then that each
    // id leads back through engineById to the same descriptor pointer, has a display name and
    // creates a non-null engine.
    void tabOrderAndIds()
    {
        QStringList ids;
        for (const EngineDescriptor *engine : registeredEngines())
            ids.append(engine->id);
        QCOMPARE(ids,
            (QStringList { QStringLiteral("argos"), QStringLiteral("azure"), QStringLiteral("apertium"),
                QStringLiteral("llm"), QStringLiteral("deepl"), QStringLiteral("libretranslate"),
                QStringLiteral("google") }));
        for (const EngineDescriptor *engine : registeredEngines()) {
            QCOMPARE(engineById(engine->id), engine);
            QVERIFY(!engine->displayName.isEmpty());
            QVERIFY(engine->create() != nullptr);
        }
        QCOMPARE(engineById(u"Azure"), nullptr); // ids are lowercase, as --engine takes them
        // An empty id matches no engine, so engineById gives null rather than some default.
        QCOMPARE(engineById(u""), nullptr);
    }

    // settings.ini keeps the names and defaults it always had.
    void settingsKeysAndDefaults_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<QString>("option");
        // Each row reads: engine, settings key, default value, required, secret, option name. The
        // Argos Python directory is required, has no default and can also be given as the python
        // option.
        QTest::newRow("argos python")
            << u"argos"_s << u"PythonDirectory"_s << u""_s << true << false << u"python"_s;
        // The Azure key is secret and so has no option name, which keysAndOptionNamesDoNotClash
        // demands of every secret.
        QTest::newRow("azure key") << u"azure"_s << u"KeyAzure"_s << u""_s << true << true << u""_s;
        QTest::newRow("azure region")
            << u"azure"_s << u"Region"_s << u"eastus"_s << true << false << u"region"_s;
        // The endpoint is the one row here that is not required; it has a default address and can
        // be given as the endpoint option.
        QTest::newRow("azure endpoint")
            << u"azure"_s << u"AzureEndpoint"_s << u"https://api.cognitive.microsofttranslator.com"_s << false
            << false << u"endpoint"_s;
    }

    void settingsKeysAndDefaults()
    {
        QFETCH(QString, engine);
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(bool, required);
        QFETCH(bool, secret);
        QFETCH(QString, option);
        const EngineDescriptor *descriptor = engineById(engine);
        QVERIFY(descriptor);
        const EngineSettingDeclaration *declared = descriptor->setting(key);
        QVERIFY(declared);
        QCOMPARE(declared->defaultValue, defaultValue);
        QCOMPARE(declared->required, required);
        QCOMPARE(declared->secret, secret);
        QCOMPARE(declared->optionName, option);
        // A value name and help text must exist exactly when an option name does: both are empty
        // for the key row and both are non-empty for the rest.
        QCOMPARE(declared->optionValueName.isEmpty(), option.isEmpty());
        QCOMPARE(declared->optionHelp.isEmpty(), option.isEmpty());
    }

    void languageChoices()
    {
        // Argos and Azure choose from a fixed table, and their keys are built from a prefix, for
        // example "Argos" plus "From" gives ArgosFrom.
        for (const char16_t *id : { u"argos", u"azure" }) {
            const EngineLanguageChoice &languages = engineById(id)->languages;
            QCOMPARE(languages.kind, EngineLanguageChoice::Kind::FixedTable);
            QVERIFY(languages.entries);
            const QString prefix
                = id == std::u16string_view(u"argos") ? QStringLiteral("Argos") : QStringLiteral("Azure");
            QCOMPARE(languages.fromKey, prefix + QStringLiteral("From"));
            QCOMPARE(languages.toKey, prefix + QStringLiteral("To"));
            // Each default code must equal the code that languageCode takes from some entry of the
            // table; a failure prints the code that was not found.
            for (const QString &code : { languages.defaultFromCode, languages.defaultToCode }) {
                bool found = false;
                for (const QString &entry : *languages.entries)
                    found = found || languageCode(entry) == code;
                QVERIFY2(found, qPrintable(code));
            }
        }
        // Apertium instead offers the directions that are installed, with eng-spa as the default
        // stored under ApertiumDirection.
        const EngineLanguageChoice &apertium = engineById(u"apertium")->languages;
        QCOMPARE(apertium.kind, EngineLanguageChoice::Kind::InstalledDirections);
        QVERIFY(apertium.installedDirections);
        QCOMPARE(apertium.directionKey, QStringLiteral("ApertiumDirection"));
        QCOMPARE(apertium.defaultDirection, QStringLiteral("eng-spa"));
    }

    void keysAndOptionNamesDoNotClash()
    {
        // settings.ini keys are one namespace. An option name is one per
        // engine; engines may share one (--endpoint), which lumacue-cli
        // parses once, so they must agree on its value name. None may take
        // the name of an option of the command itself.
        const QSet<QString> commandOptions { QStringLiteral("o"), QStringLiteral("output"),
            QStringLiteral("d"), QStringLiteral("output-dir"), QStringLiteral("engine"),
            QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("h"), QStringLiteral("help"),
            QStringLiteral("v"), QStringLiteral("version"), QStringLiteral("whole-cues"),
            QStringLiteral("keep-tags"), QStringLiteral("no-keep-tags"), QStringLiteral("styles"),
            QStringLiteral("skip-styles"), QStringLiteral("continue"), QStringLiteral("r"),
            QStringLiteral("recursive"), QStringLiteral("overwrite") };
        // keys gathers every settings key of every engine, so a key declared twice anywhere fails;
        // valueNames remembers, per option name, the first value name seen for it.
        QSet<QString> keys;
        QHash<QString, QString> valueNames;
        for (const EngineDescriptor *engine : registeredEngines()) {
            // options starts empty for each engine: one engine may not declare an option twice,
            // but two engines may share one.
            QSet<QString> options;
            for (const EngineSettingDeclaration &declared : engine->settings) {
                QVERIFY2(!keys.contains(declared.key), qPrintable(declared.key));
                keys.insert(declared.key);
                if (declared.optionName.isEmpty())
                    continue;
                QVERIFY2(!options.contains(declared.optionName), qPrintable(declared.optionName));
                QVERIFY2(!commandOptions.contains(declared.optionName), qPrintable(declared.optionName));
                QVERIFY2(!declared.secret,
                    qPrintable(declared.optionName)); // a secret never comes from an argument
                options.insert(declared.optionName);
                // The first time an option appears, the lookup falls back to this declaration's
                // own value name, so the comparison passes and records it; any later engine
                // sharing the option must then match it.
                const QString valueName = valueNames.value(declared.optionName, declared.optionValueName);
                QCOMPARE(declared.optionValueName, valueName);
                valueNames.insert(declared.optionName, valueName);
            }
        }
    }

    void missingSettings_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QHash<QString, QString>>("values");
        QTest::addColumn<QString>("fieldKey"); // empty: no problem
        QTest::addColumn<QString>("caption");
        using Values = QHash<QString, QString>;
        QTest::newRow("argos filled")
            << u"argos"_s << Values { { u"PythonDirectory"_s, u"/opt/venv"_s } } << u""_s << u""_s;
        QTest::newRow("argos empty") << u"argos"_s << Values {} << u"PythonDirectory"_s << u"Python"_s;
        // A tab and U+0001 next to a space still count as blank, so PythonDirectory is reported
        // just as when it is absent.
        QTest::newRow("argos blank") << u"argos"_s << Values { { u"PythonDirectory"_s, u" \t\u0001"_s } }
                                     << u"PythonDirectory"_s << u"Python"_s;
        QTest::newRow("azure filled")
            << u"azure"_s << Values { { u"KeyAzure"_s, u"k"_s }, { u"Region"_s, u"eastus"_s } } << u""_s
            << u""_s;
        QTest::newRow("azure no key")
            << u"azure"_s << Values { { u"Region"_s, u"eastus"_s } } << u"KeyAzure"_s << u"CREDENTIALS"_s;
        // With both Azure fields blank, the key is the one reported, not the region, so only the
        // first missing field comes back.
        QTest::newRow("azure key first")
            << u"azure"_s << Values { { u"KeyAzure"_s, u" "_s }, { u"Region"_s, u""_s } } << u"KeyAzure"_s
            << u"CREDENTIALS"_s;
        // A region of only spaces counts as missing, even though the declared default is eastus.
        QTest::newRow("azure no region")
            << u"azure"_s << Values { { u"KeyAzure"_s, u"k"_s }, { u"Region"_s, u"  "_s } } << u"Region"_s
            << u"CREDENTIALS"_s;
        // An engine with nothing required yields no problem even from an empty map.
        QTest::newRow("apertium needs nothing") << u"apertium"_s << Values {} << u""_s << u""_s;
    }

    void missingSettings()
    {
        QFETCH(QString, engine);
        QFETCH(Values, values);
        QFETCH(QString, fieldKey);
        QFETCH(QString, caption);
        // engineById is dereferenced unchecked, so every row must name a registered id.
        const auto problem = engineById(engine)->missingSettingProblem(withValues(values));
        // A problem is expected exactly when the row gives a field key; an empty fieldKey means
        // none.
        QCOMPARE(problem.has_value(), !fieldKey.isEmpty());
        if (!problem)
            return;
        QCOMPARE(problem->kind, SettingsProblem::Kind::MissingSetting);
        QCOMPARE(problem->fieldKey, fieldKey);
        QCOMPARE(problem->captionKey, caption);
        // Only the field and caption are pinned here; the message is merely required to be
        // non-empty.
        QVERIFY(!problem->message.isEmpty());
    }

private:
    using Values = QHash<QString, QString>;
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEngineRegistry)
#include "tst_engineregistry.moc"
