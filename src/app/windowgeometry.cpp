// The main window's size and place between sessions.
#include "app/windowgeometry.h"

#include "core/settings.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

// The form earlier versions wrote: "x,y,width,height" of the client area.
// Taken once, clamped to the screen that holds its top-left corner.
bool restoreLegacyGeometry(QWidget &window, const QString &value)
{
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok[4];
    QRect rect(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || rect.width() <= 0 || rect.height() <= 0)
        return false;
    const QScreen *screen = QGuiApplication::screenAt(rect.topLeft());
    if (!screen)
        return false;
    const QRect available = screen->availableGeometry();
    // The window may not shrink below its layouts' minimum: its place
    // follows the size it really took.
    if (QLayout *layout = window.layout())
        layout->activate();
    window.resize(rect.size().boundedTo(available.size()));
    const QSize size = window.size();
    window.move(std::clamp(rect.left(), available.left(), std::max(available.left(), available.right() - size.width() + 1)),
        std::clamp(rect.top(), available.top(), std::max(available.top(), available.bottom() - size.height() + 1)));
    return true;
}

} // namespace

WindowPlacement restoreWindowGeometry(QWidget &window, const Settings &settings)
{
    WindowPlacement placement;
    const QString stored = settings.value(Settings::WindowGeometry);
    // Qt's own form keeps the frame and the screen, so the window comes back
    // where it was rather than a title bar lower, and restoreGeometry moves
    // and shrinks it onto the screen that holds it (or the primary one when
    // that screen is gone).
    const QByteArray state = QByteArray::fromBase64(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!stored.contains(QLatin1Char(',')) && !state.isEmpty())
        placement.placed = window.restoreGeometry(state);
    else
        placement.placed = restoreLegacyGeometry(window, stored);
    placement.maximized = settings.value(Settings::WindowMaximized) == QStringLiteral("1");
    return placement;
}

void saveWindowGeometry(const QWidget &window, Settings *settings)
{
    if (!settings || !settings->canSave())
        return;
    (void)settings->setValue(Settings::WindowGeometry, QString::fromLatin1(window.saveGeometry().toBase64()));
    (void)settings->setValue(
        Settings::WindowMaximized, window.isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
}
