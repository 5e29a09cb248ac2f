// settings.ini: the program's own keys with their defaults, and any key by name.
#include "core/settings.h"

#include <array>

namespace {

// Holds UTF-16 literals rather than QStrings so the table can be constexpr; keyName() and
// defaultValue() build a QString from them on each call.
struct KeyInfo
{
    const char16_t *name;
    const char16_t *defaultValue;
};

// In the order of the Key enum.
constexpr std::array<KeyInfo, Settings::KeyCount> keyTable { {
    { u"WindowGeometry", u"" },
    { u"WindowMaximized", u"0" },
    { u"WholeCues", u"0" },
    { u"KeepTags", u"1" },
    { u"UseMemory", u"1" },
    { u"LastTab", u"" },
} };

} // namespace

// The folder and the file name are joined as they stand, so dataFolder must end in a separator, as
// each chooseDataFolder() result does.
Settings::Settings(const QString &dataFolder)
    : m_ini(dataFolder + FileName)
{ }

QString Settings::keyName(Key key)
{
    // Indexes keyTable by the enum's value, so the table's rows must stay in the order of Key.
    return QString::fromUtf16(keyTable[size_t(key)].name);
}

QString Settings::defaultValue(Key key)
{
    return QString::fromUtf16(keyTable[size_t(key)].defaultValue);
}

std::optional<QString> Settings::stored(Key key) const
{
    return stored(keyName(key));
}

QString Settings::value(Key key) const
{
    // Only a missing key gives the default: a stored "WholeCues=" returns an empty string, not
    // "0".
    return value(keyName(key), defaultValue(key));
}

Result<void> Settings::setValue(Key key, const QString &value)
{
    return setValue(keyName(key), value);
}

Result<void> Settings::remove(Key key)
{
    return remove(keyName(key));
}

std::optional<QString> Settings::stored(const QString &key) const
{
    return m_ini.value(Section, key);
}

QString Settings::value(const QString &key, const QString &defaultValue) const
{
    return stored(key).value_or(defaultValue);
}

Result<void> Settings::setValue(const QString &key, const QString &value)
{
    return m_ini.setValue(Section, key, value);
}

Result<void> Settings::remove(const QString &key)
{
    return m_ini.remove(Section, key);
}
