// lumacue-cli's side of the registered engines: their own settings as
// options, the check that an option belongs to the engine chosen, the values
// a run gets, and the engine part of --help.
#pragma once

#include "core/result.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;
class Settings;
struct EngineDescriptor;
struct EngineSettings;
struct SettingsProblem;

class EngineOptions
{
public:
    // One option for each option name of the registered engines; engines
    // may share a name (--endpoint), each reading it into its own setting.
    EngineOptions();

    const QList<QCommandLineOption> &options() const { return m_options; }

    // Fails, naming the option and the engines it belongs to, when an
    // option of another engine is given ("--OPTION belongs to --engine ID").
    Result<void> checkBelongTo(const QCommandLineParser &parser, const EngineDescriptor &engine) const;

    // The engine's own values for a run: each option given, else the stored
    // value, else the default; a secret from its environment variable, else
    // from the key store (never from an argument); a value found on this
    // machine where the engine looks for one. Fails on a malformed address.
    static Result<void> fill(const QCommandLineParser &parser, const EngineDescriptor &engine,
        const Settings &settings, EngineSettings &values);

    // The From and To codes: the options given, else the stored choice when
    // the engine offers it, else the engine's default; fails on a code the
    // engine's table does not hold.
    static Result<void> fillLanguages(const QCommandLineParser &parser, const EngineDescriptor &engine,
        const Settings &settings, EngineSettings &values);

    // What to tell a script whose settings do not pass, in one line.
    static QString problemReason(
        const EngineDescriptor &engine, const SettingsProblem &problem, const EngineSettings &values);

    // The engine ids joined by separator, in the order of the tabs.
    static QString engineIds(const QString &separator = QStringLiteral("|"));
    // The --engine entry of --help, and the engines' own options.
    static QString engineHelpText();
    static QString optionsHelpText();
    // Where each engine's key comes from, for --help.
    static QString secretsHelpText();

private:
    QList<QCommandLineOption> m_options;
};
