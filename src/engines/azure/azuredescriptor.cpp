// Microsoft Azure Translator as the window and the command line know it.
#include "engines/azure/azuredescriptor.h"

#include "engines/azure/azureengine.h"
#include "engines/azure/azurelanguages.h"
#include "i18n/textlookup.h"

namespace {

// The key and the region share one box: the service needs both.
// Each paragraph is looked up on its own: a language file entry is one line.
const QString CredentialsMissingText
    = TextLookup::key(QStringLiteral("Please enter your credentials for Microsoft Azure."))
    + QStringLiteral("\r\r") + TextLookup::key(QStringLiteral("(2,000,000 characters per month is free)"));
// The key and the region entries share this caption and the text above it, so a missing value in
// either one brings up the same message, which names both.
const QString CredentialsCaption = TextLookup::key(QStringLiteral("CREDENTIALS"));

} // namespace

// The descriptor is a function-local static, built on the first call and kept for the rest of the
// program, so every caller gets a reference to the same object.
const EngineDescriptor &azureEngineDescriptor()
{
    // There are four settings. The key is secret and required, is read from LUMACUE_AZURE_KEY and
    // has no command-line option. The region is required and defaults to eastus. The endpoint is
    // optional and hidden, is marked as an address and defaults to AzureEngine::DefaultEndpoint.
    // The parallel count defaults to 1, and its key, AzureRequestsAtOnce, also appears as
    // requestsAtOnceKey. The language pair defaults to en and ja, is stored under AzureFrom and
    // AzureTo, and points at the table that azureLanguageEntries returns, so that table must
    // outlive this descriptor.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("azure"),
        .displayName = TextLookup::key(QStringLiteral("Microsoft Azure API (Online)")),
        .create = [] { return std::unique_ptr<TranslationEngine>(std::make_unique<AzureEngine>()); },
        .languages = {
            .kind = EngineLanguageChoice::Kind::FixedTable,
            .entries = &azureLanguageEntries(),
            .defaultFromCode = QStringLiteral("en"),
            .defaultToCode = QStringLiteral("ja"),
            .fromKey = QStringLiteral("AzureFrom"),
            .toKey = QStringLiteral("AzureTo"),
        },
        .settings = {
            {
                // Never an option: an argument would show in the process list.
                .key = AzureEngine::KeySetting,
                .defaultValue = QString(),
                .required = true,
                .secret = true,
                .missingText = CredentialsMissingText,
                .missingCaption = CredentialsCaption,
                .environmentVariable = QStringLiteral("LUMACUE_AZURE_KEY"),
                .commandLineMissing = QStringLiteral("no Azure API key: set the environment variable "
                                                     "LUMACUE_AZURE_KEY or enter the key in Lumacue's settings"),
                .label = TextLookup::key(QStringLiteral("API &Key:")),
                .fieldName = QStringLiteral("apiKeyEdit"),
            },
            {
                .key = AzureEngine::RegionSetting,
                .defaultValue = QStringLiteral("eastus"),
                .required = true,
                .secret = false,
                .missingText = CredentialsMissingText,
                .missingCaption = CredentialsCaption,
                .optionName = QStringLiteral("region"),
                .optionValueName = QStringLiteral("REGION"),
                .optionHelp = QStringLiteral("Azure region (default: the stored one, else eastus)"),
                .commandLineMissing
                = QStringLiteral("no Azure region: pass --region REGION or enter it in Lumacue's settings"),
                .label = TextLookup::key(QStringLiteral("API Re&gion:")),
                .fieldName = QStringLiteral("regionEdit"),
            },
            {
                .key = AzureEngine::EndpointSetting,
                .defaultValue = AzureEngine::DefaultEndpoint,
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("endpoint"),
                .optionValueName = QStringLiteral("URL"),
                .optionHelp = QStringLiteral("Azure Translator address\n"
                                             "(default: https://api.cognitive.microsofttranslator.com)"),
                .address = true,
                .hidden = true,
            },
            {
                .key = QStringLiteral("AzureRequestsAtOnce"),
                .defaultValue = QStringLiteral("1"),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("parallel"),
                .optionValueName = QStringLiteral("N"),
                .optionHelp = QStringLiteral("Azure requests in flight at once (default: the stored number, else 1)"),
            },
        },
        .requestsAtOnceKey = QStringLiteral("AzureRequestsAtOnce"),
        .commandLineName = QStringLiteral("Microsoft Azure Translator"),
        .panelHeading = TextLookup::key(QStringLiteral("Microsoft Azure Credentials (Cognitive Services - Translator)")),
        .tabIcon = QStringLiteral(":/icons/tab-azure.svg"),
        .linesName = TextLookup::key(QStringLiteral("Azure lines")),
    };
    // A reference to the static is returned, so the pointers and strings inside it stay valid
    // after the call.
    return descriptor;
}
