// LibreTranslate as the window and the command line know it.
#include "engines/libretranslate/libretranslatedescriptor.h"

#include "engines/libretranslate/libretranslateengine.h"
#include "engines/libretranslate/libretranslatelanguages.h"
#include "i18n/textlookup.h"

// The descriptor is built once, on the first call, and every caller gets a reference to that same
// object.
const EngineDescriptor &libreTranslateEngineDescriptor()
{
    // The languages come from a fixed table and default to en into de, stored under their own From
    // and To keys. There are three settings. The address is optional; a blank address uses
    // DefaultAddress, and it is given as --endpoint, with --server as an alias. The key is secret
    // and has an environment variable but no option. The requests-at-once count is --parallel N.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("libretranslate"),
        .displayName = QStringLiteral("LibreTranslate"),
        .create = [] { return std::unique_ptr<TranslationEngine>(std::make_unique<LibreTranslateEngine>()); },
        .languages = {
            .kind = EngineLanguageChoice::Kind::FixedTable,
            .entries = &libreTranslateLanguageEntries(),
            .defaultFromCode = QStringLiteral("en"),
            .defaultToCode = QStringLiteral("de"),
            .fromKey = QStringLiteral("LibreTranslateFrom"),
            .toKey = QStringLiteral("LibreTranslateTo"),
        },
        .settings = {
            {
                .key = LibreTranslateEngine::AddressSetting,
                .defaultValue = LibreTranslateEngine::DefaultAddress,
                .required = false, // blank: the default address
                .secret = false,
                // Every engine that takes an address takes it as --endpoint;
                // scripts written for --server keep working.
                .optionName = QStringLiteral("endpoint"),
                .optionValueName = QStringLiteral("URL"),
                .optionHelp = QStringLiteral("LibreTranslate server address (default: the stored one, else\n"
                                             "http://localhost:5000)"),
                .optionAliases = { QStringLiteral("server") },
                .address = true,
                .label = TextLookup::key(QStringLiteral("Server &address:")),
                .fieldName = QStringLiteral("libretranslateAddressEdit"),
                .placeholder = LibreTranslateEngine::DefaultAddress,
                .toolTip = TextLookup::key(
                    QStringLiteral("One server, or the address of a load balancer in front of several")),
            },
            {
                // Only a server started with keys asks for one. Never an
                // option: an argument would show in the process list.
                .key = LibreTranslateEngine::KeySetting,
                .defaultValue = QString(),
                .required = false,
                .secret = true,
                .environmentVariable = QStringLiteral("LUMACUE_LIBRETRANSLATE_KEY"),
                .label = TextLookup::key(QStringLiteral("API &Key:")),
                .fieldName = QStringLiteral("libretranslateKeyEdit"),
                .placeholder = TextLookup::key(QStringLiteral("Only if the server asks for one")),
            },
            {
                .key = LibreTranslateEngine::RequestsAtOnceSetting,
                .defaultValue = QString::number(LibreTranslateEngine::DefaultRequestsAtOnce),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("parallel"),
                .optionValueName = QStringLiteral("N"),
                .optionHelp = QStringLiteral("LibreTranslate requests in flight at once (default: the stored number, else 1)"),
            },
        },
        .requestsAtOnceKey = LibreTranslateEngine::RequestsAtOnceSetting,
        .commandLineName = QStringLiteral("LibreTranslate server"),
        .tabIcon = QStringLiteral(":/icons/tab-libretranslate.svg"),
        .linesName = TextLookup::key(QStringLiteral("LibreTranslate lines")),
    };
    // RequestsAtOnceSetting is listed both as a setting and as requestsAtOnceKey. Its default text
    // is DefaultRequestsAtOnce written as a number, and checkSettings rejects a stored value
    // outside 1 to MaxRequestsAtOnce.
    return descriptor;
}
