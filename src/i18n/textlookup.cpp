// Interface texts: the English key in, the loaded language's text out.
#include "i18n/textlookup.h"

namespace TextLookup {

void load(const QString &languageFolder, int uiLanguageId)
{
    Q_UNUSED(languageFolder);
    Q_UNUSED(uiLanguageId); // TODO(i18n)
}

QString text(const QString &key)
{
    return key;
}

void reset()
{
}

} // namespace TextLookup

int userUiLanguageId()
{
    return 1033;
}

int uiLanguageIdFor(const QString &bcp47Name)
{
    Q_UNUSED(bcp47Name);
    return 0;
}
