// Translation runs started from the main window, against a stand-in Azure
// Translator on 127.0.0.1 and a stand-in argostranslate package.
#include "app/mainwindow.h"
#include "app/pages/enginepage.h"
#include "app/panels/enginesettingspanel.h"
#include "app/pipinstalldialog.h"
#include "app/runfeedback.h"
#include "argosstandin.h"
#include "azurewindow.h"
#include "engines/apertium/apertiumdirections.h"
#include "engines/azure/azureengine.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "i18n/textlookup.h"
#include "subtitles/linelistmodel.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <memory>

namespace {

// Finds a QAction anywhere under the window by its object name. findChild returns null when no
// object has that name, and the tests use the result directly, so every name passed here must
// exist in the window.
QAction *action(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1StringView(name));
}

// Does the same lookup for QToolButton. A button and an action with the same role, such as
// settingsButton and settingsAction, are separate objects, and several tests check that the two
// stay in step.
QToolButton *button(QWidget *window, const char *name)
{
    return window->findChild<QToolButton *>(QLatin1StringView(name));
}

} // namespace

// Each slot builds its own MainWindow, or an AzureWindow around one, over fresh TestFolders and a
// FakeDesktop. The tests read message boxes and beeps from the FakeDesktop's messages and beeps,
// and fill its messageAnswers and fileAnswers queues beforehand.
class TestMainWindowRun : public QObject
{
    Q_OBJECT

private slots:
    // An Azure run with a blank region fails its settings check before any request is sent. The
    // user gets one Information box and the Settings toggle switches on with only the Azure panel
    // shown. The window stays idle and does not beep.
    void missingCredentialsOpenTheAzurePanelOnly()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // The key store loads asynchronously. Waiting for isLoaded makes the click below reach the
        // settled credentials check rather than the keychain wait that
        // translateWaitsForTheKeychain covers.
        QTRY_VERIFY(form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
                        ->keyStore()
                        ->isLoaded());
        // Tab index 1 is the Azure page, 0 is Argos and 2 is Apertium, the same pairing
        // settingsShowEveryTabsPanel walks through.
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        // A region made only of spaces is treated as missing, just like an empty field.
        form.findChild<QLineEdit *>(QStringLiteral("regionEdit"))->setText(QStringLiteral("  "));
        // Giving the list a line means it is the settings check, not an empty list, that stops the
        // run.
        form.lineList(u"azure")->setLines({ QStringLiteral("Hello") });
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton);

        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Information);
        QCOMPARE(desktop.messages[0].caption, QStringLiteral("CREDENTIALS"));
        // The text uses bare \r as line breaks, doubled for a blank line. The comparison is exact,
        // so any change to the wording or the separators fails here.
        QCOMPARE(desktop.messages[0].text,
            QStringLiteral("Please enter your credentials for Microsoft Azure.\r\r(2,000,000 characters per "
                           "month is free)"));
        QVERIFY(action(&form, "settingsAction")->isChecked());
        QVERIFY(!form.settingsPanel(u"azure")->isHidden());
        QVERIFY(form.settingsPanel(u"argos")->isHidden());
        // The run never started, so Translate is still shown and Stop is still hidden.
        QVERIFY(!button(&form, "translateButton")->isHidden());
        QVERIFY(button(&form, "stopButton")->isHidden());
        // A beep marks the end of a run, and a refused start makes none.
        QCOMPARE(desktop.beeps, 0);

        // One Settings command hides the panels again.
        action(&form, "settingsAction")->trigger();
        QVERIFY(form.settingsPanel(u"azure")->isHidden());
    }

    // The credentials box opened the Azure panel alone: on another tab the
    // Settings button is not pressed over a hidden panel, and one press shows
    // that tab's panel.
    void settingsButtonFollowsTheShownTab()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        QTRY_VERIFY(form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
                        ->keyStore()
                        ->isLoaded());
        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        tabs->setCurrentIndex(1);
        form.findChild<QLineEdit *>(QStringLiteral("regionEdit"))->setText(QStringLiteral("  "));
        form.lineList(u"azure")->setLines({ QStringLiteral("Hello") });
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton);
        QCOMPARE(desktop.messages.size(), 1);
        // The failed check left the Settings button pressed while the Azure tab is shown.
        QVERIFY(button(&form, "settingsButton")->isChecked());

        // The Argos tab's panel was never opened. Switching to it releases both the button and the
        // action, so they follow the shown tab's panel rather than acting as one global toggle.
        tabs->setCurrentIndex(0);
        QVERIFY(form.settingsPanel(u"argos")->isHidden());
        QVERIFY(!button(&form, "settingsButton")->isChecked());
        QVERIFY(!action(&form, "settingsAction")->isChecked());
        // One click now opens the Argos panel alone.
        QTest::mouseClick(button(&form, "settingsButton"), Qt::LeftButton);
        QVERIFY(!form.settingsPanel(u"argos")->isHidden());
        QVERIFY(button(&form, "settingsButton")->isChecked());

        // The Azure panel stayed open all along.
        tabs->setCurrentIndex(1);
        QVERIFY(!form.settingsPanel(u"azure")->isHidden());
        QVERIFY(button(&form, "settingsButton")->isChecked());
        // On the Azure tab the button is pressed again. One click hides the Azure panel, and the
        // Argos panel opened earlier is hidden as well.
        QTest::mouseClick(button(&form, "settingsButton"), Qt::LeftButton);
        QVERIFY(form.settingsPanel(u"azure")->isHidden());
        QVERIFY(form.settingsPanel(u"argos")->isHidden());
    }

    // A run on the Argos tab with no Python folder fails its check. Unlike the Azure credentials
    // case, both engines' panels open.
    void missingPythonFolderOpensBothPanels()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.lineList(u"argos")->setLines({ QStringLiteral("Hello") });
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton);
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages[0].caption, QStringLiteral("Python"));
        QCOMPARE(desktop.messages[0].text, QStringLiteral("Please enter Python directory!"));
        QVERIFY(!form.settingsPanel(u"azure")->isHidden());
        QVERIFY(!form.settingsPanel(u"argos")->isHidden());
    }

    // The field the missing or wrong setting belongs to gets the focus.
    void settingsProblemFocusesItsField_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("focused");
        // The key is empty in this row too, but on the Argos tab the Python folder field is the
        // one that gets the focus.
        QTest::newRow("Python folder") << 0 << QString() << u"westeurope"_qs << u"pythonFolderEdit"_qs;
        QTest::newRow("Azure key") << 1 << QString() << u"westeurope"_qs << u"apiKeyEdit"_qs;
        QTest::newRow("Azure region empty") << 1 << u"a-key"_qs << u"  "_qs << u"regionEdit"_qs;
        QTest::newRow("Azure region with a blank")
            << 1 << u"a-key"_qs << u"west europe"_qs << u"regionEdit"_qs;
    }

    void settingsProblemFocusesItsField()
    {
        QFETCH(int, tab);
        QFETCH(QString, key);
        QFETCH(QString, region);
        QFETCH(QString, focused);
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // Focus only settles in an active window, so the form is shown and the test waits for
        // activation before triggering.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_VERIFY(form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
                        ->keyStore()
                        ->isLoaded());
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(tab);
        form.findChild<QLineEdit *>(QStringLiteral("apiKeyEdit"))->setText(key);
        form.findChild<QLineEdit *>(QStringLiteral("regionEdit"))->setText(region);
        // Tab 0 pairs with the argos list and panel, tab 1 with azure.
        const QString engine = tab == 0 ? u"argos"_qs : u"azure"_qs;
        form.lineList(engine)->setLines({ QStringLiteral("Hello") });
        // The menu action goes through the same settings check as the Translate button.
        action(&form, "translateAction")->trigger();
        QCOMPARE(desktop.messages.size(), 1);
        QVERIFY(!form.settingsPanel(engine)->isHidden());
        // Focus may move only after the message box returns, so QTRY polls. A null focus widget
        // compares as an empty name and fails the row.
        QTRY_COMPARE(
            QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
    }

    // Every tab's Settings shows that tab's options, Apertium's too.
    void settingsShowEveryTabsPanel()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.show();
        // The engines list is in tab order, so indexOf gives each engine's tab index.
        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        const QStringList engines { u"argos"_qs, u"azure"_qs, u"apertium"_qs };
        for (const QString &engine : engines) {
            tabs->setCurrentIndex(int(engines.indexOf(engine)));
            action(&form, "settingsAction")->trigger();
            // isVisible, unlike the isHidden checks elsewhere, needs a shown window, which is why
            // this test calls show().
            QVERIFY2(form.settingsPanel(engine)->isVisible(), qPrintable(engine));
            const auto boxes = form.settingsPanel(engine)->findChildren<QCheckBox *>();
            QCOMPARE(boxes.size(), 3); // Translate whole cues, Keep formatting tags, Use translation memory
            for (QCheckBox *box : boxes)
                QVERIFY(box->isVisible());
            // A second trigger switches the panel off again, so each tab starts with Settings off.
            action(&form, "settingsAction")->trigger();
            QVERIFY(!form.settingsPanel(engine)->isVisible());
        }
    }

    // A full Azure run through AzureWindow. Every row is handed in, only the text row reaches the
    // server, and the window switches into its running state and back.
    void azureRunFillsTheToColumn()
    {
        AzureWindow w({ QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:04,000"),
            QStringLiteral("Hello"), QString(), QStringLiteral("   ") });
        // The connected lambda runs inside the started emission, so its checks see the buttons and
        // the action while the run is live. A QVERIFY inside it returns from the lambda only, but
        // the failure is still recorded.
        QSignalSpy started(w.form.translationRun(), &TranslationRun::started);
        connect(w.form.translationRun(), &TranslationRun::started, this, [&w] {
            QVERIFY(button(&w.form, "translateButton")->isHidden());
            QVERIFY(!button(&w.form, "stopButton")->isHidden());
            QVERIFY(!action(&w.form, "translateAction")->isEnabled());
        });
        w.translate();
        QCOMPARE(started.count(), 1);
        // One text line makes one request. The key and region headers show which credentials
        // AzureWindow set.
        QCOMPARE(w.server.requests().size(), 1);
        QCOMPARE(w.server.requests()[0].headers.value("ocp-apim-subscription-key"), QByteArray("secret-key"));
        QCOMPARE(w.server.requests()[0].headers.value("ocp-apim-subscription-region"), QByteArray("eastus"));
        // Cue numbers and timing lines are copied to the To column unchanged instead of being
        // sent.
        QCOMPARE(w.list()->to(0), QStringLiteral("1"));
        QCOMPARE(w.list()->to(1), QStringLiteral("00:00:01,000 --> 00:00:04,000"));
        // Only the text line was sent, and it comes back with the target code ja in front.
        QCOMPARE(w.list()->to(2), QStringLiteral("[ja] Hello"));
        // The empty row stays empty and the blank row keeps its three spaces; neither was sent.
        QCOMPARE(w.list()->to(3), QString());
        QCOMPARE(w.list()->to(4), QStringLiteral("   "));
        // The count covers only the characters sent: "Hello" is 5 characters, and the number, the
        // timing and the blank row add nothing.
        QCOMPARE(w.form.statusPanel(0)->text(), QStringLiteral("Sent Characters: 5"));
        // The status bar says how the run ended: one text line was translated.
        QVERIFY2(w.form.statusPanel(1)->text().startsWith(QStringLiteral("Done: 1 lines translated in ")),
            qPrintable(w.form.statusPanel(1)->text()));
        QVERIFY(!button(&w.form, "translateButton")->isHidden());
        QVERIFY(button(&w.form, "stopButton")->isHidden());
        QVERIFY(action(&w.form, "translateAction")->isEnabled());
        // One beep marks the run's end, and a successful run shows no box.
        QCOMPARE(w.desktop.beeps, 1);
        QVERIFY(w.desktop.messages.isEmpty());
        // The run refreshed the headers of its list.
        QCOMPARE(w.list()->caption(LineListModel::ToColumn), QStringLiteral("Japanese [ja]"));
    }

    // Each tab has its own status texts: a run's count and how it ended
    // show on its tab only, and come back with it; a second run counts
    // what it sends from nothing.
    void statusTextsBelongToTheirTab()
    {
        AzureWindow w({ QStringLiteral("Hello") });
        auto *tabs = w.form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        w.translate();
        QCOMPARE(w.form.statusPanel(0)->text(), QStringLiteral("Sent Characters: 5"));
        const QString ending = w.form.statusPanel(1)->text();
        QVERIFY2(ending.startsWith(QStringLiteral("Done: 1 lines translated")), qPrintable(ending));

        // The Argos tab has had no run, so both of its status panels are empty.
        tabs->setCurrentIndex(0);
        QCOMPARE(w.form.statusPanel(0)->text(), QString());
        QCOMPARE(w.form.statusPanel(1)->text(), QString());
        // A note on this tab stays with it.
        action(&w.form, "translateAction")->trigger();
        // Argos has no lines, so the trigger ends at once with a note instead of a run.
        const QString nothing = w.form.statusPanel(1)->text();
        QVERIFY2(nothing.startsWith(QStringLiteral("Nothing to translate")), qPrintable(nothing));
        // Back on Azure, its count and its ending return exactly as they were left, and the Argos
        // note returns with its own tab.
        tabs->setCurrentIndex(1);
        QCOMPARE(w.form.statusPanel(0)->text(), QStringLiteral("Sent Characters: 5"));
        QCOMPARE(w.form.statusPanel(1)->text(), ending);
        tabs->setCurrentIndex(0);
        QCOMPARE(w.form.statusPanel(1)->text(), nothing);
        tabs->setCurrentIndex(1);

        // The Azure list gets new content, and the next run starts its count over.
        w.list()->setLines({ QStringLiteral("Hi") });
        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        action(&w.form, "translateAction")->trigger();
        // Right after the trigger the count reads 0, before any reply. Counts are not summed
        // across runs: 5 plus 2 would give 7, but the end reads 2.
        QCOMPARE(w.form.statusPanel(0)->text(), QStringLiteral("Sent Characters: 0"));
        // While it runs, another tab shows neither its texts nor its bar.
        tabs->setCurrentIndex(0);
        QCOMPARE(w.form.statusPanel(0)->text(), QString());
        QVERIFY(w.form.findChild<QProgressBar *>(QStringLiteral("progressBar"))->isHidden());
        // Waits up to 10 seconds for the run to end while the Argos tab is in front.
        QVERIFY(finished.wait(10000));
        // The run's ending was stored for the Azure tab and did not overwrite the Argos note.
        QCOMPARE(w.form.statusPanel(1)->text(), nothing);
        tabs->setCurrentIndex(1);
        // "Hi" is 2 characters.
        QCOMPARE(w.form.statusPanel(0)->text(), QStringLiteral("Sent Characters: 2"));
    }

    // The count panel is as wide as its text: a language model's token
    // count is read whole, in each language.
    void tokenCountShowsWhole_data()
    {
        // uiLanguage goes to folders.paths to pick the window's text language; the row names say
        // which language.
        QTest::addColumn<int>("uiLanguage");
        QTest::newRow("English") << 1033;
        QTest::newRow("German") << 1031;
        QTest::newRow("Turkish") << 1055;
    }

    void tokenCountShowsWhole()
    {
        QFETCH(int, uiLanguage);
        // The tests after this one read English.
        const auto english = qScopeGuard([] { TextLookup::reset(); });
        TestFolders folders;
        folders.installLanguages();
        FakeDesktop desktop;
        MainWindow form(folders.paths(uiLanguage));
        form.show();
        // Widths only mean something after layout, so the test waits until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // RunFeedback is driven directly with no engine behind it: runStarted with the active
        // page, then a Stopped outcome that carries two token counts.
        auto *feedback = form.findChild<RunFeedback *>();
        QVERIFY(feedback);
        feedback->runStarted(form.activePage());
        RunOutcome outcome;
        outcome.kind = RunOutcome::Kind::Stopped;
        // Of 9484 and 7534, only the second contains a 7, so the check below shows that the second
        // count reached the panel's text.
        outcome.tokens = { 9484, 7534 };
        feedback->runFinished(outcome);
        QLabel *count = form.statusPanel(0);
        QVERIFY2(count->text().contains(QStringLiteral("7")), qPrintable(count->text()));
        // The label must be at least as wide as its size hint, so its text is not cut off. QTRY
        // waits for the layout to catch up with the new text.
        QTRY_VERIFY2(count->width() >= count->sizeHint().width(), qPrintable(count->text()));
        QVERIFY(count->width() > 0);
    }

    // STOP with a request on the wire ends the run at once, whatever the
    // server does (this one never answers the second batch, and the
    // request's deadline is far off): what was written stays.
    void stopEndsTheRunAtOnce()
    {
        // Twenty lines are more than the first batch holds, so a second request is needed.
        QStringList lines;
        for (int i = 1; i <= 20; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        AzureWindow w(lines);
        // The handler sees the request already counted. The first request, at size 1, is echoed,
        // and every later one gets a Silent response that never answers.
        w.server.setHandler([&w](const FakeAzureServer::Request &request) {
            if (w.server.requests().size() == 1)
                return FakeAzureServer::echo(request);
            FakeAzureServer::Response silent;
            silent.action = FakeAzureServer::Response::Action::Silent;
            return silent;
        });
        // Stop is clicked from inside requestReceived for the second request, while that batch is
        // on the wire and has no answer.
        connect(&w.server, &FakeAzureServer::requestReceived, this, [&w] {
            if (w.server.requests().size() == 2)
                QTest::mouseClick(button(&w.form, "stopButton"), Qt::LeftButton);
        });
        w.translate();
        // translate() has returned and the run is already over, even though the silent request was
        // never answered.
        QVERIFY(!w.form.translationRun()->isRunning());
        // The first batch is written whole; the second was given up.
        QCOMPARE(w.server.requests().size(), 2);
        // The first request held exactly FirstBatchLines lines. With 20 lines, rows below
        // FirstBatchLines carry the echo and every later row stays empty.
        QCOMPARE(w.server.requests()[0].texts.size(), AzureEngine::FirstBatchLines);
        for (int row = 0; row < 20; ++row)
            QCOMPARE(w.list()->to(row),
                row < AzureEngine::FirstBatchLines ? QStringLiteral("[ja] ") + lines[row] : QString());
        QCOMPARE(w.desktop.beeps, 1);
        QVERIFY(w.desktop.messages.isEmpty());
        // The status counts lines from 1, so with rows 0 to FirstBatchLines−1 written it names
        // FirstBatchLines as the last line done.
        QCOMPARE(w.form.statusPanel(1)->text(),
            QStringLiteral("Stopped after line %1").arg(AzureEngine::FirstBatchLines));
    }

    // A 400 on the request holding "c's" ends the run at that line. A Warning box shows the line,
    // the direction and the server's body, and never the key.
    void failedLineShowsTheWarningBoxAndEndsTheRun()
    {
        AzureWindow w(
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c's"), QStringLiteral("d") });
        // Only a request whose texts include "c's" fails; every other request is echoed.
        w.server.setHandler([](const FakeAzureServer::Request &request) {
            if (request.texts.contains(QStringLiteral("c's")))
                return FakeAzureServer::Response { FakeAzureServer::Response::Action::Answer, 400,
                    QByteArray("{\"error\":{\"code\":400000}}") };
            return FakeAzureServer::echo(request);
        });
        w.translate();
        // "b" was translated, while "c's" and the "d" after it stay empty: the failure ended the
        // run and nothing after it was written.
        QCOMPARE(w.list()->to(1), QStringLiteral("[ja] b"));
        QCOMPARE(w.list()->to(2), QString());
        QCOMPARE(w.list()->to(3), QString());
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Warning);
        QCOMPARE(w.desktop.messages[0].caption, QStringLiteral("WARNING"));
        // In the box the apostrophe appears backslash-escaped. It is followed by the direction
        // en-ja and the raw response body, with \r separators and a closing \r\n.
        QCOMPARE(w.desktop.messages[0].text,
            QStringLiteral("c\\'s\ren-ja\r\rAzure Response:\r{\"error\":{\"code\":400000}}\r\n"));
        QVERIFY(!w.desktop.messages[0].text.contains(QStringLiteral("secret-key")));
        QCOMPARE(w.desktop.beeps, 1);
        QCOMPARE(w.form.statusPanel(1)->text(), QStringLiteral("Failed at line 3"));
        // The request that failed was sent all the same.
        QCOMPARE(w.form.statusPanel(0)->text(),
            QStringLiteral("Sent Characters: %1").arg(w.form.translationRun()->sentCharacters()));
    }

    void theListFollowsTheRunUntilTheUserScrollsAway_data()
    {
        QTest::addColumn<bool>("userScrolls");
        QTest::newRow("followed") << false;
        QTest::newRow("user scrolled away") << true;
    }

    // Three hundred lines overflow a 600 by 400 window, so the view has to scroll to keep up with
    // the run.
    void theListFollowsTheRunUntilTheUserScrollsAway()
    {
        QFETCH(bool, userScrolls);
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        AzureWindow w(lines);
        w.form.resize(600, 400);
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QTableView *view = w.form.lineView(u"azure");
        bool scrolled = false;
        // linesWritten gives the range of rows just written. Once the last row passes 20, the
        // "user scrolled away" row scrolls to the top a single time, and the window must treat
        // that as the user leaving the run's position.
        connect(w.form.translationRun(), &TranslationRun::linesWritten, this, [&](int, int lastRow) {
            if (userScrolls && !scrolled && lastRow > 20) {
                scrolled = true;
                view->scrollToTop(); // as a user's wheel would
            }
        });
        w.translate();
        QCOMPARE(w.list()->to(299), QStringLiteral("[ja] line 300"));
        // The last row must lie wholly inside the viewport, while the first row only needs to
        // touch it. A followed run ends at the bottom, and a list the user scrolled away stays at
        // the top.
        const bool lastRowVisible
            = view->viewport()->rect().contains(view->visualRect(w.list()->index(299, 0)));
        const bool firstRowVisible
            = view->viewport()->rect().intersects(view->visualRect(w.list()->index(0, 0)));
        QCOMPARE(lastRowVisible, !userScrolls);
        QCOMPARE(firstRowVisible, userScrolls);
    }

    // A 500 answer ends the run with a Critical box that does not contain the key. Nothing is
    // written, and the window returns to idle with its end beep.
    void serverErrorReachesTheErrorBox()
    {
        AzureWindow w({ QStringLiteral("a"), QStringLiteral("b") });
        w.server.setHandler([](const FakeAzureServer::Request &) {
            return FakeAzureServer::Response { FakeAzureServer::Response::Action::Answer, 500,
                QByteArray("busy") };
        });
        w.translate();
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Critical);
        QCOMPARE(w.desktop.messages[0].caption, QStringLiteral("Lumacue"));
        QVERIFY(!w.desktop.messages[0].text.contains(QStringLiteral("secret-key")));
        QCOMPARE(w.list()->to(0), QString());
        QVERIFY(!button(&w.form, "translateButton")->isHidden());
        QCOMPARE(w.desktop.beeps, 1);
    }

    // The selection action sends only the selected rows, in row order: rows 4 and 1 are selected
    // in that order but go out as b, then e.
    void popupTranslateWorksOnTheSelection()
    {
        AzureWindow w({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
            QStringLiteral("e") });
        // Every row starts with a translation, so the checks below can tell sent rows from
        // untouched ones.
        for (int row = 0; row < 5; ++row)
            w.list()->setTo(row, QStringLiteral("old"));
        QTableView *view = w.form.lineView(u"azure");
        for (int row : { 4, 1 })
            view->selectionModel()->select(
                w.list()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        action(&w.form, "translateSelectionAction")->trigger();
        QVERIFY(finished.wait(10000));
        QCOMPARE(w.server.requests().size(), 1);
        QCOMPARE(w.server.requests()[0].texts, QStringList({ QStringLiteral("b"), QStringLiteral("e") }));
        // Rows that were not selected keep "old".
        QCOMPARE(w.list()->to(0), QStringLiteral("old"));
        QCOMPARE(w.list()->to(1), QStringLiteral("[ja] b"));
        QCOMPARE(w.list()->to(2), QStringLiteral("old"));
        QCOMPARE(w.list()->to(4), QStringLiteral("[ja] e"));

        // With nothing selected the whole list is translated; the lines
        // translated a moment ago come from the translation memory.
        view->selectionModel()->clearSelection();
        // Clearing the server's log makes the next count cover only the second run.
        w.server.clearRequests();
        action(&w.form, "translateSelectionAction")->trigger();
        QVERIFY(finished.wait(10000));
        QCOMPARE(w.server.requests().size(), 1);
        // With no selection the whole list is translated, even though every row already has a
        // translation. b and e were answered a moment ago and come from the translation memory, so
        // only a, c and d reach the server.
        QCOMPARE(w.server.requests()[0].texts,
            QStringList({ QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d") }));
        for (int row = 0; row < 5; ++row)
            QVERIFY(w.list()->to(row).startsWith(QStringLiteral("[ja] ")));
    }

    void secondRunCannotStart()
    {
        AzureWindow w({ QStringLiteral("a"), QStringLiteral("b") });
        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        QSignalSpy started(w.form.translationRun(), &TranslationRun::started);
        // The action starts the run without waiting, so it is still live when the next trigger
        // arrives.
        action(&w.form, "translateAction")->trigger();
        QVERIFY(w.form.translationRun()->isRunning());
        action(&w.form, "translateSelectionAction")->trigger(); // refused while running
        QVERIFY(finished.wait(10000));
        // One start and one finish: the refused trigger neither started a second run nor disturbed
        // the first.
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(w.server.requests().size(), 1); // both lines in one batch
        QCOMPARE(w.list()->to(1), QStringLiteral("[ja] b"));
    }

    void quittingDuringARunAsks_data()
    {
        // answer is the index of the button the FakeDesktop picks. By the buttons list checked
        // below, 0 is Yes and 1 is No.
        QTest::addColumn<bool>("viaExit");
        QTest::addColumn<int>("answer");
        QTest::newRow("close, No keeps running") << false << 1;
        QTest::newRow("close, Yes stops and quits") << false << 0;
        QTest::newRow("Exit, No keeps running") << true << 1;
        QTest::newRow("Exit, Yes stops and quits") << true << 0;
    }

    void quittingDuringARunAsks()
    {
        QFETCH(bool, viaExit);
        QFETCH(int, answer);
        QStringList lines;
        for (int i = 0; i < 20; ++i)
            lines << QStringLiteral("line %1").arg(i);
        AzureWindow w(lines);
        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        action(&w.form, "translateAction")->trigger();
        QVERIFY(w.form.translationRun()->isRunning());

        // The answer is queued before the question is asked, because the box takes its answer from
        // this queue as it opens.
        w.desktop.messageAnswers.enqueue(answer);
        if (viaExit)
            action(&w.form, "exitAction")->trigger();
        else
            QVERIFY(!w.form.close()); // never closes under a running translation
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Question);
        QCOMPARE(w.desktop.messages[0].text, QStringLiteral("A translation is running. Stop it and quit?"));
        QCOMPARE(
            w.desktop.messages[0].buttons, (QStringList { QStringLiteral("Yes"), QStringLiteral("No") }));
        // Only Yes asks the run to stop; No leaves it running to completion.
        QCOMPARE(w.form.translationRun()->stopRequested(), answer == 0);

        QVERIFY(finished.wait(10000));
        // finished carries the RunOutcome as its first argument.
        const auto outcome = finished.first().first().value<RunOutcome>();
        QCOMPARE(outcome.kind, answer == 0 ? RunOutcome::Kind::Stopped : RunOutcome::Kind::Completed);
        // Stopped to quit, the window quits once the run has ended: it keeps
        // its session for the next start, as every quit does.
        const QByteArray stored = readBytes(w.folders.programFolder + QStringLiteral("settings.ini"));
        // The LastTab entry is written only when the window really quits. "azure" appears in
        // settings.ini after Yes and is absent after No.
        QCOMPARE(stored.contains(Settings::keyName(Settings::LastTab).toUtf8() + "=azure"), answer == 0);
        // After No the run translates the whole list, down to row 19.
        if (answer == 1)
            QCOMPARE(w.list()->to(19), QStringLiteral("[ja] line 19"));
    }

    void stopEntryAndEscapeStopTheRun_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Stop entry") << false;
        QTest::newRow("Escape") << true;
    }

    void stopEntryAndEscapeStopTheRun()
    {
        QFETCH(bool, escape);
        QStringList lines;
        for (int i = 0; i < 30; ++i)
            lines << QStringLiteral("line %1").arg(i);
        AzureWindow w(lines);
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QAction *stop = action(&w.form, "stopAction");
        // The stop entry stays hidden while no run is going.
        QVERIFY(!stop->isVisible());
        auto *tabs = w.form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        action(&w.form, "translateAction")->trigger();
        QVERIFY(stop->isVisible());
        // A long progress text stays beside the progress bar, never under it.
        QLabel *progressText = w.form.statusPanel(1);
        auto *progressBar = w.form.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        // Four hundred characters are far wider than the window, which forces the layout case this
        // checks.
        progressText->setText(QString(400, QLatin1Char('x')));
        QTRY_VERIFY(progressBar->isVisible());
        // The strict comparison means the text's right edge lies left of the bar's left edge, so
        // the two never overlap.
        QTRY_VERIFY(progressText->geometry().right() < progressBar->geometry().left());
        // The running engine's tab is marked, the other is not.
        QVERIFY(tabs->tabText(1).startsWith(QStringLiteral("\u25B6 ")));
        // Ampersands in tab text are mnemonic markers, so they are removed before comparing.
        QCOMPARE(tabs->tabText(0).remove(u'&'), QStringLiteral("Argos Translate (Offline)"));
        if (escape)
            QTest::keyClick(&w.form, Qt::Key_Escape);
        else
            stop->trigger();
        // Escape and the stop entry both set stopRequested at once; the run itself ends later,
        // through finished.
        QVERIFY(w.form.translationRun()->stopRequested());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().value<RunOutcome>().kind, RunOutcome::Kind::Stopped);
        QVERIFY(!stop->isVisible());
        QCOMPARE(tabs->tabText(1).remove(u'&'), QStringLiteral("Microsoft Azure API (Online)"));
        // After the stop, the last of the 30 rows is never written.
        QCOMPARE(w.list()->to(29), QString());
    }

    // A script's styles each have a box, all on; a style turned off is
    // copied as it is, and the list goes with a file that is no script.
    void scriptStylesAreChosenInTheWindow()
    {
        // The rows form a subtitle script with an [Events] section. Two Dialogue lines use style
        // Default and one uses Signs.
        AzureWindow w({ QStringLiteral("[Events]"),
            QStringLiteral("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"),
            QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello"),
            QStringLiteral("Dialogue: 0,0:00:03.00,0:00:04.00,Signs,,0,0,0,,{\\an8}EXIT"),
            QStringLiteral("Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Bye") });
        auto *styles = w.form.findChild<QListWidget *>(QStringLiteral("azureStyles"));
        QVERIFY(styles && !styles->isHidden());
        // Each style is listed once, in order of first appearance, and starts checked.
        QCOMPARE(styles->count(), 2);
        QCOMPARE(styles->item(0)->text(), QStringLiteral("Default"));
        QCOMPARE(styles->item(1)->text(), QStringLiteral("Signs"));
        QCOMPARE(styles->item(0)->checkState(), Qt::Checked);
        QCOMPARE(styles->item(1)->checkState(), Qt::Checked);
        // Unchecking Signs leaves its line out of the run.
        styles->item(1)->setCheckState(Qt::Unchecked);

        w.translate();
        QStringList sent;
        for (const FakeAzureServer::Request &request : w.server.requests())
            sent += request.texts;
        // Texts are gathered over every request. Only the two Default lines went, without the
        // Dialogue fields around them.
        QCOMPARE(sent, QStringList({ QStringLiteral("Hello"), QStringLiteral("Bye") }));
        // The Signs line's text, override tag included, is copied unchanged.
        QCOMPARE(w.list()->to(3), QStringLiteral("{\\an8}EXIT"));
        QCOMPARE(w.list()->to(4), QStringLiteral("[ja] Bye"));

        w.list()->setLines(
            { QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"), QStringLiteral("Hi") });
        // Once the lines are replaced by an SRT cue, the style list is hidden.
        QVERIFY(styles->isHidden());
    }

    void translateEmptyLinesAndTheSubtitleOptions()
    {
        AzureWindow w({ QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
            QStringLiteral("<i>I don't think that you</i>"), QStringLiteral("should go there alone."),
            QString(), QStringLiteral("2"), QStringLiteral("00:00:03,000 --> 00:00:04,000"),
            QStringLiteral("Done") });
        // Row 7 already has a translation before the run.
        w.list()->setTo(7, QStringLiteral("kept"));
        // The two options are one setting each, shown in both panels.
        auto *wholeCues = w.form.findChild<QCheckBox *>(QStringLiteral("azureWholeCues"));
        auto *keepTags = w.form.findChild<QCheckBox *>(QStringLiteral("azureKeepTags"));
        QVERIFY(wholeCues && keepTags);
        // Whole cues starts off and keep tags starts on.
        QVERIFY(!wholeCues->isChecked());
        QVERIFY(keepTags->isChecked()); // tags are kept unless the user says otherwise
        // Turning whole cues on in the Azure panel also ticks the Argos box, since both boxes show
        // one setting.
        wholeCues->setChecked(true);
        QVERIFY(w.form.findChild<QCheckBox *>(QStringLiteral("argosWholeCues"))->isChecked());
        QVERIFY(w.form.findChild<QCheckBox *>(QStringLiteral("argosKeepTags"))->isChecked());
        // settings.ini is written once the changes have settled.
        const QString ini = w.folders.programFolder + QStringLiteral("settings.ini");
        const QByteArray wholeCuesOn = Settings::keyName(Settings::WholeCues).toUtf8() + "=1";
        // The write waits until the changes settle, so QTRY polls the file and puts its content in
        // the failure message.
        QTRY_VERIFY2(readBytes(ini).contains(wholeCuesOn), readBytes(ini).constData());
        // Keep tags was never changed: on, as its default says.
        QVERIFY(!readBytes(ini).contains(Settings::keyName(Settings::KeepTags).toUtf8() + "=0"));

        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        // Translate empty lines sends only rows whose To column is empty.
        action(&w.form, "translateEmptyLinesAction")->trigger();
        QVERIFY(finished.wait(10000));
        QCOMPARE(w.list()->to(7), QStringLiteral("kept")); // had a translation: not sent
        // The cue went as one sentence, without its tags.
        QCOMPARE(w.server.requests().size(), 1);
        // With whole cues on, rows 2 and 3 go out as one sentence. With keep tags on, the <i> tags
        // are removed before sending and put back around the result.
        QCOMPARE(w.server.requests()[0].texts,
            (QStringList { QStringLiteral("I don't think that you should go there alone.") }));
        QVERIFY(w.list()->to(2).startsWith(QStringLiteral("<i>")));
        QVERIFY(w.list()->to(2).endsWith(QStringLiteral("</i>")));
        // The cue's second row is filled as well.
        QVERIFY(!w.list()->to(3).isEmpty());
    }

    void apertiumTabTranslatesOffline()
    {
        // This test needs a real apertium program with the eng-spa pair and is skipped otherwise.
        if (findApertiumProgram().isEmpty()
            || !installedApertiumDirections().contains(QStringLiteral("eng-spa")))
            QSKIP("apertium with apertium-eng-spa is not installed (the test command installs it)");
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(2);
        auto *direction = form.findChild<QComboBox *>(QStringLiteral("apertiumFromPicker"));
        QVERIFY(direction);
        // Directions load in the background, as the next test shows, so the picker is polled until
        // the default direction appears.
        QTRY_COMPARE(direction->currentText(), QStringLiteral("English \u2192 Spanish [eng-spa]"));
        LineListModel *list = form.lineList(u"apertium");
        list->setLines({ QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
            QStringLiteral("The house is big.") });
        QSignalSpy finished(form.translationRun(), &TranslationRun::finished);
        action(&form, "translateAction")->trigger();
        QVERIFY2(desktop.messages.isEmpty(), qPrintable(desktop.messages.value(0).text));
        // The run may already be over when this line runs. QSignalSpy::wait only sees new
        // emissions, so a count of 1 is accepted first.
        QVERIFY2(finished.count() == 1 || finished.wait(60000), qPrintable(form.statusPanel(1)->text()));
        QCOMPARE(list->to(0), QStringLiteral("1"));
        QCOMPARE(list->to(1), QStringLiteral("00:00:01,000 --> 00:00:02,000"));
        QVERIFY(!list->to(2).isEmpty());
        // Only a change is checked, because a real translation's wording is not fixed.
        QVERIFY(list->to(2) != list->from(2));
        // The To header follows the direction's target, spa.
        QCOMPARE(list->caption(LineListModel::ToColumn), QStringLiteral("Spanish [spa]"));
    }

    void apertiumDirectionsAreListedOnceInTheBackground()
    {
        // `apertium -l` reads the installed pairs, which takes a moment: the
        // window lists them once, away from its own thread; neither a Load
        // nor the check of a run's direction waits for them again.
        QTemporaryDir standInFolder;
        QVERIFY(standInFolder.isValid());
        const QString listings = standInFolder.filePath(QStringLiteral("listings"));
        const QString program = standInFolder.filePath(QStringLiteral("apertium"));
        // The script answers -l by appending "listed" to the listings file and printing the single
        // pair eng-spa. Any other call puts "[spa] " before each input line, so a run's output is
        // known in advance.
        writeBytes(program,
            "#!/bin/sh\n"
            "if [ \"$1\" = \"-l\" ]; then echo listed >> '"
                + listings.toUtf8()
                + "'; echo eng-spa; exit 0; fi\n"
                  "sed 's/^/[spa] /'\n");
        // The owner must be able to execute the file for the PATH lookup to run it.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The guard restores PATH when the test leaves, even after a failed check.
        const auto restorePath = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });
        // Putting the temporary folder first means this apertium is found before any installed
        // one; ':' is the POSIX PATH separator.
        qputenv("PATH", QFile::encodeName(standInFolder.path()) + ':' + oldPath);
        // Each -l call appends one "listed", so the count equals the number of listings.
        const auto listingCount = [&listings] { return readBytes(listings).count("listed"); };

        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // The window is there before the listing.
        EnginePage *page = form.page(u"apertium");
        // Right after construction the directions are not yet listed and the picker is empty, so
        // the window was not held up by the listing.
        QVERIFY(!page->directionsListed());
        QCOMPARE(page->fromPicker()->count(), 0);
        // The background listing fills the picker with its one pair.
        QTRY_COMPARE(page->fromPicker()->count(), 1);
        QCOMPARE(listingCount(), 1);
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(2);
        const QString source = folders.root.filePath(QStringLiteral("movie.srt"));
        writeBytes(source, "1\r\n00:00:01,000 --> 00:00:02,000\r\nThe house\r\n");
        // The Load action takes its file name from fileAnswers.
        desktop.fileAnswers.enqueue(source);
        action(&form, "loadAction")->trigger();
        // Loading a file reused the list: there is still only one listing.
        QCOMPARE(listingCount(), 1);

        QSignalSpy finished(form.translationRun(), &TranslationRun::finished);
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton);
        QVERIFY2(desktop.messages.isEmpty(), qPrintable(desktop.messages.value(0).text));
        // The same early-finish guard as in the previous test.
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        // Row 2 is the text "The house"; the number and timing rows are not sent.
        QCOMPARE(form.lineList(u"apertium")->to(2), QStringLiteral("[spa] The house"));
        // The run's direction check did not list the pairs again either.
        QCOMPARE(listingCount(), 1);
    }

    void popupTranslateKeepsTheLineWhenTheRunDoesNotStart()
    {
        // The pop-up menu's Translate empties the first selected line only
        // once the run has started: a failed settings check loses nothing.
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        QTRY_VERIFY(form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
                        ->keyStore()
                        ->isLoaded());
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        LineListModel *list = form.lineList(u"azure");
        list->setLines({ QStringLiteral("a"), QStringLiteral("b") });
        list->setTo(1, QStringLiteral("kept translation"));
        // Row 1 has a translation that the selection action would empty only after a run starts.
        form.lineView(u"azure")->selectRow(1);
        action(&form, "translateSelectionAction")->trigger(); // no API key
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages[0].caption, QStringLiteral("CREDENTIALS"));
        // The failed credentials check left the translation in place.
        QCOMPARE(list->to(1), QStringLiteral("kept translation"));
    }

    // A failed check presses both the Settings action and the Settings button, and one click on
    // the button releases both and hides the panel.
    void failedCheckShowsTheSettingsButtonPressed()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.lineList(u"argos")->setLines({ QStringLiteral("Hello") });
        QVERIFY(!button(&form, "settingsButton")->isChecked());
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton); // no Python folder
        QCOMPARE(desktop.messages.size(), 1);
        QVERIFY(action(&form, "settingsAction")->isChecked());
        QVERIFY(button(&form, "settingsButton")->isChecked());

        // The button hides the panels again and both follow.
        QTest::mouseClick(button(&form, "settingsButton"), Qt::LeftButton);
        QVERIFY(!action(&form, "settingsAction")->isChecked());
        QVERIFY(!button(&form, "settingsButton")->isChecked());
        QVERIFY(form.settingsPanel(u"argos")->isHidden());
    }

    // Clicking Translate while the Azure key is still being read waits for the keychain instead of
    // reporting missing credentials, then runs with the key the keychain returns.
    void translateWaitsForTheKeychain()
    {
        // A keychain that holds the key but answers only when told to.
        struct SlowKeychain : SecretBackend
        {
            // The window owns the backend once it is created, so the test keeps its own pointer to
            // this same shared slot.
            std::shared_ptr<Callback> pendingRead;
            // Only the Azure key is held back; the other engines' keys are
            // not there.
            void read(const QString &, const QString &key, Callback done) override
            {
                // The Azure key read is parked in pendingRead and is answered only when the test
                // calls it.
                if (key == u"KeyAzure")
                    *pendingRead = std::move(done);
                else
                    QTimer::singleShot(0, [done] { done(Answer::NotFound, QString()); });
            }
            void write(const QString &, const QString &, const QString &, Callback done) override
            {
                // Writes report Ok on a later turn of the event loop.
                QTimer::singleShot(0, [done] { done(Answer::Ok, QString()); });
            }
            void remove(const QString &, const QString &, Callback done) override
            {
                QTimer::singleShot(0, [done] { done(Answer::Ok, QString()); });
            }
        };
        // Holds the parked read callback. It stays empty until the window asks for the Azure key.
        auto pendingRead = std::make_shared<SecretBackend::Callback>();
        TestFolders folders;
        FakeDesktop desktop;
        FakeAzureServer server;
        StartupPaths paths = folders.paths();
        // The window builds its backend through this factory, and each backend it makes shares the
        // one slot.
        paths.secretBackend = [pendingRead] {
            auto backend = std::make_unique<SlowKeychain>();
            backend->pendingRead = pendingRead;
            return std::unique_ptr<SecretBackend>(std::move(backend));
        };
        MainWindow form(paths);
        // A one-minute timeout keeps the wait from giving up on its own during the test.
        form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
            ->keyStore()
            ->setKeychainTimeout(std::chrono::minutes(1));
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        // Requests go to the FakeAzureServer's endpoint.
        form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
            ->setGivenValue(AzureEngine::EndpointSetting, server.endpoint());
        form.lineList(u"azure")->setLines({ QStringLiteral("Hello") });
        // The window asked for the key at start-up, and that read is now pending.
        QVERIFY(*pendingRead);

        QSignalSpy finished(form.translationRun(), &TranslationRun::finished);
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton);
        QVERIFY(desktop.messages.isEmpty()); // no "missing credentials" while the keychain is asked
        // While the key is awaited, the window sets a busy override cursor.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton); // no second wait

        (*pendingRead)(SecretBackend::Answer::Ok, QStringLiteral("stored-key"));
        QVERIFY(finished.wait(10000));
        // The override cursor is gone once the key has arrived and the run has ended.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(desktop.messages.isEmpty());
        // There is one request despite the two clicks.
        QCOMPARE(server.requests().size(), 1);
        // The run used the key that the keychain returned.
        QCOMPARE(server.requests()[0].headers.value("ocp-apim-subscription-key"), QByteArray("stored-key"));
        QCOMPARE(form.lineList(u"azure")->to(0), QStringLiteral("[ja] Hello"));
    }

    void argosRunThroughTheStandIn()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // The Python folder points at the ArgosStandIn prefix.
        form.findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"))->setText(standIn.prefix());
        form.lineList(u"argos")->setLines({ QStringLiteral("1"), QStringLiteral("Hello \"world\""), QString(),
            QStringLiteral("__two_lines__") });
        // Row 2 is blank but has a translation. Blank lines are skipped, so "kept" stays.
        form.lineList(u"argos")->setTo(2, QStringLiteral("kept"));
        QSignalSpy finished(form.translationRun(), &TranslationRun::finished);
        QTest::mouseClick(button(&form, "translateButton"), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QVERIFY2(desktop.messages.isEmpty(), qPrintable(desktop.messages.value(0).text));
        QCOMPARE(form.lineList(u"argos")->to(0), QStringLiteral("1"));
        // The quotes inside the text come through the run intact.
        QCOMPARE(form.lineList(u"argos")->to(1), QStringLiteral("[ja] Hello \"world\""));
        QCOMPARE(form.lineList(u"argos")->to(2), QStringLiteral("kept")); // blank: skipped
        QCOMPARE(form.lineList(u"argos")->to(3), QStringLiteral("first second"));
        // Argos runs show no sent-characters count.
        QCOMPARE(form.statusPanel(0)->text(), QString());
        QCOMPARE(desktop.beeps, 1);
    }

    void missingArgosModelIsToldAndCanBeInstalled()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // With no pairs installed and no reachable package index, the run finds no English →
        // Japanese model.
        standIn.setInstalledPairs({});
        standIn.setPackageIndexReachable(false);
        TestFolders folders;
        FakeDesktop desktop;
        // 0 picks the first button, Install.
        desktop.messageAnswers.enqueue(0); // Install
        MainWindow form(folders.paths());
        form.findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"))->setText(standIn.prefix());
        form.lineList(u"argos")->setLines({ QStringLiteral("Hello"), QStringLiteral("World") });
        QSignalSpy finished(form.translationRun(), &TranslationRun::finished);
        action(&form, "translateAction")->trigger();
        QVERIFY(finished.wait(60000));
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Warning);
        QVERIFY2(desktop.messages[0].text.startsWith(QStringLiteral(
                     "No English \u2192 Japanese model is installed in this Python environment")),
            qPrintable(desktop.messages[0].text));
        // The message names the argospm command for the missing pair.
        QVERIFY(desktop.messages[0].text.contains(QStringLiteral("argospm install translate-en_ja")));
        QCOMPARE(desktop.messages[0].buttons,
            (QStringList { QStringLiteral("Install"), QStringLiteral("Close") }));
        // Nothing was saved as a translation, and Install opened the output window.
        QCOMPARE(form.lineList(u"argos")->to(0), QString());
        QCOMPARE(form.lineList(u"argos")->to(1), QString());
        // The output window opens after the box is answered, so QTRY polls for it.
        QTRY_COMPARE(form.findChildren<PipInstallDialog *>().size(), 1);
    }

    void argosChecksAskToInstall()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // With Argos Translate gone, the check asks before installing it.
        standIn.removeArgosTranslate();
        TestFolders folders;
        FakeDesktop desktop;
        // 1 picks No.
        desktop.messageAnswers.enqueue(1); // No
        MainWindow form(folders.paths());
        form.findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"))->setText(standIn.prefix());
        form.lineList(u"argos")->setLines({ QStringLiteral("Hello") });
        action(&form, "translateAction")->trigger();
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Question);
        QCOMPARE(desktop.messages[0].caption, QStringLiteral("Python"));
        QCOMPARE(desktop.messages[0].text,
            QStringLiteral(
                "Install Argos Translate into %1 with pip? This downloads several hundred megabytes "
                "and needs an internet connection.")
                .arg(standIn.prefix()));
        QCOMPARE(desktop.messages[0].buttons, (QStringList { QStringLiteral("Yes"), QStringLiteral("No") }));
        // No opens no install window.
        QVERIFY(form.findChildren<PipInstallDialog *>().isEmpty());

        // Yes starts pip in a window that shows its output.
        desktop.messageAnswers.enqueue(0);
        // Yes opens the output window but starts no translation run.
        action(&form, "translateAction")->trigger();
        QTRY_COMPARE(form.findChildren<PipInstallDialog *>().size(), 1);
        QVERIFY(!form.translationRun()->isRunning());

        // Without the interpreter, the check fails with a Warning whose text starts with "File not
        // found!".
        standIn.removeInterpreter();
        action(&form, "translateAction")->trigger();
        QCOMPARE(desktop.messages.last().icon, Desktop::Icon::Warning);
        QVERIFY(desktop.messages.last().text.startsWith(QStringLiteral("File not found!\r\r")));
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestMainWindowRun)
#include "tst_mainwindowrun.moc"
