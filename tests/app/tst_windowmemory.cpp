// The translation memory in the window: the option in every engine's panel,
// Translation > Memory, a person's edits kept, and the status text.
#include "app/editlinedialog.h"
#include "app/mainmenus.h"
#include "app/pages/enginepage.h"
#include "app/pages/linedocument.h"
#include "app/panels/enginesettingspanel.h"
#include "app/runfeedback.h"
#include "engines/enginedescriptor.h"
#include "engines/translationrun.h"
#include "i18n/textlookup.h"
#include "support/fakedesktop.h"
#include "memory/translationmemory.h"
#include "support/windowtestsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QUndoStack>

namespace {

std::unique_ptr<TranslationMemory> openDefaultMemory()
{
    Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(TranslationMemory::defaultPath());
    if (!memory)
        qFatal("cannot open the memory: %s", qPrintable(memory.error()));
    return std::move(memory).value();
}

QString countsText(MainWindow &form)
{
    auto *menu = form.findChild<QMenu *>(QStringLiteral("memoryMenu"));
    emit menu->aboutToShow();
    return form.findChild<QAction *>(QStringLiteral("memoryCountsAction"))->text();
}

} // namespace

class TestWindowMemory : public QObject
{
    Q_OBJECT

private slots:
    // The pair is read from the active page so the stored entries match whatever pair the window
    // starts on. The fake desktop answers the confirmation boxes from its queue.
    void memoryMenuCountsAndClears()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const auto [fromCode, toCode] = form.activePage()->codes();
        {
            // The memory is filled inside its own block so this handle is closed before the window
            // counts. Two entries go under the window's pair, an engine's and a person's, and a
            // third under xx to yy. That gives "2 entries (3 in all)".
            const std::unique_ptr<TranslationMemory> memory = openDefaultMemory();
            QVERIFY(memory->storeEngineTranslation(u"azure"_qs, { fromCode, toCode }, u"a"_qs, u"A"_qs));
            QVERIFY(memory->storePersonTranslation({ fromCode, toCode }, u"b"_qs, u"B"_qs));
            QVERIFY(memory->storeEngineTranslation(u"azure"_qs, { u"xx"_qs, u"yy"_qs }, u"c"_qs, u"C"_qs));
        }
        const QString pairText = fromCode + u" to "_qs + toCode;
        QCOMPARE(countsText(form), pairText + u": 2 entries (3 in all)"_qs);

        // Refused: nothing is forgotten.
        desktop.messageAnswers.enqueue(1);
        form.findChild<QAction *>(QStringLiteral("clearMemoryPairAction"))->trigger();
        QCOMPARE(desktop.messages.size(), 1);
        QVERIFY(desktop.messages.constFirst().text.contains(fromCode));
        QCOMPARE(countsText(form), pairText + u": 2 entries (3 in all)"_qs);

        // Answer 0 accepts. Only the pair's two entries go, so the xx to yy entry is left: "0
        // entries (1 in all)".
        desktop.messageAnswers.enqueue(0);
        form.findChild<QAction *>(QStringLiteral("clearMemoryPairAction"))->trigger();
        QCOMPARE(countsText(form), pairText + u": 0 entries (1 in all)"_qs);

