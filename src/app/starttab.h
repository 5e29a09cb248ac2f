// The tab the main window opens on.
#pragma once

#include <QList>

class EnginePage;
class Settings;

class StartTab
{
public:
    // Made before the panels start up: what the user stored is read here,
    // before a panel stores what it found by itself (a Python folder the
    // search came upon is no set-up).
    StartTab(const QList<EnginePage *> &pages, const Settings &settings);

    // The tab shown when the window last closed; at the very first start,
    // when openOnReadyEngine, the readyEngine(). nullptr: the first tab.
    EnginePage *choose(bool openOnReadyEngine) const;
    // The first engine that works without set-up: one whose installed
    // directions are listed, unless the user has stored something an engine
    // needs (a folder, a key), which says they set one up: then the first
    // tab.
    EnginePage *readyEngine() const;

private:
    const QList<EnginePage *> &m_pages;
    const Settings &m_settings;
    bool m_engineSetUp = false; // the user stored a value an engine needs
};
