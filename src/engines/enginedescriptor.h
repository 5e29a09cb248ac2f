// What the window and the command line know of an engine: its id and name,
// how to make one, its languages and its own settings.
#pragma once

#include "engines/languagetables.h"
#include "engines/translationengine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

// One of an engine's own settings: a field of its panel, a key of
// settings.ini and, when optionName is set, an option of lumacue-cli.
struct EngineSettingDeclaration
{
    QString key; // its name in settings.ini ("Region")
    QString defaultValue;
    // A run does not start while the field is blank (isBlank).
    bool required = false;
    // Kept out of settings.ini where a keychain answers (SecretKeyStore,
    // under key as its entry name), never an option of lumacue-cli, which
    // reads it from environmentVariable ("LUMACUE_AZURE_KEY") before the store.
    bool secret = false;
    // What the missing-setting box says and its caption, before the text
    // lookup; several fields of one engine may share one text.
    QString missingText = {};
    QString missingCaption = {};
    // "region", "REGION" and the help line of `--region REGION`; no option
    // when optionName is empty.
    QString optionName = {};
    QString optionValueName = {};
    QString optionHelp = {};
    // Older names of the option that lumacue-cli still takes ("server" for
    // what is now --endpoint).
    QStringList optionAliases = {};
    QString environmentVariable = {};
    // What lumacue-cli says when the setting is missing ("no region:
    // pass --region REGION ..."); empty: the missing-setting text.
    QString commandLineMissing = {};
    // The value is a web address: lumacue-cli refuses an option value that
    // is not http or https.
    bool address = false;
    // Where lumacue-cli looks when neither the option nor settings.ini gives
    // a value (the Python environment found on this machine).
    std::function<QString()> foundValue = {};
    // Neither stored nor shown in a panel: only a caller sets it (the
    // address of a stand-in server in tests, --endpoint).
    bool hidden = false;
    // The caption of its field in the engine's panel, with its Alt key
    // ("API &Key:"), before the text lookup. Empty: the shared panel shows
    // no field for it (a part of the engine's own shows it, or it is the
    // command line's alone).
    QString label = {};
    // The field's object name, which tests find it by; empty: "<id><key>Edit".
    QString fieldName = {};
    // The field's grey hint while it is empty and its tooltip, before the
    // text lookup.
    QString placeholder = {};
    QString toolTip = {};
};

// How the From and To pickers of an engine are filled.
struct EngineLanguageChoice
{
    enum class Kind {
        FixedTable, // both pickers share a table of "English [en]" entries
        InstalledDirections, // one picker of the directions the installed program offers
    };
    Kind kind = Kind::FixedTable;

    // FixedTable: the entries, the codes the pickers start at and the
    // settings.ini keys that keep the choices.
    const QStringList *entries = nullptr;
    QString defaultFromCode = {};
    QString defaultToCode = {};
    QString fromKey = {};
    QString toKey = {};

    // InstalledDirections: the directions ("eng-spa") of the installed
    // program, the key that keeps the picker's entry and the direction used
    // when none is stored.
    std::function<QStringList()> installedDirections = {};
    // The picker entry of a direction ("English → Spanish [eng-spa]").
    std::function<QString(const QString &direction)> directionEntry = {};
    QString directionKey = {};
    QString defaultDirection = {};
};

struct EngineDescriptor
{
    QString id; // lowercase, lumacue-cli's --engine
    QString displayName; // the tab's caption, before the text lookup
    std::function<std::unique_ptr<TranslationEngine>()> create;
    EngineLanguageChoice languages;
    QList<EngineSettingDeclaration> settings; // in the order the panel shows them
    // The setting that says how many requests of the engine may be in flight
    // at once (a run then drives that many engines through ParallelEngine);
    // empty: one at a time.
    QString requestsAtOnceKey = {};
    // lumacue-cli's --help line for --engine, the service's or program's name.
    QString commandLineName = {};
    // The heading of its settings panel, before the text lookup; empty: displayName.
    QString panelHeading = {};
    // Its tab in the window: the icon (a resource path; empty: a plain one)
    // and its line list's accessible name, before the text lookup (empty:
    // displayName).
    QString tabIcon = {};
    QString linesName = {};
    // What lumacue-cli says of a settings problem other than a missing
    // setting, in one line; none: the problem's own message.
    std::function<QString(const SettingsProblem &, const EngineSettings &)> commandLineProblem = {};

    // The declared of key, or nullptr when the engine has no such setting.
    const EngineSettingDeclaration *setting(QStringView key) const;

    // The empty-field check every run makes before the engine's own checks:
    // the first required field of nothing but characters up to U+0020 is
    // named, with its text and caption.
    std::optional<SettingsProblem> missingSettingProblem(const EngineSettings &values) const;
};
