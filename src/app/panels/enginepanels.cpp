// The window's part of each engine, by engine id.
#include "app/panels/enginepanels.h"

#include "app/panels/apertiumsettingspanel.h"
#include "app/panels/argossettingspanel.h"
#include "app/panels/deeplsettingspanel.h"
#include "app/panels/libretranslatesettingspanel.h"
#include "app/panels/llmsettingspanel.h"
#include "buildconfig.h"
#include "desktop/desktop.h"
#include "engines/apertium/apertiumdirections.h"
#include "engines/enginedescriptor.h"
#include "i18n/textlookup.h"

#include <QList>
#include <QPushButton>
#include <QUrl>

namespace {

template <typename Panel> EngineSettingsPanel *makePanel(const EngineDescriptor &engine, QWidget *parent)
{
    return new Panel(engine, parent);
}

// A panel of the declared fields, with what the engine adds below them.
std::function<EngineSettingsPanel *(const EngineDescriptor &, QWidget *)> declaredPanel(
    const EngineSettingsPanel::PartsHook &addParts = {})
{
    return [addParts](const EngineDescriptor &engine, QWidget *parent) {
        return new EngineSettingsPanel(engine, parent, addParts);
    };
}

// Where a newcomer learns to get Azure's key and region.
void addAzureHelp(EngineSettingsPanel &panel)
{
    auto *help
        = new QPushButton(TextLookup::text(QStringLiteral("How to get &API Key and API Region")), &panel);
    help->setObjectName(QStringLiteral("azureHelpButton"));
    QObject::connect(help, &QPushButton::clicked, &panel,
        [&panel] { openUrlOrShowAddress(panel.window(), QUrl(QStringLiteral(LUMACUE_AZURE_HELP_URL))); });
    panel.addPart(help, Qt::AlignLeft);
}

const QList<EnginePanelEntry> &entries()
{
    static const QList<EnginePanelEntry> table {
        { QStringLiteral("argos"), QStringLiteral(":/icons/tab-argos.svg"),
            TextLookup::key(QStringLiteral("Argos Translate lines")), false, &makePanel<ArgosSettingsPanel> },
        { QStringLiteral("azure"), QStringLiteral(":/icons/tab-azure.svg"),
            TextLookup::key(QStringLiteral("Azure lines")), true, declaredPanel(&addAzureHelp) },
        { QStringLiteral("apertium"), QStringLiteral(":/icons/tab-apertium.svg"),
            TextLookup::key(QStringLiteral("Apertium lines")), true, &makePanel<ApertiumSettingsPanel>,
            [](const QStringList &installed) { return apertiumMissingText(ApertiumProgramName, installed); },
            TextLookup::key(QStringLiteral("What to install for Apertium")) },
        { QStringLiteral("deepl"), QStringLiteral(":/icons/tab-deepl.svg"),
            TextLookup::key(QStringLiteral("DeepL lines")), true, &makePanel<DeepLSettingsPanel> },
        { QStringLiteral("libretranslate"), QStringLiteral(":/icons/tab-libretranslate.svg"),
            TextLookup::key(QStringLiteral("LibreTranslate lines")), true,
            &makePanel<LibreTranslateSettingsPanel> },
        { QStringLiteral("llm"), QStringLiteral(":/icons/tab-llm.svg"),
            TextLookup::key(QStringLiteral("LLM lines")), true, &makePanel<LlmSettingsPanel> },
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
    return { engine.id, QStringLiteral(":/icons/tab-argos.svg"), engine.displayName, true, declaredPanel() };
}
