// Argos Translate as the window and the command line know it.
#include "engines/argos/argosdescriptor.h"

#include "engines/argos/argosengine.h"
#include "engines/argos/argoslanguages.h"
#include "engines/argos/pythonsearch.h"
#include "i18n/textlookup.h"

#include <QDir>

namespace {

// The Python environment is the one thing a script can get wrong here.
QString commandLineProblem(const SettingsProblem &problem, const EngineSettings &settings)
{
    // Turns a settings problem into the one-line message the command line prints, adding a hint at
    // the option or command that solves it.
    switch (problem.kind) {
    case SettingsProblem::Kind::FileNotFound:
        // simplified() folds the "\r\r" that the engine's file-not-found message puts before the
        // path into one space, keeping the message on a single line.
        return problem.message.simplified()
            + QStringLiteral(" (pass --python DIR, the folder of a Python environment with pip)");
    case SettingsProblem::Kind::PackageMissing:
        // The engine's own message here is a question meant for a dialog, so it is replaced by a
        // statement naming the folder from the settings, shown with native separators.
        return QStringLiteral("Argos Translate is not installed in the Python environment %1: "
                              "install it with that environment's pip (pip install argostranslate)")
            .arg(QDir::toNativeSeparators(settings.value(ArgosEngine::PythonFolderSetting)));
    case SettingsProblem::Kind::MissingSetting:
        // A missing setting needs no hint here, so it falls through to the plain message below.
        break;
    }
    // This is reached for MissingSetting and for any kind that the cases above do not return on.
    return problem.message.simplified();
}

} // namespace

// Every call returns the same static descriptor, which is built once on the first call.
const EngineDescriptor &argosEngineDescriptor()
{
    // create makes a new ArgosEngine on each call; entries keeps only a pointer to the table that
    // argosLanguageEntries returns.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("argos"),
        .displayName = TextLookup::key(QStringLiteral("Argos Translate (Offline)")),
        .create = [] { return std::unique_ptr<TranslationEngine>(std::make_unique<ArgosEngine>()); },
        .languages = {
            .kind = EngineLanguageChoice::Kind::FixedTable,
            .entries = &argosLanguageEntries(),
            .defaultFromCode = QStringLiteral("en"),
            .defaultToCode = QStringLiteral("ja"),
            .fromKey = QStringLiteral("ArgosFrom"),
            .toKey = QStringLiteral("ArgosTo"),
        },
        .settings = {
            {
                .key = ArgosEngine::PythonFolderSetting,
                .defaultValue = QString(),
                .required = true,
                .secret = false,
                .missingText = TextLookup::key(QStringLiteral("Please enter Python directory!")),
                .missingCaption = TextLookup::key(QStringLiteral("Python")),
                .optionName = QStringLiteral("python"),
                .optionValueName = QStringLiteral("DIR"),
                .optionHelp = QStringLiteral("the Python environment for Argos Translate\n"
                                             "(its bin/python3, bin/pip and bin/argos-translate)"),
                .commandLineMissing = QStringLiteral("no Python folder: pass --python DIR, the folder of a "
                                                     "Python environment with argostranslate"),
                .foundValue = [] { return findPythonFolder(); },
            },
        },
        .commandLineName = QStringLiteral("Argos Translate"),
        .tabIcon = QStringLiteral(":/icons/tab-argos.svg"),
        .linesName = TextLookup::key(QStringLiteral("Argos Translate lines")),
        .commandLineProblem = &commandLineProblem,
    };
    return descriptor;
}
