// Loading a video's subtitle track in the window: the choice dialog, and the
// load from ffprobe through the dialog to ffmpeg, with the real programs.
#include "app/mainwindow.h"
#include "app/pages/enginepage.h"
#include "app/pages/linedocument.h"
#include "app/trackchoicedialog.h"
#include "app/videoloader.h"
#include "i18n/textlookup.h"
#include "media/mediatrackreader.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"
#include "videofixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Builds a SubtitleTrack from its number, codec, language and title only. The other members, such
// as isDefault and forced, stay as a default-constructed SubtitleTrack has them, so each test sets
// just the fields it checks.
SubtitleTrack track(int number, const QString &codec, const QString &language, const QString &title = {})
{
    SubtitleTrack t;
    t.number = number;
    t.codec = codec;
    t.language = language;
    t.title = title;
    return t;
}

// Returns the Alt key of a widget text in lower case, which is the character after the first
// single "&". A doubled "&&" is a literal ampersand, so both characters are stepped over: "Tom &&
// Jerry &Load" gives 'l'. A text with no key, or one whose only "&" is the last character, gives a
// null QChar because the loop stops one short of the end.
QChar mnemonic(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&')
                return text[i + 1].toLower();
            // Steps past the second "&" of a pair, so the pair is not read as the start of a key.
            ++i;
        }
    }
    return {};
}

} // namespace

class TestTrackChoice : public QObject
{
    Q_OBJECT

private:
    // Holds every generated video for the whole test case. QTemporaryDir removes the directory
    // with the test object, so the film made once in initTestCase is shared by the later tests.
    QTemporaryDir m_dir;
    // Path of the three-track film that most tests load; it exists only after initTestCase has
    // succeeded.
    QString m_film;

private slots:
    void initTestCase()
    {
        m_film = m_dir.filePath(u"film.mkv"_s);
        // makeVideo returns an empty string on success and a message otherwise, so the check
        // passes only on empty and prints the message on failure.
        const QString made = makeVideo(m_film, threeTrackFilm());
        QVERIFY2(made.isEmpty(), qPrintable(made));
    }

