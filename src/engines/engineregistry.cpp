// The engines the program offers, in the order of the window's tabs.
#include "engines/engineregistry.h"

#include "core/text.h"
#include "engines/apertium/apertiumdescriptor.h"
#include "engines/argos/argosdescriptor.h"
#include "engines/azure/azuredescriptor.h"
#include "engines/deepl/deepldescriptor.h"
#include "engines/google/googledescriptor.h"
#include "engines/libretranslate/libretranslatedescriptor.h"
#include "engines/llm/llmdescriptor.h"
#include "i18n/textlookup.h"

// The list is built once, on the first call, and then shared; its order is the tab order, with
// Argos first and Google last.
const QList<const EngineDescriptor *> &registeredEngines()
{
    static const QList<const EngineDescriptor *> engines {
        &argosEngineDescriptor(),
        &azureEngineDescriptor(),
        &apertiumEngineDescriptor(),
        &llmEngineDescriptor(),
        &deeplEngineDescriptor(),
        &libreTranslateEngineDescriptor(),
        &googleEngineDescriptor(),
    };
    return engines;
}

// This is a linear scan of the registry, and the first exact match wins.
const EngineDescriptor *engineById(QStringView id)
{
    for (const EngineDescriptor *engine : registeredEngines()) {
        if (engine->id == id)
            return engine;
    }
    return nullptr;
}

// The pointer points into this descriptor's own settings list, so it lives as long as the
// descriptor does; the first entry with an equal key is returned.
const EngineSettingDeclaration *EngineDescriptor::setting(QStringView key) const
{
    for (const EngineSettingDeclaration &declared : settings) {
        if (declared.key == key)
            return &declared;
    }
    return nullptr;
}

std::optional<SettingsProblem> EngineDescriptor::missingSettingProblem(const EngineSettings &values) const
{
    for (const EngineSettingDeclaration &declared : settings) {
        // Optional fields are skipped even when blank, and a value of only characters up to
        // U+0020, such as "  ", counts as blank.
        if (!declared.required || !isBlank(values.value(declared.key)))
            continue;
        // A language file entry is one line, so a text of several paragraphs
        // is looked up paragraph by paragraph.
        QStringList paragraphs = declared.missingText.split(QStringLiteral("\r\r"));
        for (QString &paragraph : paragraphs)
            paragraph = TextLookup::text(paragraph);
        // Only the first required blank field, in panel order, is reported; its caption and key
        // pass through without lookup.
        return SettingsProblem { SettingsProblem::Kind::MissingSetting, paragraphs.join(QStringLiteral("\r\r")),
            declared.missingCaption, declared.key };
    }
    return std::nullopt;
}
