// Shows the main window with a loaded, partly translated file, for looking at
// it by eye (screenshots); not a test and not installed.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/pages/enginepage.h"
#include "app/updatepopup.h"
#include "desktop/desktop.h"
#include "subtitles/linelistmodel.h"
#include "support/windowtestsupport.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    TestFolders folders;
    writeBytes(folders.root.filePath(QStringLiteral("Film Night.en.srt")),
        "1\r\n00:00:01,000 --> 00:00:04,000\r\nGood evening, and welcome.\r\n\r\n"
        "2\r\n00:00:05,000 --> 00:00:08,500\r\nTonight we watch an old film together.\r\n\r\n"
        "3\r\n00:00:09,000 --> 00:00:12,000\r\nPlease switch off your phones.\r\n\r\n"
        "4\r\n00:00:12,500 --> 00:00:15,000\r\nThe film starts in a minute.\r\n");
    // --language=ID: the interface in that language (1031 German, 1055
    // Turkish), from the language files built beside this program.
    int uiLanguageId = 1033;
    for (const QString &argument : app.arguments()) {
        if (argument.startsWith(QStringLiteral("--language=")))
            uiLanguageId = argument.mid(11).toInt();
    }
    const QString languages = folders.programFolder + QStringLiteral("Languages/");
    QDir().mkpath(languages);
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/Languages"));
    for (const QString &name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), languages + name);
    MainWindow form(folders.paths(uiLanguageId));
    // --azure, --apertium: that engine's tab; Apertium translates for real.
    const bool azure = app.arguments().contains(QStringLiteral("--azure"));
    const bool apertium = app.arguments().contains(QStringLiteral("--apertium"));
    const QString engine = azure ? u"azure"_qs : apertium ? u"apertium"_qs : u"argos"_qs;
    form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(azure ? 1 : apertium ? 2 : 0);
    // --tab=ID: that engine's tab (deepl, llm...), with nothing translated.
    for (const QString &argument : app.arguments()) {
        if (argument.startsWith(QStringLiteral("--tab=")) && form.page(argument.mid(6)))
            form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))
                ->setCurrentWidget(form.page(argument.mid(6)));
    }
    form.loadFile(folders.root.filePath(QStringLiteral("Film Night.en.srt")));
    LineListModel *list = form.lineList(engine);
    const QStringList done { QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:04,000"),
        QStringLiteral("こんばんは、ようこそ。"), QString(), QStringLiteral("2"),
        QStringLiteral("00:00:05,000 --> 00:00:08,500"), QStringLiteral("今夜は一緒に古い映画を観ます。") };
    for (int i = 0; i < done.size() && i < list->count() && !apertium; ++i)
        list->setTo(i, done[i]);
    if (app.arguments().contains(QStringLiteral("--settings")))
        form.toggleSettings();
    // --size=WxH: the window at that size (or its minimum, if larger).
    for (const QString &argument : app.arguments()) {
        if (argument.startsWith(QStringLiteral("--size="))) {
            const QStringList size = argument.mid(7).split(QLatin1Char('x'));
            if (size.size() == 2)
                form.resize(size[0].toInt(), size[1].toInt());
        }
    }
    // --changed: an unsaved change (a deleted line), --ask-save: then New asks.
    if (app.arguments().contains(QStringLiteral("--changed"))
        || app.arguments().contains(QStringLiteral("--ask-save"))) {
        form.lineView(engine)->selectRow(list->count() - 1);
        form.deleteSelected();
    }
    form.show();
    // --missing-model: the failure box of an Argos run without the pair's model.
    if (app.arguments().contains(QStringLiteral("--missing-model"))) {
        QTimer::singleShot(500, &form, [&form] {
            Desktop::instance().message(&form, Desktop::Icon::Warning, QStringLiteral("WARNING"),
                QStringLiteral("No English \u2192 Japanese model is installed in this Python environment"),
                { QStringLiteral("Install"), QStringLiteral("Close") });
        });
    }
    if (apertium)
        QTimer::singleShot(
            300, form.findChild<QToolButton *>(QStringLiteral("translateButton")), &QToolButton::click);
    if (app.arguments().contains(QStringLiteral("--ask-save")))
        QTimer::singleShot(500, &form, &MainWindow::newList);
    if (app.arguments().contains(QStringLiteral("--feedback")))
        QTimer::singleShot(500, &form, &MainWindow::showFeedback);
    if (app.arguments().contains(QStringLiteral("--popup"))) {
        auto *popup = new UpdatePopup(
            QStringLiteral("2.7"), QStringLiteral("https://talvexa.example/lumacue/"), &form);
        QTimer::singleShot(500, popup, &UpdatePopup::growIn);
    }
    return app.exec();
}
