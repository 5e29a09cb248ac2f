// lumacue-cli's side of the registered engines.
#include "cli/engineoptions.h"

#include "core/settings.h"
#include "engines/engineregistry.h"
#include "engines/languagetables.h"
#include "engines/networkengine.h"
#include "engines/secretkeystore.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QStringList>

#include <optional>

namespace {

// Where --help starts the text of an option.
constexpr qsizetype HelpColumn = 25;

// A declaration matches on its main name or on any alias. An empty name matches nothing, so
// looking up "" never finds a setting that has no option.
bool hasOptionName(const EngineSettingDeclaration &declared, const QString &optionName)
{
    return !optionName.isEmpty()
        && (declared.optionName == optionName || declared.optionAliases.contains(optionName));
}

// The engines that have an option of that name, as "--engine ID" or
// "--engine ID, ID or ID".
QString ownersOf(const QString &optionName)
{
    QStringList owners;
    for (const EngineDescriptor *engine : registeredEngines()) {
        for (const EngineSettingDeclaration &declared : engine->settings) {
            if (hasOptionName(declared, optionName)) {
                owners.append(engine->id);
                break;
            }
        }
    }
    // With one owner this reads "--engine ID", and with none only "--engine ". With three owners
    // A, B and C, the last is taken off first so that the rest join as "A, B" and the text reads
    // "--engine A, B or C".
    if (owners.size() <= 1)
        return QStringLiteral("--engine ") + owners.join(QString());
    const QString last = owners.takeLast();
    return QStringLiteral("--engine ") + owners.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The code as the engine's table spells it. Services spell their codes each
// their own way ("EN-GB", "zh-Hans", "en"), and a script should not have to
// know which; the engine gets the table's spelling.
std::optional<QString> tableSpelling(const QStringList &entries, const QString &code)
{
    // An exact match keeps the code as given. Only when that fails is each entry compared without
    // regard to case, so "en-gb" against a table listing "EN-GB" returns "EN-GB". nullopt means
    // the table holds the code in no spelling.
    if (indexOfLanguageCode(entries, code) >= 0)
        return code;
    for (const QString &entry : entries) {
        const QString listed = languageCode(entry);
        if (listed.compare(code, Qt::CaseInsensitive) == 0)
            return listed;
    }
    return std::nullopt;
}

// Returns a pointer into engine.settings, valid only as long as the descriptor lives. Returns
// nullptr when the engine declares the name neither as an option nor as an alias.
const EngineSettingDeclaration *declarationOf(const EngineDescriptor &engine, const QString &optionName)
{
    for (const EngineSettingDeclaration &declared : engine.settings) {
        if (hasOptionName(declared, optionName))
            return &declared;
    }
    return nullptr;
}

// The names of the declared option that were given.
QStringList givenNames(const QCommandLineParser &parser, const EngineSettingDeclaration &declared)
{
    // Checks the main name and then each alias, in that order. fill refuses more than one given
    // name, so a script cannot set one value twice under two spellings.
    QStringList given;
    for (const QString &name : QStringList { declared.optionName } + declared.optionAliases) {
        if (!name.isEmpty() && parser.isSet(name))
            given.append(name);
    }
    return given;
}

// A script only reads what the program stored: a key found in settings.ini
// stays where it is.
QString storedSecret(const QString &dataFolder, const QString &entryName)
{
    // The store is connected before load is called, so a keyLoaded that comes during load is not
    // missed. The local loop runs only when the key is still not loaded after load returns, so a
    // load that finishes at once never waits for a signal that has already gone.
    SecretKeyStore store(dataFolder, entryName);
    store.setMigrationEnabled(false);
    QEventLoop wait;
    QObject::connect(&store, &SecretKeyStore::keyLoaded, &wait, &QEventLoop::quit);
    store.load();
    if (!store.isLoaded())
        wait.exec();
    return store.key();
}

// "  --region REGION        text", further lines of text under the first.
QString helpEntry(const QString &head, const QString &text)
{
    // With HelpColumn 25, the two-space indent plus the head is padded out to column 25 so the
    // text starts on the same line, as with "  --region REGION" (17 characters); once that part
    // reaches 25 characters (a head of 23 or more), the text starts on a new line indented to
    // column 25, and every further line of text gets the same indent.
    QString entry = QStringLiteral("  ") + head;
    const QStringList lines = text.split(u'\n');
    if (entry.size() + 1 > HelpColumn)
        entry += u'\n' + QString(HelpColumn, u' ');
    else
        entry = entry.leftJustified(HelpColumn);
    entry += lines.constFirst() + u'\n';
    for (qsizetype i = 1; i < lines.size(); ++i)
        entry += QString(HelpColumn, u' ') + lines.at(i) + u'\n';
    return entry;
}

} // namespace

EngineOptions::EngineOptions()
{
    // names holds every name already turned into an option, so a name that two engines share, or
    // an alias equal to another engine's name, becomes one QCommandLineOption. Its value name
    // comes from the first declaration in registration order. A declaration without an optionName
    // is skipped together with its aliases. The descriptions stay empty because optionsHelpText
    // writes the help.
    QStringList names;
    for (const EngineDescriptor *engine : registeredEngines()) {
        for (const EngineSettingDeclaration &declared : engine->settings) {
            if (declared.optionName.isEmpty())
                continue;
            for (const QString &name : QStringList { declared.optionName } + declared.optionAliases) {
                if (names.contains(name))
                    continue;
                names.append(name);
                m_options.append(QCommandLineOption(name, QString(), declared.optionValueName));
            }
        }
    }
}

Result<void> EngineOptions::checkBelongTo(const QCommandLineParser &parser, const EngineDescriptor &engine) const
{
    // Each option is known by its first name. When it is set but the chosen engine declares
    // nothing under that name, the check fails before any value is read, and only the first such
    // option is reported.
    for (const QCommandLineOption &option : m_options) {
        const QString name = option.names().constFirst();
        if (parser.isSet(option) && !declarationOf(engine, name))
            return Failure(QStringLiteral("--%1 belongs to %2").arg(name, ownersOf(name)));
    }
    return Result<void>::success();
}

Result<void> EngineOptions::fill(const QCommandLineParser &parser, const EngineDescriptor &engine,
    const Settings &settings, EngineSettings &values)
{
    // The branch order is the precedence. A secret never reads the parser. A given option beats
    // the stored value. A hidden setting ignores what is stored and takes its default. Anything
    // else takes the stored value, else the default. Every declared key gets an entry in values,
    // even an empty one.
    for (const EngineSettingDeclaration &declared : engine.settings) {
        QString value;
        if (declared.secret) {
            if (!declared.environmentVariable.isEmpty())
                value = qEnvironmentVariable(qPrintable(declared.environmentVariable));
            if (value.isEmpty())
                value = storedSecret(values.dataFolder, declared.key);
        } else if (const QStringList given = givenNames(parser, declared); !given.isEmpty()) {
            // When, for example, both the main name and an alias are given, the first two found
            // are named in the error.
            if (given.size() > 1)
                return Failure(QStringLiteral("--%1 and --%2 name the same setting: give one")
                                   .arg(given.at(0), given.at(1)));
            value = parser.value(given.constFirst());
            // The engine's own rule: a script is refused what the window refuses.
            if (declared.address && !serviceBaseAddress(value))
                return Failure(
                    QStringLiteral("--%1 \"%2\" is not an http or https address without a query or "
                                   "fragment")
                        .arg(given.constFirst(), value));
        } else if (declared.hidden) {
            value = declared.defaultValue;
        } else {
            value = settings.value(declared.key, declared.defaultValue);
        }
        // foundValue runs for an empty result from any branch, a secret included.
        if (value.isEmpty() && declared.foundValue)
            value = declared.foundValue();
        values.values.insert(declared.key, value);
    }
    return Result<void>::success();
}

Result<void> EngineOptions::fillLanguages(const QCommandLineParser &parser, const EngineDescriptor &engine,
    const Settings &settings, EngineSettings &values)
{
    const EngineLanguageChoice &languages = engine.languages;
    QString storedFrom;
    QString storedTo;
    // The stored entry is reduced to its code with languageCode and split into From and To. If
    // either half is empty, both halves come from the default direction, so a stored half is never
    // paired with a default half.
    if (languages.kind == EngineLanguageChoice::Kind::InstalledDirections) {
        // The window keeps one direction ("English → Spanish [eng-spa]"); the
        // engine's settings check names the installed directions when the
        // codes are not one of them.
        std::tie(storedFrom, storedTo)
            = splitDirection(languageCode(settings.value(languages.directionKey, QString())));
        if (storedFrom.isEmpty() || storedTo.isEmpty())
            std::tie(storedFrom, storedTo) = splitDirection(languages.defaultDirection);
    } else {
        // A stored choice the table does not hold is the default.
        const auto stored = [&](const QString &key, const QString &defaultCode) {
            const QString code = languageCode(settings.value(key, QString()));
            return indexOfLanguageCode(*languages.entries, code) >= 0 ? code : defaultCode;
        };
        storedFrom = stored(languages.fromKey, languages.defaultFromCode);
        storedTo = stored(languages.toKey, languages.defaultToCode);
    }
    // A given --from or --to replaces the stored choice for this run only. settings is const here,
    // so nothing is written back.
    values.fromCode = parser.isSet(QStringLiteral("from")) ? parser.value(QStringLiteral("from")) : storedFrom;
    values.toCode = parser.isSet(QStringLiteral("to")) ? parser.value(QStringLiteral("to")) : storedTo;

    // Engines of any other kind take the codes as they are here.
    if (languages.kind != EngineLanguageChoice::Kind::FixedTable)
        return Result<void>::success();
    // The pointers let one loop rewrite each code to the table's spelling in place. From is
    // checked first, and a failure there returns before To is looked at.
    for (const auto &[name, code] : { std::pair(QStringLiteral("--from"), &values.fromCode),
             std::pair(QStringLiteral("--to"), &values.toCode) }) {
        const std::optional<QString> spelled = tableSpelling(*languages.entries, *code);
        if (!spelled)
            return Failure(QStringLiteral("unknown language code \"%1\" for %2 with --engine %3 "
                                          "(e.g. en, pt-pt, zh-Hans)")
                               .arg(*code, name, engine.id));
        *code = *spelled;
    }
    return Result<void>::success();
}

QString EngineOptions::problemReason(
    const EngineDescriptor &engine, const SettingsProblem &problem, const EngineSettings &values)
{
    // A missing setting that has its own command-line text uses that text first. Otherwise the
    // engine's own hook answers, when it has one. Otherwise the problem's message is used with its
    // whitespace runs collapsed, so it fits on one line.
    if (problem.kind == SettingsProblem::Kind::MissingSetting) {
        if (const EngineSettingDeclaration *declared = engine.setting(problem.fieldKey);
            declared && !declared->commandLineMissing.isEmpty())
            return declared->commandLineMissing;
    }
    if (engine.commandLineProblem)
        return engine.commandLineProblem(problem, values);
    return problem.message.simplified();
}

QString EngineOptions::engineIds(const QString &separator)
{
    // The ids are listed in registeredEngines order, for example "A|B" with the default separator.
    QStringList ids;
    for (const EngineDescriptor *engine : registeredEngines())
        ids.append(engine->id);
    return ids.join(separator);
}

QString EngineOptions::engineHelpText()
{
    // Each engine gets an "ID: name" line, and a last line says the option is required. helpEntry
    // aligns all of them under column 25.
    QString text;
    QStringList names;
    for (const EngineDescriptor *engine : registeredEngines())
        names.append(engine->id + QStringLiteral(": ") + engine->commandLineName);
    names.append(QStringLiteral("(required for translate)"));
    text += helpEntry(QStringLiteral("--engine ") + engineIds(), names.join(u'\n'));
    return text;
}

QString EngineOptions::optionsHelpText()
{
    // An option several engines share shows each engine's line.
    QStringList done;
    QString text;
    // done records the names already written. For a shared name, the first engine in registration
    // order supplies the value name in the head. Every engine whose declaration matches, by main
    // name or alias, adds its own help line beneath it.
    for (const EngineDescriptor *engine : registeredEngines()) {
        for (const EngineSettingDeclaration &declared : engine->settings) {
            if (declared.optionName.isEmpty() || done.contains(declared.optionName))
                continue;
            done.append(declared.optionName);
            QStringList lines;
            for (const EngineDescriptor *owner : registeredEngines()) {
                if (const EngineSettingDeclaration *own = declarationOf(*owner, declared.optionName))
                    lines.append(own->optionHelp);
            }
            text += helpEntry(
                QStringLiteral("--") + declared.optionName + u' ' + declared.optionValueName, lines.join(u'\n'));
        }
    }
    // An older name is still taken: a script keeps working, and --help says
    // what it stands for.
    for (const EngineDescriptor *engine : registeredEngines()) {
        // This pass runs after all main names are written, so an alias that is also some engine's
        // main name is skipped. An alias repeated across engines is listed once, against the first
        // engine that declares it.
        for (const EngineSettingDeclaration &declared : engine->settings) {
            for (const QString &alias : declared.optionAliases) {
                if (done.contains(alias))
                    continue;
                done.append(alias);
                text += helpEntry(QStringLiteral("--") + alias + u' ' + declared.optionValueName,
                    QStringLiteral("the same as --%1 with --engine %2").arg(declared.optionName, engine->id));
            }
        }
    }
    return text;
}

QString EngineOptions::secretsHelpText()
{
    // Only secrets that name an environment variable are listed. With none, --help gets no
    // paragraph at all.
    QStringList variables;
    for (const EngineDescriptor *engine : registeredEngines()) {
        for (const EngineSettingDeclaration &declared : engine->settings) {
            if (declared.secret && !declared.environmentVariable.isEmpty())
                variables.append(declared.environmentVariable + QStringLiteral(" (") + engine->id + u')');
        }
    }
    if (variables.isEmpty())
        return {};
    // Wrapped at 80 columns like the rest of --help.
    QString text = QStringLiteral("API keys are taken from the environment variables");
    // The opening phrase becomes the first line being built and text is cleared to collect the
    // finished lines, so the first words wrap against that phrase.
    QString line = text;
    text.clear();
    const QStringList words = (variables.join(QStringLiteral(", "))
        + QStringLiteral(", else from the key stored by Lumacue. They are never taken from an argument."))
                                  .split(u' ');
    for (const QString &word : words) {
        // A word joins the current line while the line, with its space, stays at 79 characters or
        // fewer. Otherwise the line is flushed and the word starts the next one. A single word
        // longer than that still gets a line of its own, unbroken.
        if (line.size() + 1 + word.size() > 79) {
            text += line + u'\n';
            line = word;
        } else {
            line += u' ' + word;
        }
    }
    // The loop never flushes the last line, so it is added here, followed by a blank line that
    // ends the paragraph.
    return text + line + QStringLiteral("\n\n");
}