        // Clearing everything also takes the entry of the other pair.
        desktop.messageAnswers.enqueue(0);
        form.findChild<QAction *>(QStringLiteral("clearMemoryAllAction"))->trigger();
        QCOMPARE(countsText(form), pairText + u": 0 entries (0 in all)"_qs);
    }

    // Every engine's panel starts with the memory on. Unchecking the box reports one settingEdited
    // with key "UseMemory" and value "0". While the box is off, keepPersonTranslation stores
    // nothing.
    void panelOption()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const auto codes = form.activePage()->codes();
        for (EnginePage *page : form.pages()) {
            QVERIFY2(page->settingsPanel()->useMemory()->isChecked(), qPrintable(page->engine().id));
            QVERIFY(page->settingsPanel()->runMemory());
        }
        EngineSettingsPanel *panel = form.page(u"azure")->settingsPanel();
        QSignalSpy edited(panel, &EngineSettingsPanel::settingEdited);
        panel->useMemory()->setChecked(false);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.constFirst().at(0).toString(), u"UseMemory"_qs);
        QCOMPARE(edited.constFirst().at(1).toString(), u"0"_qs);
        QVERIFY(!panel->runMemory());
        panel->keepPersonTranslation(codes, u"<i>Yeah.</i>"_qs, u"<i>Ja.</i>"_qs);
        // A fresh handle counts what was stored through the panel. Zero rows means nothing reached
        // the store while the option was off.
        QCOMPARE(openDefaultMemory()->counts()->size(), 0);

        // A person's translation serves every engine, as a run looks it up
        // with tags kept and without.
        panel->useMemory()->setChecked(true);
        panel->keepPersonTranslation(codes, u"<i>Yeah.</i>"_qs, u"<i>Ja.</i>"_qs);
        // The entry was kept through the azure panel but is looked up as deepl. One lookup asks
        // for the tagged and the untagged text, and both must come back. The untagged one must be
        // flagged as a person's.
        const Result<QHash<QString, MemoryMatch>> found = openDefaultMemory()->lookup(
            u"deepl"_qs, { codes.first, codes.second }, { u"<i>Yeah.</i>"_qs, u"Yeah."_qs });
        QVERIFY(found);
        QCOMPARE(found->value(u"<i>Yeah.</i>"_qs).translation, u"<i>Ja.</i>"_qs);
        QCOMPARE(found->value(u"Yeah."_qs).translation, u"Ja."_qs);
        QVERIFY(found->value(u"Yeah."_qs).byPerson);
    }

    // The pages share one setting, so switching it on the argos tab is checked against every page.
    // The loop names the failing engine's id.
    void theWindowWiresTheMemory()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // One box for every tab: switching it off on one switches all.
        form.page(u"argos")->settingsPanel()->useMemory()->setChecked(false);
        for (EnginePage *page : form.pages())
            QVERIFY2(!page->settingsPanel()->useMemory()->isChecked(), qPrintable(page->engine().id));
        form.page(u"argos")->settingsPanel()->useMemory()->setChecked(true);
        for (EnginePage *page : form.pages())
            QVERIFY2(page->settingsPanel()->useMemory()->isChecked(), qPrintable(page->engine().id));
    }

    // A correction made in the list through the edit dialog is kept as a
    // person's translation, which serves another engine, whatever the
    // language of the window (its undo steps are named in that language).
    void aCorrectionReachesTheMemory_data()
    {
        QTest::addColumn<int>("uiLanguage");
        // The int is the interface language handed to folders.paths(). The row names give the
        // language of each number.
        QTest::newRow("English") << 1033;
        QTest::newRow("German") << 1031;
        QTest::newRow("Turkish") << 1055;
    }

    void aCorrectionReachesTheMemory()
    {
        QFETCH(int, uiLanguage);
        // The tests after this one read English.
        const auto english = qScopeGuard([] { TextLookup::reset(); });
        TestFolders folders;
        folders.installLanguages();
        FakeDesktop desktop;
        MainWindow form(folders.paths(uiLanguage));
        // Only the English row may show "&Edit". A translated title in the other rows proves that
        // the installed language was loaded.
        QCOMPARE(form.findChild<QMenu *>(QStringLiteral("editMenu"))->title() == u"&Edit"_qs, uiLanguage == 1033);
        EnginePage *page = form.page(u"azure");
        // The azure tab is made current so that editAction acts on its page and list.
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentWidget(page);
        page->model()->setLines({ u"Yeah."_qs });
        page->model()->setTo(0, u"Ja."_qs);
        // The edit dialog opens on the selected row, so row 0 must be selected before the action
        // fires.
        page->view()->selectionModel()->select(
            page->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form.findChild<QAction *>(QStringLiteral("editAction"))->trigger();
        auto *dialog = form.findChild<EditLineDialog *>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("toEdit"))->setText(u"Ja, klar."_qs);
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        // The new text must reach the list first. Then a lookup as deepl, another engine, must
        // return it for "Yeah.".
        QCOMPARE(page->model()->to(0), u"Ja, klar."_qs);
        const auto [fromCode, toCode] = page->codes();
        const Result<QHash<QString, MemoryMatch>> found
            = openDefaultMemory()->lookup(u"deepl"_qs, { fromCode, toCode }, { u"Yeah."_qs });
        QVERIFY(found);
        QCOMPARE(found->value(u"Yeah."_qs).translation, u"Ja, klar."_qs);
    }

    void personEdits_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("toBefore");
        QTest::addColumn<QString>("toAfter");
        // An empty list means the person-translation sink must never be called through the edit,
        // its undo and its redo.
        QTest::addColumn<QStringList>("told"); // "from=to" after the edit, its undo, and its redo

        QTest::newRow("an edit of a translated line")
            << int(ListChangeCommand::Kind::Edit) << u"Ja."_qs << u"Ja, klar."_qs
            << QStringList { u"Yeah.=Ja, klar."_qs, u"Yeah.=Ja."_qs, u"Yeah.=Ja, klar."_qs };
        // A line with no To before the edit is a first translation, not a correction, so nothing
        // is kept.
        QTest::newRow("a line with no translation yet")
            << int(ListChangeCommand::Kind::Edit) << QString() << u"Ja, klar."_qs << QStringList();
        QTest::newRow("an edit that empties the To") << int(ListChangeCommand::Kind::Edit) << u"Ja."_qs << QString() << QStringList();
        // Only the Edit kind is reported. A Translation step with the same before and after stays
        // silent.
        QTest::newRow("another step than an edit")
            << int(ListChangeCommand::Kind::Translation) << u"Ja."_qs << u"Ja, klar."_qs << QStringList();
    }

    void personEdits()
    {
        QFETCH(int, step);
        QFETCH(QString, toBefore);
        QFETCH(QString, toAfter);
        QFETCH(QStringList, told);

        LineDocument document;
        // Row 0 is given a translation as well, so only row 1 changes between the snapshot and the
        // edit.
        document.load({ u"Hello"_qs, u"Yeah."_qs }, QString());
        document.model()->setToRange(0, { u"Hallo"_qs, toBefore });
        QStringList heard;
        document.setPersonTranslationSink(
            [&heard](const QString &from, const QString &to) { heard.append(from + u'=' + to); });
        // The snapshot taken before setPair is what recordChange compares against. Taking it after
        // the edit would record no change at all.
        const QList<LinePair> before = document.model()->pairs();
        document.model()->setPair(1, u"Yeah."_qs, toAfter);
        document.recordChange(ListChangeCommand::Kind(step), before);
        // Undo must report the old pair and redo the new one again. That gives the three entries
        // of the first row.
        document.undoStack()->undo();
        document.undoStack()->redo();
        QCOMPARE(heard, told);
    }

    void statusTextCountsLinesFromTheMemory_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fromMemory");
        QTest::addColumn<QString>("ending");

        // With the locale set to US English, 1234 is written "1,234". A completed run ends its
        // time with " s".
        QTest::newRow("done, some from the memory")
            << int(RunOutcome::Kind::Completed) << 1234 << u" s (1,234 from the translation memory)"_qs;
        // With zero lines from the memory, the clause is left out, so the text ends right after
        // the time.
        QTest::newRow("done, none from the memory") << int(RunOutcome::Kind::Completed) << 0 << u" s"_qs;
        // A stopped run shows no time, but it still counts what came from the memory.
        QTest::newRow("stopped") << int(RunOutcome::Kind::Stopped) << 2 << u" (2 from the translation memory)"_qs;
    }

    void statusTextCountsLinesFromTheMemory()
    {
        QFETCH(int, kind);
        QFETCH(int, fromMemory);
        QFETCH(QString, ending);

        // setDefault is process-wide and is not restored. Any later test that formats numbers sees
        // US English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QStatusBar bar;
        RunFeedback feedback(&bar);
        // The tab is shown and the run started before runFinished, which gives the progress label
        // a run to close.
        feedback.showTab(&bar);
        feedback.runStarted(&bar);
        RunOutcome outcome;
        outcome.kind = RunOutcome::Kind(kind);
        outcome.memoryLineCount = fromMemory;
        feedback.runFinished(outcome);
        // The label's text goes into the failure message so a wrong ending can be seen.
        QVERIFY2(feedback.progressLabel()->text().endsWith(ending), qPrintable(feedback.progressLabel()->text()));
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
