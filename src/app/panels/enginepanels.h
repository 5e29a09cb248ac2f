// What the window adds to each registered engine: its tab's icon, the
// names a screen reader gives its widgets, and its settings panel. One
// entry per engine id; an engine without one gets a panel of the shared
// options only.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class EngineSettingsPanel;
class QWidget;
struct EngineDescriptor;

struct EnginePanelEntry
{
    QString engineId;
    QString tabIcon; // a resource path
    QString linesName; // the line list's accessible name
    // The list's column captions follow the pickers from start-up; without
    // it they say From and To until a picker changes or a run starts.
    bool captionsFromStart = false;
    std::function<EngineSettingsPanel *(const EngineDescriptor &engine, QWidget *parent)> createPanel;
    // Engines that offer the installed directions: what to install when
    // none is there, and the accessible name of the note that says so.
    std::function<QString(const QStringList &installedDirections)> missingDirectionsText = {};
    QString missingDirectionsName = {};
};

// The entry of engineId; one with a plain panel for an engine without one.
EnginePanelEntry enginePanelEntry(const EngineDescriptor &engine);
