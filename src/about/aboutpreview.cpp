// Shows the About dialog on its own, for looking at it by hand.
// --egg double-clicks the icon after a second; --menu opens the Info menu.
#include "about/aboutdialog.h"

#include "core/appinfo.h"
#include "i18n/textlookup.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Read after the QApplication is built, so any arguments Qt consumes itself are already gone
    // from the list.
    const QStringList args = QCoreApplication::arguments();

    AppInfo info;
    info.companyName = QStringLiteral("TALVEXA");
    info.productName = QStringLiteral("Lumacue");
    info.versionText = QStringLiteral("2.6");
    info.baseCaption = QStringLiteral("TALVEXA - Lumacue");
    info.programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    info.dataFolder = info.programFolder;
    // The information and the text lookup are in place before the dialog below is constructed.
    setAppInfo(info);
    // A failed load is only reported on the console; the preview still shows the dialog.
    if (const Result<void> loaded
        = TextLookup::load(info.programFolder + QStringLiteral("Languages"), userUiLanguageId());
        !loaded)
        qWarning("%s", qUtf8Printable(loaded.error()));

    AboutDialog box;
    if (args.contains(QStringLiteral("--egg"))) {
        // With the dialog as context, the call is dropped if the dialog is gone before the second
        // passes.
        QTimer::singleShot(1000, &box, [&box] {
            auto *icon = box.findChild<QLabel *>(QStringLiteral("programIcon"));
            // The centre of the icon in its own coordinates, e.g. a 48 by 48 label gives (24, 24);
            // the global point is the same spot on the screen.
            const QPointF at(icon->width() / 2.0, icon->height() / 2.0);
            QMouseEvent click(QEvent::MouseButtonDblClick, at, icon->mapToGlobal(at), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
            // Delivered at once, as a real double-click on the icon would be.
            QCoreApplication::sendEvent(icon, &click);
        });
    }
    if (args.contains(QStringLiteral("--menu"))) {
        QTimer::singleShot(
            1000, &box, [&box] { box.findChild<QPushButton *>(QStringLiteral("infoButton"))->click(); });
    }
    // Both timers fire inside this modal loop.
    box.exec();
    return 0;
}
