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

// Adapts a panel's constructor to the createPanel function type.
template <typename Panel> EngineSettingsPanel *makePanel(const EngineDescriptor &engine, QWidget *parent)
{
    return new Panel(engine, parent);
}

// A panel of the declared fields, with what the engine adds below them.
std::function<EngineSettingsPanel *(const EngineDescriptor &, QWidget *)> declaredPanel(
    const EngineSettingsPanel::PartsHook &addParts = {})
{
    // addParts is captured by value, so the returned function can outlive the call.
    return [addParts](const EngineDescriptor &engine, QWidget *parent) {
        return new EngineSettingsPanel(engine, parent, addParts);
    };
}

// Where a newcomer learns to get Azure's key and region.
void addAzureHelp(EngineSettingsPanel &panel)
{
    // Added with addPart, below the declared fields.
    auto *help
        = new QPushButton(TextLookup::text(QStringLiteral("How to get &API Key and API Region")), &panel);
    help->setObjectName(QStringLiteral("azureHelpButton"));
    QObject::connect(help, &QPushButton::clicked, &panel,
        [&panel] { openUrlOrShowAddress(panel.window(), QUrl(QStringLiteral(LUMACUE_AZURE_HELP_URL))); });
    panel.addPart(help, Qt::AlignLeft);
}

// What an engine's tab needs beyond its descriptor: a panel class or a
// hook, and for a list of installed directions what to install.
struct PanelHooks
{
    QString engineId;
    std::function<EngineSettingsPanel *(const EngineDescriptor &, QWidget *)> createPanel;
    // A row that names only an id and a factory gets captions from the start and no
    // missing-directions text.
    bool captionsFromStart = true;
    std::function<QString(const QStringList &installedDirections)> missingDirectionsText = {};
    QString missingDirectionsName = {};
};

const QList<PanelHooks> &hooks()
{
    // A function-local static: it is built once, on the first call, so TextLookup::key runs only
    // then. Argos is the one engine here without captions from the start; Azure gets the declared
    // panel plus the help button.
    static const QList<PanelHooks> table {
        { QStringLiteral("argos"), &makePanel<ArgosSettingsPanel>, false },
        { QStringLiteral("azure"), declaredPanel(&addAzureHelp) },
        { QStringLiteral("apertium"), &makePanel<ApertiumSettingsPanel>, true,
            [](const QStringList &installed) { return apertiumMissingText(ApertiumProgramName, installed); },
            TextLookup::key(QStringLiteral("What to install for Apertium")) },
        { QStringLiteral("deepl"), &makePanel<DeepLSettingsPanel> },
        { QStringLiteral("libretranslate"), &makePanel<LibreTranslateSettingsPanel> },
        { QStringLiteral("llm"), &makePanel<LlmSettingsPanel> },
    };
    return table;
}

} // namespace

EnginePanelEntry enginePanelEntry(const EngineDescriptor &engine)
{
    // Defaults: a fallback tab icon when the engine has none, the display name when linesName is
    // empty, captions from the start, and a plain declared panel.
    EnginePanelEntry entry { engine.id,
        engine.tabIcon.isEmpty() ? QStringLiteral(":/icons/tab-argos.svg") : engine.tabIcon,
        engine.linesName.isEmpty() ? engine.displayName : engine.linesName, true, declaredPanel() };
    // The whole table is scanned, so if an id appeared twice the later row would win; an engine
    // with no row keeps the defaults.
    for (const PanelHooks &added : hooks()) {
        if (added.engineId == engine.id) {
            // All four fields are overwritten together, so a row without missing-directions values
            // leaves them empty.
            entry.createPanel = added.createPanel;
            entry.captionsFromStart = added.captionsFromStart;
            entry.missingDirectionsText = added.missingDirectionsText;
            entry.missingDirectionsName = added.missingDirectionsName;
        }
    }
    return entry;
}
