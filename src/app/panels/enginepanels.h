// What the window makes of each registered engine: its tab's icon and the
// names a screen reader gives its widgets, from the descriptor, and its
// settings panel: the one built from the descriptor, with an engine's
// hook or panel class where it needs more.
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

// The entry of an engine; the declared panel for one without hooks.
EnginePanelEntry enginePanelEntry(const EngineDescriptor &engine);
