// settings.ini: the program's own keys with their defaults, and any key by name.
#pragma once

#include "core/inifile.h"

#include <QString>

#include <optional>

class Settings
{
public:
    // The program's own keys; each engine declares its keys (KeyAzure,
    // ArgosFrom, ApertiumDirection, ...) with their defaults in its descriptor.
    enum Key {
        WindowGeometry, // "x,y,width,height" of the main window when it closed
        WindowMaximized, // "1" when it closed maximized
        WholeCues, // "1": the text lines of a cue go to the engine as one sentence
        KeepTags, // "1": formatting tags are kept out of what the engine sees
        UseMemory, // "1": a run asks the translation memory before sending and keeps what it gets
        LastTab, // the engine id of the tab shown when the window last closed
        KeyCount
    };

    // Opens (but does not create) settings.ini in dataFolder.
    explicit Settings(const QString &dataFolder);

    static QString keyName(Key key);
    static QString defaultValue(Key key);

    const QString &path() const { return m_ini.path(); }

    // The stored value, or nothing when the key is missing.
    std::optional<QString> stored(Key key) const;
    // The stored value, or the key's default when it is missing.
    QString value(Key key) const;
    // Writes at once; fails with "Unable to write to <path>" (see IniFile).
    // Line breaks in value are dropped.
    Result<void> setValue(Key key, const QString &value);
    Result<void> remove(Key key);

    // The same by a key's name in settings.ini, for keys that their owner
    // declares (an engine's descriptor) rather than this table.
    std::optional<QString> stored(const QString &key) const;
    QString value(const QString &key, const QString &defaultValue) const;
    Result<void> setValue(const QString &key, const QString &value);
    Result<void> remove(const QString &key);

    // False when changes cannot be saved: the folder allows no new files (a
    // safe save needs one), the file is read-only, or checkReadable() fails.
    // checkCanSave() says why.
    bool canSave() const { return checkCanSave().ok(); }
    Result<void> checkCanSave() const { return m_ini.checkCanSave(); }
    // Fails when settings.ini is there but is no file to read (a pipe, a
    // device, more than 1 MB): every key then has its default and
    // checkCanSave() refuses, so the file stays as it is. The message names
    // the file and why; the caller says it once.
    Result<void> checkReadable() const { return m_ini.checkReadable(); }

    static inline const QString Section = QStringLiteral("Settings");
    static inline const QString FileName = QStringLiteral("settings.ini");

private:
    IniFile m_ini;
};
