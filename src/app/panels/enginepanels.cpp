// The window's part of each engine, by engine id.
#include "app/panels/enginepanels.h"

#include "app/panels/apertiumsettingspanel.h"
#include "app/panels/argossettingspanel.h"
#include "app/panels/azuresettingspanel.h"
#include "app/panels/deeplsettingspanel.h"
#include "app/panels/libretranslatesettingspanel.h"
#include "app/panels/llmsettingspanel.h"
#include "engines/apertium/apertiumdirections.h"
#include "engines/enginedescriptor.h"

#include <QList>

namespace {

template <typename Panel> EngineSettingsPanel *makePanel(const EngineDescriptor &engine, QWidget *parent)
{
    return new Panel(engine, parent);
}

const QList<EnginePanelEntry> &entries()
{
    static const QList<EnginePanelEntry> table {
        { QStringLiteral("argos"), QStringLiteral(":/icons/tab-argos.svg"),
            QStringLiteral("Argos Translate lines"), false, &makePanel<ArgosSettingsPanel> },
        { QStringLiteral("azure"), QStringLiteral(":/icons/tab-azure.svg"), QStringLiteral("Azure lines"),
            true, &makePanel<AzureSettingsPanel> },
        { QStringLiteral("apertium"), QStringLiteral(":/icons/tab-apertium.svg"),
            QStringLiteral("Apertium lines"), true, &makePanel<ApertiumSettingsPanel>,
            [](const QStringList &installed) { return apertiumMissingText(ApertiumProgramName, installed); },
            QStringLiteral("What to install for Apertium") },
        { QStringLiteral("deepl"), QStringLiteral(":/icons/tab-deepl.svg"), QStringLiteral("DeepL lines"), true,
            &makePanel<DeepLSettingsPanel> },
        { QStringLiteral("libretranslate"), QStringLiteral(":/icons/tab-libretranslate.svg"),
            QStringLiteral("LibreTranslate lines"), true, &makePanel<LibreTranslateSettingsPanel> },
        { QStringLiteral("llm"), QStringLiteral(":/icons/tab-llm.svg"), QStringLiteral("LLM lines"), true,
            &makePanel<LlmSettingsPanel> },
    };
    return table;
}

} // namespace

EnginePanelEntry enginePanelEntry(const EngineDescriptor &engine)
{
    for (const EnginePanelEntry &entry : entries()) {
        if (entry.engineId == engine.id)
            return entry;
    }
    return { engine.id, QStringLiteral(":/icons/tab-argos.svg"), engine.displayName, true,
        [](const EngineDescriptor &described, QWidget *parent) {
            return new EngineSettingsPanel(described, parent);
        } };
}
