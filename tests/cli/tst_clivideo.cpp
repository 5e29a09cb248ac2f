// lumacue-cli with videos as scripts call it: the built program, videos made
// by the real ffmpeg, and a stand-in Azure on 127.0.0.1.
#include "clirun.h"
#include "fakeazureserver.h"
#include "support/testsupport.h"
#include "videofixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtEndian>

#include <csignal>
#include <sys/types.h>

// QtTest fixture that starts the built lumacue-cli as a separate process. initTestCase makes the
// shared videos once. init runs before each test function and each data row, and clears the PATH
// override and the server's recorded requests, so no test sees another's.
class TestCliVideo : public QObject
{
    Q_OBJECT

private:
    // Holds every video, script and output the tests make. QTemporaryDir removes it when the
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_folder; // ends in '/'
    QString m_program; // a copy of lumacue-cli in a folder of its own: its data folder
    QString m_pathVariable; // PATH of the program when not null
    // translate() points --endpoint at this server. Tests read requests() to see what text was
    // sent, or to show that nothing was.
    FakeAzureServer m_server;

    // Plain concatenation, so it relies on m_folder ending in '/'. The same relative names are
    // what the program sees, because run() starts it in m_folder.
    QString path(const QString &name) const { return m_folder + name; }

    // Whether process id still names a program that runs: a zombie no one
    // reaped yet has ended.
    static bool runs(qint64 id)
    {
        // A failed open means no /proc entry for the id, so the process is gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The stat line reads "pid (comm) state ...", and comm may itself hold spaces or ')'. So
        // the last ')' marks its end, and +2 skips ") " to the state letter. Example: "1234
        // (sleep) S 1": ')' is at 11, so the state is at 13, 'S'.
        const qsizetype state = line.lastIndexOf(')') + 2;
        // The size check covers a line cut short. 'Z' (zombie) and 'X' (dead) count as ended even
        // though the entry still exists.
        return state < line.size() && line[state] != 'Z' && line[state] != 'X';
    }

