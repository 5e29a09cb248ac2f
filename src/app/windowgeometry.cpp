// The main window's size and place between sessions.
#include "app/windowgeometry.h"

#include "core/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

WindowPlacement restoreWindowGeometry(QWidget &window, const Settings &settings)
{
    WindowPlacement placement;
    const QStringList parts = settings.value(Settings::WindowGeometry).split(QLatin1Char(','));
    if (parts.size() == 4) {
        bool ok[4];
        const QRect rect(
            parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && rect.width() > 0 && rect.height() > 0
            && QGuiApplication::screenAt(rect.topLeft())) {
            window.resize(rect.size());
            window.move(rect.topLeft());
            placement.placed = true;
        }
    }
    placement.maximized = settings.value(Settings::WindowMaximized) == QStringLiteral("1");
    return placement;
}

void saveWindowGeometry(const QWidget &window, Settings *settings)
{
    if (!settings || !settings->canSave())
        return;
    const QRect rect = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    const QString text
        = QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    (void)settings->setValue(Settings::WindowGeometry, text);
    (void)settings->setValue(
        Settings::WindowMaximized, window.isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
}
