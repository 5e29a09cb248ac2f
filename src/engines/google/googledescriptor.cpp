// Google Cloud Translation as the window and the command line know it.
#include "engines/google/googledescriptor.h"

#include "engines/google/googleengine.h"
#include "engines/google/googlelanguages.h"
#include "i18n/textlookup.h"

// The descriptor is built once, on the first call, as a function-local static; every caller gets a
// reference to that one object, and registeredEngines keeps a pointer to it.
const EngineDescriptor &googleEngineDescriptor()
{
    // Designated initializers must follow EngineDescriptor's declaration order; fields left out
    // keep their defaults, so panelHeading falls back to displayName and commandLineProblem is
    // empty. Only the key setting is required, and it alone has no option: lumacue-cli reads it
    // from LUMACUE_GOOGLE_KEY before the store. The endpoint's placeholder shows the default that
    // baseAddress uses when the field is blank. The requests-at-once setting has no label, so the
    // shared panel shows no field for it, and requestsAtOnceKey names it so a run drives that many
    // engines.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("google"),
        .displayName = QStringLiteral("Google"),
        .create = [] { return std::unique_ptr<TranslationEngine>(std::make_unique<GoogleEngine>()); },
        .languages = {
            .kind = EngineLanguageChoice::Kind::FixedTable,
            .entries = &googleLanguageEntries(),
            .defaultFromCode = QStringLiteral("en"),
            .defaultToCode = QStringLiteral("de"),
            .fromKey = QStringLiteral("GoogleFrom"),
            .toKey = QStringLiteral("GoogleTo"),
        },
        .settings = {
            {
                // Never an option: an argument would show in the process list.
                .key = GoogleEngine::KeySetting,
                .defaultValue = QString(),
                .required = true,
                .secret = true,
                .missingText = TextLookup::key(QStringLiteral("Please enter your Google Cloud API key.")),
                .missingCaption = TextLookup::key(QStringLiteral("CREDENTIALS")),
                .environmentVariable = QStringLiteral("LUMACUE_GOOGLE_KEY"),
                .commandLineMissing = QStringLiteral("no Google Cloud API key: set the environment variable "
                                                     "LUMACUE_GOOGLE_KEY or enter the key in Lumacue's settings"),
                .label = TextLookup::key(QStringLiteral("API &Key:")),
                .fieldName = QStringLiteral("googleKeyEdit"),
            },
            {
                .key = GoogleEngine::EndpointSetting,
                .defaultValue = QString(),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("endpoint"),
                .optionValueName = QStringLiteral("URL"),
                .optionHelp = QStringLiteral("Google Cloud Translation address (default:\n"
                                             "https://translation.googleapis.com)"),
                .address = true,
                .label = TextLookup::key(QStringLiteral("Ser&ver address:")),
                .fieldName = QStringLiteral("googleAddressEdit"),
                .placeholder = GoogleEngine::DefaultEndpoint,
            },
            {
                .key = GoogleEngine::RequestsAtOnceSetting,
                .defaultValue = QString::number(GoogleEngine::DefaultRequestsAtOnce),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("parallel"),
                .optionValueName = QStringLiteral("N"),
                .optionHelp = QStringLiteral("Google requests in flight at once (default: the stored number, else 1)"),
            },
        },
        .requestsAtOnceKey = GoogleEngine::RequestsAtOnceSetting,
        .commandLineName = QStringLiteral("Google Cloud Translation API"),
        .tabIcon = QStringLiteral(":/icons/tab-google.svg"),
        .linesName = TextLookup::key(QStringLiteral("Google lines")),
    };
    // A function-local static lives until the program ends, so the pointers that registeredEngines
    // and engineById hand out stay valid throughout.
    return descriptor;
}
