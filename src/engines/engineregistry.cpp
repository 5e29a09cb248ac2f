// The engines the program offers, in the order of the window's tabs.
#include "engines/engineregistry.h"

#include "core/text.h"
#include "engines/apertium/apertiumdescriptor.h"
#include "engines/argos/argosdescriptor.h"
#include "engines/azure/azuredescriptor.h"
#include "engines/deepl/deepldescriptor.h"
#include "engines/libretranslate/libretranslatedescriptor.h"
#include "engines/llm/llmdescriptor.h"

const QList<const EngineDescriptor *> &registeredEngines()
{
    static const QList<const EngineDescriptor *> engines {
        &argosEngineDescriptor(),
        &azureEngineDescriptor(),
        &apertiumEngineDescriptor(),
        &llmEngineDescriptor(),
        &deeplEngineDescriptor(),
        &libreTranslateEngineDescriptor(),
    };
    return engines;
}

const EngineDescriptor *engineById(QStringView id)
{
    for (const EngineDescriptor *engine : registeredEngines()) {
        if (engine->id == id)
            return engine;
    }
    return nullptr;
}

const EngineSettingSpec *EngineDescriptor::setting(QStringView key) const
{
    for (const EngineSettingSpec &spec : settings) {
        if (spec.key == key)
            return &spec;
    }
    return nullptr;
}

std::optional<SettingsProblem> EngineDescriptor::missingSettingProblem(const EngineSettings &values) const
{
    for (const EngineSettingSpec &spec : settings) {
        if (spec.required && isBlank(values.value(spec.key)))
            return SettingsProblem { SettingsProblem::Kind::MissingSetting, spec.missingText,
                spec.missingCaption, spec.key };
    }
    return std::nullopt;
}
