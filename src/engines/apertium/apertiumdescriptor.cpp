// Apertium as the window and the command line know it.
#include "engines/apertium/apertiumdescriptor.h"

#include "engines/apertium/apertiumdirections.h"
#include "engines/apertium/apertiumengine.h"
#include "engines/apertium/apertiumlanguages.h"
#include "i18n/textlookup.h"

// Built on the first call and shared after that; each call of create makes a new engine, and
// installedDirections asks listedApertiumDirections, which runs the program once per path and
// keeps its answer.
const EngineDescriptor &apertiumEngineDescriptor()
{
    // There are no engine settings; eng-spa, the default direction, is the pair that the install
    // hint in commandLineName puts in place.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("apertium"),
        .displayName = TextLookup::key(QStringLiteral("Apertium (Offline)")),
        .create = [] { return std::unique_ptr<TranslationEngine>(std::make_unique<ApertiumEngine>()); },
        // What it offers is what is installed: no fixed table.
        .languages = {
            .kind = EngineLanguageChoice::Kind::InstalledDirections,
            .installedDirections = [] { return listedApertiumDirections(); },
            .directionEntry = &apertiumDirectionEntry,
            .directionKey = QStringLiteral("ApertiumDirection"),
            .defaultDirection = QStringLiteral("eng-spa"),
        },
        .settings = {},
        .commandLineName = QStringLiteral("Apertium (offline; apt install apertium apertium-eng-spa)"),
        .tabIcon = QStringLiteral(":/icons/tab-apertium.svg"),
        .linesName = TextLookup::key(QStringLiteral("Apertium lines")),
    };
    return descriptor;
}
