// DeepL as the window and the command line know it.
#include "engines/deepl/deepldescriptor.h"

#include "engines/deepl/deeplengine.h"
#include "engines/deepl/deepllanguages.h"
#include "i18n/textlookup.h"

// The descriptor is built once, on the first call, as a function-local static and returned by
// reference from then on; create makes a new DeepLEngine each time it is called.
const EngineDescriptor &deeplEngineDescriptor()
{
    // Of the four settings, only the key has no command-line option: it comes from the stored
    // settings or the environment variable. Its missing text joins two looked-up keys with "\r\r"
    // between them. The endpoint is marked as an address, and the requests-at-once default is
    // DeepLEngine's constant written as a number.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("deepl"),
        .displayName = QStringLiteral("DeepL"),
        .create = [] { return std::unique_ptr<TranslationEngine>(std::make_unique<DeepLEngine>()); },
        .languages = {
            .kind = EngineLanguageChoice::Kind::FixedTable,
            .entries = &deeplLanguageEntries(),
            .defaultFromCode = QStringLiteral("EN"),
            .defaultToCode = QStringLiteral("DE"),
            .fromKey = QStringLiteral("DeepLFrom"),
            .toKey = QStringLiteral("DeepLTo"),
        },
        .settings = {
            {
                // Never an option: an argument would show in the process list.
                .key = DeepLEngine::KeySetting,
                .defaultValue = QString(),
                .required = true,
                .secret = true,
                .missingText = TextLookup::key(QStringLiteral("Please enter your DeepL API key."))
                    + QStringLiteral("\r\r")
                    + TextLookup::key(QStringLiteral("(500,000 characters per month are free)")),
                .missingCaption = TextLookup::key(QStringLiteral("CREDENTIALS")),
                .environmentVariable = QStringLiteral("LUMACUE_DEEPL_KEY"),
                .commandLineMissing = QStringLiteral("no DeepL API key: set the environment variable "
                                                     "LUMACUE_DEEPL_KEY or enter the key in Lumacue's settings"),
                .label = TextLookup::key(QStringLiteral("API &Key:")),
                .fieldName = QStringLiteral("deeplKeyEdit"),
            },
            {
                .key = DeepLEngine::FormalitySetting,
                .defaultValue = QStringLiteral("default"),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("formality"),
                .optionValueName = QStringLiteral("FORMALITY"),
                .optionHelp = QStringLiteral("DeepL formality where the language has it: default, more or less"),
            },
            {
                .key = DeepLEngine::EndpointSetting,
                .defaultValue = QString(),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("endpoint"),
                .optionValueName = QStringLiteral("URL"),
                .optionHelp = QStringLiteral("DeepL address (default: https://api-free.deepl.com for a key "
                                             "ending in :fx, else https://api.deepl.com)"),
                .address = true,
                .label = TextLookup::key(QStringLiteral("Ser&ver address:")),
                .fieldName = QStringLiteral("deeplAddressEdit"),
            },
            {
                .key = DeepLEngine::RequestsAtOnceSetting,
                .defaultValue = QString::number(DeepLEngine::DefaultRequestsAtOnce),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("parallel"),
                .optionValueName = QStringLiteral("N"),
                .optionHelp = QStringLiteral("DeepL requests in flight at once (default: the stored number, else 1)"),
            },
        },
        .requestsAtOnceKey = DeepLEngine::RequestsAtOnceSetting,
        .commandLineName = QStringLiteral("DeepL API"),
        .tabIcon = QStringLiteral(":/icons/tab-deepl.svg"),
        .linesName = TextLookup::key(QStringLiteral("DeepL lines")),
    };
    // Each call returns the same object, so references taken from it, such as the language entries
    // pointer, stay valid.
    return descriptor;
}
