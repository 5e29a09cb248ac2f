// Argos Translate as the window and the command line know it.
#include "engines/argos/argosdescriptor.h"

#include "engines/argos/argosengine.h"

const EngineDescriptor &argosEngineDescriptor()
{
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("argos"),
        .displayName = QStringLiteral("Argos Translate (Offline)"),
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
                .missingText = QStringLiteral("Please enter Python directory!"),
                .missingCaption = QStringLiteral("Python"),
                .optionName = QStringLiteral("python"),
                .optionValueName = QStringLiteral("DIR"),
                .optionHelp = QStringLiteral("the Python environment for Argos Translate\n"
                                             "(its bin/python3, bin/pip and bin/argos-translate)"),
            },
        },
        .kind = Engine::Argos,
    };
    return descriptor;
}
