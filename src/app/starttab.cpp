// The tab the main window opens on.
#include "app/starttab.h"

#include "app/pages/enginepage.h"
#include "core/settings.h"
#include "engines/enginedescriptor.h"

#include <QComboBox>

StartTab::StartTab(const QList<EnginePage *> &pages, const Settings &settings)
    : m_pages(pages)
    , m_settings(settings)
{
    // A required value without a default is one the user gave (a Python
    // folder, an API key kept in settings.ini).
    for (const EnginePage *each : m_pages) {
        for (const EngineSettingDeclaration &declared : each->engine().settings) {
            if (declared.required && declared.defaultValue.isEmpty()
                && !m_settings.value(declared.key, QString()).trimmed().isEmpty())
                m_engineSetUp = true;
        }
    }
}

EnginePage *StartTab::choose(bool openOnReadyEngine) const
{
    if (const std::optional<QString> last = m_settings.stored(Settings::LastTab)) {
        for (EnginePage *page : m_pages) {
            if (page->engine().id == *last)
                return page;
        }
        return nullptr;
    }
    return openOnReadyEngine ? readyEngine() : nullptr;
}

EnginePage *StartTab::readyEngine() const
{
    if (m_engineSetUp)
        return m_pages.first();
    // The pickers hold the installed directions once they are listed.
    for (EnginePage *each : m_pages) {
        if (each->engine().languages.kind == EngineLanguageChoice::Kind::InstalledDirections
            && each->fromPicker()->count() > 0)
            return each;
    }
    return m_pages.first();
}