    // Each call builds the environment from the test's own. The key comes from LUMACUE_AZURE_KEY.
    // A bus address that cannot exist keeps the program off the session bus. XDG_CONFIG_HOME
    // points into the temporary folder. DISPLAY is removed.
    CliResult run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMACUE_AZURE_KEY"), QStringLiteral("env-key"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=/nonexistent/lumacue-test-bus"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.remove(QStringLiteral("DISPLAY"));
        // Only a null string leaves PATH alone. An empty but non-null value would replace PATH
        // with an empty one.
        if (!m_pathVariable.isNull())
            env.insert(QStringLiteral("PATH"), m_pathVariable);
        process.setProcessEnvironment(env);
        // Relative arguments such as "film.mkv" resolve here. The program echoes them as given,
        // which is why the expected messages name bare file names.
        process.setWorkingDirectory(m_folder);
        return runToEnd(process, m_program, arguments, 60000);
    }

    QStringList translate(const QStringList &more)
    {
        // Example: translate({"a.srt", "-o", "b.srt"}) gives "translate a.srt -o b.srt --engine
        // azure --to es --endpoint <server> --no-memory". The caller's arguments sit between the
        // command and the fixed options.
        return QStringList { QStringLiteral("translate") } + more
            + QStringList { QStringLiteral("--engine"), QStringLiteral("azure"), QStringLiteral("--to"),
                  QStringLiteral("es"), QStringLiteral("--endpoint"), m_server.endpoint(),
                  QStringLiteral("--no-memory") };
    }

    // The track as ffmpeg -map 0:s:N takes it out to a file of its own.
    bool ffmpegExtraction(const QString &video, int index, const QString &output)
    {
        QProcess ffmpeg;
        // N is zero-based among subtitle streams only, so callers pass the 1-based track minus
        // one. ffmpeg picks the output format from the output name's suffix.
        ffmpeg.start(QStringLiteral("ffmpeg"),
            { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-i"), path(video), QStringLiteral("-map"),
                QStringLiteral("0:s:%1").arg(index), path(output) });
        // A start failure or a timeout also makes waitForFinished false, so every way of not
        // finishing reads as a failed extraction.
        return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        // The trailing slash is what path() depends on.
        m_folder = m_dir.path() + u'/';
        m_program = path(QStringLiteral("lumacue-cli"));
        // The built program sits beside the test binary. The copy in the temporary folder is the
        // one every test runs.
        QVERIFY(
            QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"), m_program));
        // Owner execute is added explicitly, so the copy can be started whatever permissions
        // QFile::copy gave it.
        QVERIFY(QFile::setPermissions(m_program, QFile::permissions(m_program) | QFileDevice::ExeOwner));
        // makeVideo returns an empty string on success, otherwise a message that QVERIFY2 prints.
        QString made = makeVideo(path(QStringLiteral("film.mkv")), threeTrackFilm());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // A single English SubRip track stored as mov_text and marked default, which the listing
        // later shows as "mov_text ... default".
        made = makeVideo(path(QStringLiteral("clip.mp4")),
            { { fixtureSubRip(), QStringLiteral("srt"), QStringLiteral("mov_text"), QStringLiteral("eng"),
                QString(), true, false } });
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // No subtitle tracks at all, for the "no subtitle track" failures.
        made = makeVideo(path(QStringLiteral("bare.mkv")), {});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // A Blu-ray, a DVD and a DVB track, all pictures of the same square.
        const FixtureTrack pictures { fixturePictures(), QStringLiteral("sup"), QStringLiteral("copy"),
            QStringLiteral("eng"), QString(), true, false };
        // From the Blu-ray track: DVD codec, French, not default.
        FixtureTrack dvd = pictures;
        dvd.codec = QStringLiteral("dvdsub");
        dvd.language = QStringLiteral("fre");
        dvd.isDefault = false;
        // Copied from dvd, so it keeps French and not-default and adds only the title.
        FixtureTrack dvb = dvd;
        dvb.codec = QStringLiteral("dvbsub");
        dvb.title = QStringLiteral("Signs");
        made = makeVideo(path(QStringLiteral("pictures.mkv")), { pictures, dvd, dvb });
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // The picture track comes first and the SubRip track second, not default. So the only
        // readable track is neither track 1 nor the default.
        made = makeVideo(path(QStringLiteral("mixed.mkv")),
            { pictures,
                { fixtureSubRip(), QStringLiteral("srt"), QStringLiteral("srt"), QStringLiteral("eng"),
                    QString(), false, false } });
        QVERIFY2(made.isEmpty(), qPrintable(made));
    }

    void init()
    {
        m_pathVariable = QString();
        m_server.clearRequests();
    }

    // Listing columns: 1-based number, codec, language, title, flags. An empty value prints as
    // '-'.
    void tracksListsEveryTrack()
    {
        const CliResult one = run({ QStringLiteral("tracks"), QStringLiteral("film.mkv") });
        QCOMPARE(one.exitCode, 0);
        QCOMPARE(one.out,
            QStringLiteral(
                "1\tsubrip\teng\tEnglish\t-\n2\tass\tfre\tSigns\tforced\n3\tsubrip\tspa\t-\tdefault\n"));
        QCOMPARE(one.err, QString());

        // Several files: each line names its file; one without tracks says
        // so and fails as a file that cannot be read.
        const CliResult several
            = run({ QStringLiteral("tracks"), QStringLiteral("clip.mp4"), QStringLiteral("bare.mkv") });
        // Exit 3 even though clip.mp4 was listed: one unreadable file fails the whole run.
        QCOMPARE(several.exitCode, 3);
        // With several files, every line gains the file name as a first column.
        QCOMPARE(several.out, QStringLiteral("clip.mp4\t1\tmov_text\teng\t-\tdefault\n"));
        QCOMPARE(several.err,
            QStringLiteral(
                "lumacue-cli: Cannot read the subtitles of \"bare.mkv\". It has no subtitle track.\n"));

        // A file that cannot be read: 3, the others still listed.
        const CliResult missing
            = run({ QStringLiteral("tracks"), QStringLiteral("gone.mkv"), QStringLiteral("clip.mp4") });
        // The failing file comes first, yet the one after it is still listed.
        QCOMPARE(missing.exitCode, 3);
        QCOMPARE(missing.out, QStringLiteral("clip.mp4\t1\tmov_text\teng\t-\tdefault\n"));
        // Only the start is compared. Whatever the message says after the quoted name is left
        // unchecked.
        QVERIFY2(
            missing.err.startsWith(QStringLiteral("lumacue-cli: Cannot read the subtitles of \"gone.mkv\"")),
            qPrintable(missing.err));
    }

    // Tracks Lumacue cannot read as text are listed and marked; a video
    // with nothing else fails, as one without tracks does.
    void tracksMarksPictures_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // All three tracks are listed and flagged, yet the run fails with 3. When a track has two
        // flags, they join with a comma.
        QTest::newRow("pictures only")
            << QStringLiteral("pictures.mkv") << 3
            << QStringLiteral("1\thdmv_pgs_subtitle\teng\t-\tdefault,unreadable\n"
                              "2\tdvd_subtitle\tfre\t-\tunreadable\n"
                              "3\tdvb_subtitle\tfre\tSigns\tunreadable\n")
            << QStringLiteral("lumacue-cli: Cannot read the subtitles of \"pictures.mkv\". It has no text "
                              "subtitle track: image subtitles need text recognition, which Lumacue does not "
                              "do.\n");
        // One text track is enough for exit 0. The picture track is still listed and flagged.
        QTest::newRow("pictures beside text")
            << QStringLiteral("mixed.mkv") << 0
            << QStringLiteral("1\thdmv_pgs_subtitle\teng\t-\tdefault,unreadable\n2\tsubrip\teng\t-\t-\n")
            << QString();
        // Nothing goes to standard output. The message matches the one for bare.mkv in
        // tracksListsEveryTrack.
        QTest::newRow("no tracks") << QStringLiteral("bare.mkv") << 3 << QString()
                                   << QStringLiteral(
                                          "lumacue-cli: Cannot read the subtitles of \"bare.mkv\". "
                                          "It has no subtitle track.\n");
    }

    void tracksMarksPictures()
    {
        QFETCH(QString, video);
        const CliResult r = run({ QStringLiteral("tracks"), video });
        // QTEST compares each result with the current row's column of that name.
        QTEST(r.exitCode, "exitCode");
        QTEST(r.out, "out");
        QTEST(r.err, "err");
    }

    // A language and a title are the video maker's text: they keep to their
    // columns in a listing and to one line in the note naming the track
    // taken, and cannot retitle the terminal.
    void tagsStayInTheirPlace_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fields"); // the listing's language and title
        QTest::addColumn<QString>("details"); // the note's, in its brackets
        // ESC ] 0 ; ... BEL is a terminal title sequence. The expected text has the control bytes
        // written out as literal backslash escapes, in both the listing and the note.
        QTest::newRow("title with a terminal's controls")
            << QStringLiteral("eng") << QStringLiteral("Odd\x1b]0;owned\x07")
            << QStringLiteral("eng\tOdd\\x1b]0;owned\\x07")
            << QStringLiteral("eng, subrip, \"Odd\\x1b]0;owned\\x07\"");
        // The tab and the line break each become one space: "en\tg\nx" gives "en g x". So the
        // listing keeps five columns on one line, and the empty title still shows as '-'.
        QTest::newRow("language with a tab and a line break")
            << QStringLiteral("en\tg\nx") << QString() << QStringLiteral("en g x\t-")
            << QStringLiteral("en g x, subrip");
        // CR and LF each become a space, so "A\r\nB" gives "A  B" with two spaces.
        QTest::newRow("title with CR LF")
            << QStringLiteral("eng") << QStringLiteral("A\r\nB") << QStringLiteral("eng\tA  B")
            << QStringLiteral("eng, subrip, \"A  B\"");
    }

    void tagsStayInTheirPlace()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, fields);
        QFETCH(QString, details);
        // Rebuilt for each row from that row's language and title. The track is not marked
        // default, so the flags column is '-'.
        const QString made = makeVideo(path(QStringLiteral("odd.mkv")),
            { { fixtureSubRip(), QStringLiteral("srt"), QStringLiteral("srt"), language, title, false,
                false } });
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const CliResult listed = run({ QStringLiteral("tracks"), QStringLiteral("odd.mkv") });
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out, QStringLiteral("1\tsubrip\t") + fields + QStringLiteral("\t-\n"));
        // Each row's convert starts without the odd.srt left by the row before.
        QFile::remove(path(QStringLiteral("odd.srt")));
        const CliResult converted = run({ QStringLiteral("convert"), QStringLiteral("odd.mkv"),
            QStringLiteral("-o"), QStringLiteral("odd.srt") });
        QVERIFY2(converted.exitCode == 0, qPrintable(converted.err));
        // The whole of standard error must be this one note. With a single track it reads "track 1
        // of 1".
        QCOMPARE(converted.err,
            QStringLiteral("lumacue-cli: odd.mkv: track 1 of 1 (") + details
                + QStringLiteral("); --track N takes another\n"));
    }

    // The translation of a video's track is the translation of that track
    // as ffmpeg takes it out to a file: the same bytes.
    void trackTranslatesAsItsExtractedFile_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("subrip") << QStringLiteral("film.mkv") << 1 << QStringLiteral("srt");
        QTest::newRow("ass") << QStringLiteral("film.mkv") << 2 << QStringLiteral("ass");
        QTest::newRow("default subrip") << QStringLiteral("film.mkv") << 3 << QStringLiteral("srt");
        // An mp4's mov_text track is compared in its SubRip form.
        QTest::newRow("mov_text") << QStringLiteral("clip.mp4") << 1 << QStringLiteral("srt");
    }

    void trackTranslatesAsItsExtractedFile()
    {
        QFETCH(QString, video);
        QFETCH(int, track);
        QFETCH(QString, suffix);
        const QString extracted = QStringLiteral("extracted.") + suffix;
        // --track counts from 1 and ffmpeg's 0:s:N from 0. Example: track 2 is extracted with -map
        // 0:s:1.
        QVERIFY(ffmpegExtraction(video, track - 1, extracted));
        // The reference is the extracted file translated as an ordinary subtitle file, with the
        // same --from.
        const CliResult reference = run(translate({ extracted, QStringLiteral("-o"),
            QStringLiteral("reference.") + suffix, QStringLiteral("--from"), QStringLiteral("en") }));
        QVERIFY2(reference.exitCode == 0, qPrintable(reference.err));
        const CliResult fromVideo = run(translate(
            { video, QStringLiteral("-o"), QStringLiteral("video.") + suffix, QStringLiteral("--from"),
                QStringLiteral("en"), QStringLiteral("--track"), QString::number(track) }));
        QVERIFY2(fromVideo.exitCode == 0, qPrintable(fromVideo.err));
        QCOMPARE(readBytes(path(QStringLiteral("video.") + suffix)),
            readBytes(path(QStringLiteral("reference.") + suffix)));
        // The video run also writes a note naming the video and the track number it used.
        QVERIFY(fromVideo.err.contains(QStringLiteral("%1: track %2 of ").arg(video).arg(track)));
    }

    // Without --track: the --from language's track, and the line naming it.
    void fromPicksTheTrack()
    {
        // --from en picks track 1 by its "eng" tag, although track 3 is the default.
        const CliResult r = run(translate({ QStringLiteral("film.mkv"), QStringLiteral("-o"),
            QStringLiteral("picked.srt"), QStringLiteral("--from"), QStringLiteral("en") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Only the start is checked, so more lines may follow the note.
        QVERIFY2(
            r.err.startsWith(QStringLiteral(
                "lumacue-cli: film.mkv: track 1 of 3 (eng, subrip, \"English\"); --track N takes another\n")),
            qPrintable(r.err));
        // The second cue's two lines fit on one as OUTPUT is written.
        QCOMPARE(readBytes(path(QStringLiteral("picked.srt"))),
            Bom
                + "1\r\n00:00:00,000 --> 00:00:01,000\r\n[ja] Hello world\r\n\r\n2\r\n00:00:01,000 --> "
                  "00:00:02,000\r\n[ja] Second line [ja] with two rows\r\n\r\n");
    }

    // Without --from, convert falls to the default track, 3, the Spanish one.
    void convertTakesTheDefaultTrack()
    {
        const CliResult r = run({ QStringLiteral("convert"), QStringLiteral("film.mkv"), QStringLiteral("-o"),
            QStringLiteral("converted.srt") });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // A default track with no title shows language, codec and "default" in the brackets.
        QCOMPARE(r.err,
            QStringLiteral(
                "lumacue-cli: film.mkv: track 3 of 3 (spa, subrip, default); --track N takes another\n"));
        // Unlike the translation in fromPicksTheTrack, convert keeps the second cue's two lines as
        // they were.
        QCOMPARE(readBytes(path(QStringLiteral("converted.srt"))),
            Bom
                + "1\r\n00:00:00,000 --> 00:00:01,000\r\nHola mundo\r\n\r\n2\r\n00:00:01,000 --> "
                  "00:00:02,000\r\nSecond line\r\nwith two rows\r\n\r\n");
    }

    // A script under a SubRip name is code on the screen: the suffix to use
    // is named instead, and nothing is written.
    void assTrackKeepsItsSuffix_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        // Track 2 is the ASS track. Naming its output .srt is a usage error, exit 2, for both
        // commands.
        QTest::newRow("convert to .srt") << QStringLiteral("convert") << QStringLiteral("movie.srt") << 2;
        QTest::newRow("translate to .srt") << QStringLiteral("translate") << QStringLiteral("movie.srt") << 2;
        // Only convert to .ass is a success row.
        QTest::newRow("convert to .ass") << QStringLiteral("convert") << QStringLiteral("movie.ass") << 0;
    }

    void assTrackKeepsItsSuffix()
    {
        QFETCH(QString, command);
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        const QStringList arguments { QStringLiteral("film.mkv"), QStringLiteral("--track"),
            QStringLiteral("2"), QStringLiteral("-o"), output };
        const CliResult r
            = run(command == u"convert" ? QStringList { command } + arguments : translate(arguments));
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        // The output must be an ASS script. It is removed so later tests do not find it.
        if (exitCode == 0) {
            QVERIFY(readBytes(path(output)).contains("[Script Info]"));
            QFile::remove(path(output));
            return;
        }
        // The refusal names the suffix to use, with the output's name changed to it.
        QVERIFY2(r.err.contains(QStringLiteral("name OUTPUT .ass (movie.ass)")), qPrintable(r.err));
        QVERIFY(!QFile::exists(path(output)));
        // Not even the .partial file that other refusals leave behind.
        QVERIFY(!QFile::exists(path(output + QStringLiteral(".partial"))));
        // No request reached the server, so the name is refused before any translation.
        QCOMPARE(m_server.requests().size(), 0);
    }

    // HLS WebVTT: the X-TIMESTAMP-MAP header, comments and cue identifiers
    // are for the player. Translated, the file still gives ffmpeg every cue.
    void webVttStaysReadableForPlayers()
    {
        // The source holds a player header, a NOTE block, a cue identifier ("intro"), cue settings
        // ("align:start") and a voice tag.
        const QByteArray source = "WEBVTT\r\n"
                                  "X-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\r\n"
                                  "\r\n"
                                  "NOTE Made for a test\r\n"
                                  "\r\n"
                                  "intro\r\n"
                                  "00:00:01.000 --> 00:00:02.000 align:start\r\n"
                                  "<v Bob>Hello there.\r\n"
                                  "\r\n"
                                  "00:00:03.000 --> 00:00:04.000\r\n"
                                  "Second cue\r\n"
                                  "with two lines\r\n";
        writeBytes(path(QStringLiteral("hls.vtt")), source);
        const CliResult r = run(
            translate({ QStringLiteral("hls.vtt"), QStringLiteral("-o"), QStringLiteral("hls.es.vtt"),
                // Each cue's lines as they were, to compare with the source.
                QStringLiteral("--no-fit") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // All requests are joined, whatever way the program split the text between them.
        QStringList sent;
        for (const FakeAzureServer::Request &request : m_server.requests())
            sent += request.texts;
        // Only cue text is sent. "<v Bob>Hello there." arrives as "Hello there.", and each line of
        // a two-line cue is sent on its own.
        QCOMPARE(sent,
            QStringList({ QStringLiteral("Hello there."), QStringLiteral("Second cue"),
                QStringLiteral("with two lines") }));
        // Everything else comes back unchanged: header, note, identifier, settings and the voice
        // tag in front of "[ja] Hello". The only addition is a leading BOM.
        QCOMPARE(readBytes(path(QStringLiteral("hls.es.vtt"))),
            Bom
                + QByteArray(source)
                      .replace("Hello", "[ja] Hello")
                      .replace("Second", "[ja] Second")
                      .replace("with", "[ja] with"));

        // ffmpeg writes the file as SubRip to standard output. Each cue has one "-->", so counting
        // them counts the cues. -1 stands for a failed or timed-out run.
        const auto cuesOf = [this](const QString &name) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                    QStringLiteral("-i"), path(name), QStringLiteral("-f"), QStringLiteral("srt"),
                    QStringLiteral("-") });
            if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
                return -1;
            return int(ffmpeg.readAllStandardOutput().count("-->"));
        };
        QCOMPARE(cuesOf(QStringLiteral("hls.vtt")), 2);
        // The same count as the source shows the added BOM and the kept header still leave every
        // cue readable to ffmpeg.
        QCOMPARE(cuesOf(QStringLiteral("hls.es.vtt")), 2);
    }

    // -d names a video's translation as the sidecar of its track; a folder
    // gives its videos only with --videos.
    void folderJobsNameSidecars()
    {
        // films holds a copy of film.mkv and one plain SubRip file.
        QDir(m_folder).mkpath(QStringLiteral("films"));
        QVERIFY(QFile::copy(path(QStringLiteral("film.mkv")), path(QStringLiteral("films/movie.mkv"))));
        writeBytes(path(QStringLiteral("films/notes.srt")), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n");

        // No --videos, so only notes.srt is translated. "es" in the names comes from translate()'s
        // --to es.
        CliResult r = run(translate({ QStringLiteral("films"), QStringLiteral("-d"), QStringLiteral("plain"),
            QStringLiteral("--from"), QStringLiteral("en") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(QDir(path(QStringLiteral("plain"))).entryList(QDir::Files),
            QStringList { QStringLiteral("notes.es.srt") });

        // With --videos, the video is translated too and named after its track's format: --from en
        // takes the SubRip track 1.
        r = run(translate({ QStringLiteral("films"), QStringLiteral("-d"), QStringLiteral("withvideos"),
            QStringLiteral("--videos"), QStringLiteral("--from"), QStringLiteral("en") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(QDir(path(QStringLiteral("withvideos"))).entryList(QDir::Files),
            QStringList({ QStringLiteral("movie.es.srt"), QStringLiteral("notes.es.srt") }));
        QVERIFY(readBytes(path(QStringLiteral("withvideos/movie.es.srt"))).contains("[ja] Hello world\r\n"));

        // A video named as an argument is taken; its ASS track gives an .ass.
        r = run(translate({ QStringLiteral("films/movie.mkv"), QStringLiteral("-d"), QStringLiteral("script"),
            QStringLiteral("--from"), QStringLiteral("fr") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(QDir(path(QStringLiteral("script"))).entryList(QDir::Files),
            QStringList { QStringLiteral("movie.es.ass") });
        QVERIFY(readBytes(path(QStringLiteral("script/movie.es.ass"))).contains("[Events]\r\n"));
        // The note of the track taken names the file once.
        QVERIFY2(r.err.contains(QStringLiteral("lumacue-cli: films/movie.mkv: track 2 of 3 (fre, ass")),
            qPrintable(r.err));
        // The path must not appear twice in the note, once as the file name and once again.
        QVERIFY2(!r.err.contains(QStringLiteral("movie.mkv: films/movie.mkv")), qPrintable(r.err));

        // The listing that named the translation serves its reading: ffprobe
        // runs once for the video.
        QTemporaryDir tools;
        // The wrapper appends a line to the log on each run, then execs the real ffprobe.
        // findExecutable searches the test's own PATH, so the wrapper cannot find itself.
        const QString log = tools.filePath(QStringLiteral("runs"));
        const QString ffprobe = tools.filePath(QStringLiteral("ffprobe"));
        writeBytes(ffprobe,
            "#!/bin/sh\necho run >> '" + QFile::encodeName(log) + "'\nexec '"
                + QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("ffprobe")))
                + "' \"$@\"\n");
        QFile::setPermissions(ffprobe, QFile::permissions(ffprobe) | QFileDevice::ExeOwner);
        // The wrapper's folder goes first, so lumacue-cli reaches the wrapper before the real
        // ffprobe.
        m_pathVariable = tools.path() + u':' + qEnvironmentVariable("PATH");
        r = run(translate({ QStringLiteral("films/movie.mkv"), QStringLiteral("-d"), QStringLiteral("once"),
            QStringLiteral("--from"), QStringLiteral("fr") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The wrapped run must produce the same bytes as the unwrapped one above.
        QCOMPARE(readBytes(path(QStringLiteral("once/movie.es.ass"))),
            readBytes(path(QStringLiteral("script/movie.es.ass"))));
        // Exactly one line: naming the -d output and reading the track share one ffprobe run.
        QCOMPARE(readBytes(log), QByteArray("run\n"));
    }

    // An OUTPUT that is a video of any container is never written over,
    // whatever its name: the translation waits in OUTPUT.partial and the
    // run ends with exit status 3. Real videos of few zero bytes, made by
    // ffmpeg; an old QuickTime file starts with its moov box, no ftyp.
    void videoOutputIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QStringList>("ffmpegOptions");
        QTest::addColumn<bool>("withoutFirstBox");
        QTest::newRow("AVI") << QStringLiteral("clip.avi") << QStringList() << false;
        QTest::newRow("MPEG transport stream") << QStringLiteral("clip.ts") << QStringList() << false;
        QTest::newRow("MPEG program stream") << QStringLiteral("clip.mpg") << QStringList() << false;
        QTest::newRow("Ogg") << QStringLiteral("clip.ogv") << QStringList() << false;
        // +faststart moves the moov box ahead of the media data, but the file still begins with
        // ftyp. The lines below strip ftyp to make a file that begins with moov.
        QTest::newRow("QuickTime starting with moov")
            << QStringLiteral("old.mov")
            << QStringList { QStringLiteral("-movflags"), QStringLiteral("+faststart") } << true;
    }

    void videoOutputIsNeverReplaced()
    {
        QFETCH(QString, video);
        QFETCH(QStringList, ffmpegOptions);
        QFETCH(bool, withoutFirstBox);
        QProcess ffmpeg;
        // lavfi's testsrc2 makes a two-second 160x120 synthetic video. The container follows the
        // name's suffix.
        ffmpeg.start(QStringLiteral("ffmpeg"),
            QStringList { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=160x120:rate=25:duration=2") }
                + ffmpegOptions + QStringList { path(video) });
        QVERIFY(ffmpeg.waitForFinished(60000));
        QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
        if (withoutFirstBox) {
            QByteArray bytes = readBytes(path(video));
            // An MP4-family box begins with a 32-bit big-endian size, then a 4-byte type. Bytes 4
            // to 7 must read "ftyp".
            QVERIFY(bytes.sliced(4, 4) == "ftyp");
            // Removing as many bytes as the first box's size drops exactly that box. For example,
            // a size of 32 removes bytes 0 to 31, and the next box then starts at 0.
            bytes.remove(0, qFromBigEndian<quint32>(bytes.constData()));
            QCOMPARE(bytes.sliced(4, 4), QByteArray("moov"));
            writeBytes(path(video), bytes);
        }
        // Kept so the video can be checked byte for byte afterwards.
        const QByteArray before = readBytes(path(video));
        writeBytes(
            path(QStringLiteral("speech.srt")), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello there\r\n");

        // The output name is the video itself. Only its content marks it as a video, since some
        // suffixes here are also used by non-video files.
        const CliResult r = run(translate({ QStringLiteral("speech.srt"), QStringLiteral("-o"), video,
            QStringLiteral("--from"), QStringLiteral("en") }));
        // Exit 3. The message says the output is a video and names the .partial file.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(QStringLiteral("is a video")), qPrintable(r.err));
        QVERIFY2(r.err.contains(video + QStringLiteral(".partial")), qPrintable(r.err));
        QCOMPARE(readBytes(path(video)), before);
        // The translation was still written, as SubRip, into OUTPUT.partial.
        QVERIFY(
            readBytes(path(video + QStringLiteral(".partial"))).contains("00:00:01,000 --> 00:00:02,000"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>(
            "tools"); // "": PATH as it is; "none": no ffmpeg; else a stand-in ffprobe's JSON
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error"); // part of standard error
        const QStringList toOut { QStringLiteral("-o"), QStringLiteral("failed.srt"),
            QStringLiteral("--from"), QStringLiteral("en") };
        // PATH is only an empty folder, so neither ffmpeg nor ffprobe can be found. The message
        // names the package to install.
        QTest::newRow("ffmpeg missing")
            << (QStringList { QStringLiteral("film.mkv") } + toOut) << QStringLiteral("none") << 3
            << QStringLiteral("Install the ffmpeg package: apt install ffmpeg\n");
        QTest::newRow("image track")
            << (QStringList { QStringLiteral("film.mkv") } + toOut)
            << QStringLiteral("{\"streams\": [{\"codec_name\": \"hdmv_pgs_subtitle\", \"tags\": "
                              "{\"language\": \"eng\"}}]}")
            << 3 << QStringLiteral("image subtitles need text recognition, which Lumacue does not do\n");
        QTest::newRow("pictures only")
            << (QStringList { QStringLiteral("pictures.mkv") } + toOut) << QString() << 3
            << QStringLiteral(
                   "Cannot read track 1 of \"pictures.mkv\": image subtitles need text recognition, "
                   "which Lumacue does not do\n");
        // An explicit --track that names the picture track fails, even though mixed.mkv also has a
        // text track.
        QTest::newRow("a picture track chosen")
            << (QStringList { QStringLiteral("mixed.mkv"), QStringLiteral("--track"), QStringLiteral("1") }
                   + toOut)
            << QString() << 3
            << QStringLiteral("Cannot read track 1 of \"mixed.mkv\": image subtitles need text recognition, "
                              "which Lumacue does not do\n");
        QTest::newRow("no tracks") << (QStringList { QStringLiteral("bare.mkv") } + toOut) << QString() << 3
                                   << QStringLiteral("\"bare.mkv\". It has no subtitle track.\n");
        // One past the last track is an input failure, exit 3, and the message gives the valid
        // range.
        QTest::newRow("no such track")
            << (QStringList { QStringLiteral("film.mkv"), QStringLiteral("--track"), QStringLiteral("4") }
                   + toOut)
            << QString() << 3 << QStringLiteral("film.mkv has no track 4: its subtitle tracks are 1 to 3\n");
        // Refused while the arguments are parsed: exit 2, like the --videos row below.
        QTest::newRow("track zero") << (QStringList { QStringLiteral("film.mkv"), QStringLiteral("--track"),
                                            QStringLiteral("0") }
            + toOut) << QString() << 2
                                    << QStringLiteral("--track takes a track number from 1");
        QTest::newRow("--videos without -d")
            << (QStringList { QStringLiteral("film.mkv"), QStringLiteral("--videos") } + toOut) << QString()
            << 2 << QStringLiteral("--videos belongs to -d OUTDIR");
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, tools);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QTemporaryDir toolFolder;
        // PATH becomes only the empty temporary folder.
        if (tools == u"none") {
            m_pathVariable = toolFolder.path();
        } else if (!tools.isEmpty()) {
            const QString ffprobe = toolFolder.filePath(QStringLiteral("ffprobe"));
            // The quoted 'EOF' keeps the shell from expanding anything in the JSON, so it prints
            // exactly as the row gives it.
            writeBytes(ffprobe, "#!/bin/sh\ncat <<'EOF'\n" + tools.toUtf8() + "\nEOF\n");
            QVERIFY(QFile::setPermissions(ffprobe, QFile::permissions(ffprobe) | QFileDevice::ExeOwner));
            m_pathVariable = toolFolder.path() + u':' + qEnvironmentVariable("PATH");
        }
        const CliResult r = run(translate(arguments));
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
        // In every row, nothing is written to OUTPUT and nothing is sent to the server.
        QVERIFY(!QFile::exists(path(QStringLiteral("failed.srt"))));
        QVERIFY(m_server.requests().isEmpty());
    }

    // ffprobe and ffmpeg that hang, each with a program of its own under
    // it: the first signal ends them all, as a process group, and
    // lumacue-cli ends at once with the signal's status. A command without
    // a run (tracks) ends them as well.
    void signalEndsHangingTools_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("translate, SIGTERM")
            << translate({ QStringLiteral("film.mkv"), QStringLiteral("-o"), QStringLiteral("out.srt") })
            << int(SIGTERM);
        QTest::newRow("translate, Ctrl-C")
            << translate({ QStringLiteral("film.mkv"), QStringLiteral("-o"), QStringLiteral("out.srt") })
            << int(SIGINT);
        QTest::newRow("tracks, SIGTERM") << QStringList { QStringLiteral("tracks"), QStringLiteral("film.mkv") }
                                         << int(SIGTERM);
    }

    void signalEndsHangingTools()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, signalNumber);
        QTemporaryDir tools;
        const QString children = tools.filePath(QStringLiteral("children"));
        // Both tools become scripts that start sleep in the background, append its process id to
        // the children file, then wait. The sleep is a child of the script, not of lumacue-cli.
        for (const QString &tool : { QStringLiteral("ffprobe"), QStringLiteral("ffmpeg") }) {
            const QString script = tools.filePath(tool);
            writeBytes(script,
                "#!/bin/sh\nsleep 600 &\necho $! >> '" + QFile::encodeName(children) + "'\nwait\n");
            QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));
        }
        m_pathVariable = tools.path() + u':' + qEnvironmentVariable("PATH");
        // The process is built here rather than through run(), because it must receive a signal
        // while it is still running.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMACUE_AZURE_KEY"), QStringLiteral("env-key"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("PATH"), m_pathVariable);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_folder);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program, arguments);
        QVERIFY(process.waitForStarted(10000));
        // At least one tool has recorded its sleep. So lumacue-cli is blocked on a hanging tool
        // when the signal arrives.
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(children).endsWith('\n'), 10000);
        // Only lumacue-cli's own process id receives the signal.
        QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
        QVERIFY(finished.wait(10000)); // the listing's own limit is 30 s
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // A normal exit with 128 plus the signal means the program caught the signal and exited by
        // itself. SIGTERM (15) gives 143 and SIGINT (2) gives 130.
        QVERIFY2(process.exitCode() == 128 + signalNumber, qPrintable(err));
        // ffprobe lists; a translation reads the first track ahead with ffmpeg.
        const QList<QByteArray> ids = readBytes(children).split('\n');
        // Each recorded sleep must end within 5 seconds. As grandchildren of lumacue-cli, they end
        // only if the whole process group was signalled.
        for (const QByteArray &id : ids) {
            if (!id.isEmpty())
                QTRY_VERIFY2_WITH_TIMEOUT(!runs(id.toLongLong()), id.constData(), 5000);
        }
        // The interrupted run leaves neither the output nor its .partial file.
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt.partial"))));
    }
};

LUMACUE_TEST_MAIN(TestCliVideo)
#include "tst_clivideo.moc"