    void listsEveryTrackAndOnlyTextCanBeLoaded()
    {
        // A picture codec, a titled SubRip track and an ASS track, so the list shows one entry
        // that cannot be loaded and one caption with a title.
        const QList<SubtitleTrack> tracks { track(1, u"hdmv_pgs_subtitle"_s, u"eng"_s),
            track(2, u"subrip"_s, u"eng"_s, u"SDH"_s), track(3, u"ass"_s, u"jpn"_s) };
        // Row 1 is passed as the preselected row, which the list's currentRow must follow.
        TrackChoiceDialog dialog(u"Tom & Jerry.mkv"_s, tracks, 1);
        QListWidget *list = dialog.trackList();
        QCOMPARE(list->count(), 3);
        // Captions traced from the data: number, colon, language name, an optional ", title", then
        // the codec in brackets. Track 2 gives "2: English, SDH (subrip)".
        QCOMPARE(list->item(0)->text(), u"1: English (hdmv_pgs_subtitle)"_s);
        QCOMPARE(list->item(1)->text(), u"2: English, SDH (subrip)"_s);
        QCOMPARE(list->currentRow(), 1);
        QVERIFY(dialog.loadButton()->isEnabled());
        // The picture track is there to be seen, with the reason, not taken.
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEnabled));
        QCOMPARE(list->item(0)->toolTip(), imageTrackText());
        // The "&" of the name is shown, not taken as the label's key.
        QCOMPARE(
            dialog.findChild<QLabel *>(u"trackLabel"_s)->text(), u"&Subtitle tracks in Tom && Jerry.mkv:"_s);

        // Row 2 holds track number 3, so chosenTrack follows the row current at the click, not the
        // preselected one.
        list->setCurrentRow(2);
        QTest::mouseClick(dialog.loadButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenTrack().number, 3);
    }

    // Every text in the shipped languages, with Alt keys that do not clash.
    void altKeysDifferInEachLanguage_data()
    {
        // Each row names a shipped language and gives the id that TextLookup::load reads from the
        // Languages folder beside the test binary.
        QTest::addColumn<int>("uiLanguageId");
        QTest::newRow("English") << 1033;
        QTest::newRow("German") << 1031;
        QTest::newRow("Turkish") << 1055;
    }

    void altKeysDifferInEachLanguage()
    {
        QFETCH(int, uiLanguageId);
        QVERIFY(
            TextLookup::load(QCoreApplication::applicationDirPath() + u"/Languages"_s, uiLanguageId).ok());
        // Resets the loaded texts when the test returns, pass or fail, so a later test does not
        // run in German or Turkish.
        const auto english = qScopeGuard([] { TextLookup::reset(); });
        TrackChoiceDialog dialog(
            u"film.mkv"_s, { track(1, u"subrip"_s, u"eng"_s), track(2, u"ass"_s, u"fre"_s) }, 0);
        const QStringList texts { dialog.findChild<QLabel *>(u"trackLabel"_s)->text(),
            dialog.loadButton()->text(), dialog.findChild<QPushButton *>(u"cancelButton"_s)->text() };
        // Collects the key of the label and of both buttons; a null key, or one already taken by
        // an earlier text, fails with the texts printed.
        QList<QChar> keys;
        for (const QString &text : texts) {
            const QChar key = mnemonic(text);
            QVERIFY2(!key.isNull(), qPrintable(text));
            QVERIFY2(!keys.contains(key), qPrintable(texts.join(u" | ")));
            keys.append(key);
        }
        // The flags of a track are words of the interface too.
        SubtitleTrack flagged = track(1, u"subrip"_s, u"eng"_s);
        flagged.isDefault = true;
        flagged.forced = true;
        const QString caption = trackCaption(flagged);
        // For the other ids the texts must differ from the English wording. This catches a lookup
        // that left the English strings in place.
        if (uiLanguageId != 1033) {
            QVERIFY(texts.at(1) != u"&Load"_s);
            QVERIFY(dialog.windowTitle() != u"Subtitle Tracks"_s);
            QVERIFY2(!caption.contains(u"default"_s) && !caption.contains(u"forced"_s), qPrintable(caption));
        } else {
            // In English both flags follow the codec inside the brackets, default first, then
            // forced.
            QCOMPARE(caption, u"1: English (subrip, default, forced)"_s);
        }
    }

    // ffprobe lists, the dialog asks with the From language's track chosen,
    // and the track the user picks is what ffmpeg reads.
    void loadsTheChosenTrack()
    {
        FakeDesktop desktop;
        QWidget window;
        VideoLoader loader(&window);
        // The spy records the arguments of loaded, read below by index: the path, the lines and
        // the format name.
        QSignalSpy loaded(&loader, &VideoLoader::loaded);
        // "fr" is a two-letter code and "fra" in the ASS test is a three-letter one; both
        // preselect the French track.
        loader.load(m_film, u"fr"_s);
        // The dialog appears only once ffprobe has listed the tracks, so the test polls rather
        // than checking at once.
        QTRY_VERIFY(loader.choiceDialog() && loader.choiceDialog()->isVisible());
        TrackChoiceDialog *dialog = loader.choiceDialog();
        QCOMPARE(dialog->trackList()->count(), 3);
        QCOMPARE(dialog->trackList()->currentRow(), 1); // the French one

        dialog->trackList()->setCurrentRow(2);
        QTest::mouseClick(dialog->loadButton(), Qt::LeftButton);
        // The wait gives the real ffmpeg up to 30 seconds to convert the chosen track.
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.at(0).at(0).toString(), m_film);
        // The SubRip output for the Spanish row: two cues, each ended by an empty entry, the
        // second cue with two text rows.
        QCOMPARE(loaded.at(0).at(1).toStringList(),
            QStringList({ u"1"_s, u"00:00:00,000 --> 00:00:01,000"_s, u"Hola mundo"_s, QString(), u"2"_s,
                u"00:00:01,000 --> 00:00:02,000"_s, u"Second line"_s, u"with two rows"_s, QString() }));
        QCOMPARE(loaded.at(0).at(2).toString(), u"srt"_s);
        QVERIFY(desktop.messages.isEmpty());
    }

    void loadsAnAssTrackAsAScript()
    {
        FakeDesktop desktop;
        QWidget window;
        VideoLoader loader(&window);
        QSignalSpy loaded(&loader, &VideoLoader::loaded);
        loader.load(m_film, u"fra"_s);
        QTRY_VERIFY(loader.choiceDialog() && loader.choiceDialog()->isVisible());
        // Return accepts the preselected French row, which is the ASS track. The format is
        // therefore "ass", and the script keeps its [Events] section.
        QTest::keyClick(loader.choiceDialog(), Qt::Key_Return);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.at(0).at(2).toString(), u"ass"_s);
        QVERIFY(loaded.at(0).at(1).toStringList().contains(u"[Events]"_s));
    }

    void oneTrackLoadsWithoutAsking()
    {
        const QString clip = m_dir.filePath(u"clip.mp4"_s);
        // A one-track MP4 with a mov_text stream made from the fixture SubRip. The "de" language
        // below matches no track, yet nothing is asked because there is only one track.
        QVERIFY(makeVideo(
            clip, { { fixtureSubRip(), u"srt"_s, u"mov_text"_s, u"eng"_s, QString(), false, false } })
                    .isEmpty());
        FakeDesktop desktop;
        QWidget window;
        VideoLoader loader(&window);
        QSignalSpy loaded(&loader, &VideoLoader::loaded);
        loader.load(clip, u"de"_s);
        QVERIFY(loaded.wait(30000));
        // No dialog was ever created, so the single track went straight to ffmpeg.
        QVERIFY(!loader.choiceDialog());
        QCOMPARE(loaded.at(0).at(1).toStringList().at(2), u"Hello world"_s);
    }

    void cancelLoadsNothing()
    {
        FakeDesktop desktop;
        QWidget window;
        VideoLoader loader(&window);
        QSignalSpy loaded(&loader, &VideoLoader::loaded);
        QSignalSpy failed(&loader, &VideoLoader::failed);
        loader.load(m_film, u"en"_s);
        QTRY_VERIFY(loader.choiceDialog() && loader.choiceDialog()->isVisible());
        QTest::mouseClick(loader.choiceDialog()->findChild<QPushButton *>(u"cancelButton"_s), Qt::LeftButton);
        // The dialog is dropped after the click, possibly on a later turn of the event loop, so
        // the test polls.
        QTRY_VERIFY(!loader.choiceDialog());
        // Cancel must leave the reader idle and emit neither loaded nor failed.
        QVERIFY(!loader.reader()->isBusy());
        QCOMPARE(loaded.size() + failed.size(), 0);
    }

    // In the window: the track goes to the tab shown when the load began,
    // even when the user has moved on; Save suggests the sidecar beside the
    // video and never writes over the video itself.
    void windowLoadsTheTrackAndSavesBesideTheVideo()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString film = folders.root.filePath(u"film.mkv"_s);
        QVERIFY(QFile::copy(m_film, film));
        auto *tabs = form.findChild<QTabWidget *>();
        // The second page is made current before the load. The track must still land on it after
        // the switch to the first page below.
        EnginePage *target = form.pages().at(1);
        tabs->setCurrentWidget(target);

        QVERIFY(form.loadFile(film));
        // The status bar says what is going on until the track is there.
        QCOMPARE(form.statusPanel(1)->text(), u"Reading the subtitle tracks of film.mkv..."_s);
        auto *loader = form.findChild<VideoLoader *>(u"videoLoader"_s);
        QVERIFY(loader);
        QTRY_VERIFY(loader->choiceDialog() && loader->choiceDialog()->isVisible());
        loader->choiceDialog()->trackList()->setCurrentRow(2); // the Spanish one
        QTest::mouseClick(loader->choiceDialog()->loadButton(), Qt::LeftButton);
        tabs->setCurrentWidget(form.pages().at(0));
        // The nine entries are the Spanish SubRip lines seen in loadsTheChosenTrack: two cues with
        // their empty separators.
        QTRY_COMPARE(target->model()->count(), 9);
        QCOMPARE(form.statusPanel(1)->text(), QString());
        QCOMPARE(target->model()->from(2), u"Hola mundo"_s);
        QCOMPARE(form.pages().at(0)->model()->count(), 0);
        QCOMPARE(target->document()->filePath(), film);
        QCOMPARE(form.rememberedExtension(), u".srt"_s);

        tabs->setCurrentWidget(target);
        form.applyEdit(target->model(), 2, u"Hola mundo"_s, u"Hello world"_s);
        const QByteArray filmBytes = readBytes(film);
        desktop.fileAnswers.enqueue(film); // a slip in the dialog
        // Answering the save dialog with the video's own path must bring up one message and leave
        // the video unchanged.
        form.saveFile();
        QCOMPARE(desktop.dialogs.size(), 1);
        const QString suggested = desktop.dialogs.at(0).dialog.directory;
        QCOMPARE(QFileInfo(suggested).absolutePath(), QFileInfo(film).absolutePath());
        // The suggestion is the video's base name, a lower-case tag of two or three letters with
        // an optional hyphenated lower-case part, and ".srt".
        QVERIFY2(QRegularExpression(u"^film\\.[a-z]{2,3}(-[a-z]+)?\\.srt$"_s)
                     .match(QFileInfo(suggested).fileName())
                     .hasMatch(),
            qPrintable(suggested));
        QCOMPARE(desktop.dialogs.at(0).dialog.defaultSuffix, u"srt"_s);
        QCOMPARE(desktop.messages.size(), 1);
        QVERIFY2(
            desktop.messages.at(0).text.contains(u"is a video"_s), qPrintable(desktop.messages.at(0).text));
        // Compared byte for byte with the copy read before the refused save.
        QCOMPARE(readBytes(film), filmBytes);

        desktop.fileAnswers.enqueue(suggested);
        form.saveFile();
        // The second save writes the edited text between CRLF line ends and clears the modified
        // flag.
        QVERIFY(readBytes(suggested).contains("\r\nHello world\r\n"));
        QVERIFY(!target->document()->isModified());
    }

    // A file loaded while a video's track is on its way wins: the track,
    // late, replaces nothing.
    void laterLoadWinsOverAVideoOnItsWay()
    {
        const QString clip = m_dir.filePath(u"late.mp4"_s);
        QVERIFY(makeVideo(
            clip, { { fixtureSubRip(), u"srt"_s, u"mov_text"_s, u"eng"_s, QString(), false, false } })
                    .isEmpty());
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString text = folders.root.filePath(u"notes.srt"_s);
        writeBytes(text, "1\r\n00:00:01,000 --> 00:00:02,000\r\nNotes\r\n");
        auto *loader = form.findChild<VideoLoader *>(u"videoLoader"_s);
        QSignalSpy loaded(loader, &VideoLoader::loaded);
        QVERIFY(form.loadFile(clip));
        // The clip load leaves the reader busy, so the text load below happens while the track is
        // still on its way.
        QVERIFY(loader->reader()->isBusy());
        QVERIFY(form.loadFile(text));
        // ffprobe and the read-ahead are stopped: nothing is left to report.
        QVERIFY(!loader->reader()->isBusy());
        QCOMPARE(form.statusPanel(1)->text(), QString());
        // Lets any queued signal of the stopped load arrive before loaded is counted.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(form.activePage()->model()->from(2), u"Notes"_s);
        QCOMPARE(form.activePage()->document()->filePath(), QFileInfo(text).absoluteFilePath());
    }

    // Closing the track dialog loads nothing, and the note goes.
    void windowCancelLoadsNothing()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        QVERIFY(form.loadFile(m_film));
        auto *loader = form.findChild<VideoLoader *>(u"videoLoader"_s);
        QTRY_VERIFY(loader->choiceDialog() && loader->choiceDialog()->isVisible());
        // reject() stands in here for closing the dialog.
        loader->choiceDialog()->reject();
        QTRY_COMPARE(form.statusPanel(1)->text(), QString());
        QVERIFY(!loader->reader()->isBusy());
        QCOMPARE(form.activePage()->model()->count(), 0);
        QVERIFY(desktop.messages.isEmpty());
    }

    // Failures show the standard error box with the file named.
    void failuresAreShown()
    {
        const QString bare = m_dir.filePath(u"bare.mkv"_s);
        // An MKV with no subtitle stream. The load must emit failed and show one Critical message
        // that quotes the path.
        QVERIFY(makeVideo(bare, {}).isEmpty());
        FakeDesktop desktop;
        QWidget window;
        VideoLoader loader(&window);
        QSignalSpy failed(&loader, &VideoLoader::failed);
        loader.load(bare, u"en"_s);
        QVERIFY(failed.wait(30000));
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages.at(0).icon, Desktop::Icon::Critical);
        QCOMPARE(desktop.messages.at(0).text,
            u"Cannot read the subtitles of \""_s + bare + u"\". It has no subtitle track."_s);
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestTrackChoice)
#include "tst_trackchoice.moc"
