// The main window's size and place, kept in settings.ini between sessions.
#pragma once

class QWidget;
class Settings;

struct WindowPlacement
{
    bool placed = false; // the stored size and place were taken
    bool maximized = false; // the window closed maximized
};

// The size and place the window had when it last closed, on the screen that
// held it and within that screen; when none is stored it is left to be centred.
WindowPlacement restoreWindowGeometry(QWidget &window, const Settings &settings);
// Writes them back; nothing when there is no store or it cannot be saved.
void saveWindowGeometry(const QWidget &window, Settings *settings);
