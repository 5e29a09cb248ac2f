// The name a translation gets, for the window's Save and lumacue-cli's
// folder jobs alike.
#include "subtitles/filenaming.h"
#include "support/testsupport.h"

// Data-driven tests: each slot ending in _data fills a table of named rows, and the slot of the
// same name without _data then runs once per row and reads the columns with QFETCH or QTEST.
class TestFileNaming : public QObject
{
    Q_OBJECT

private slots:
    // The rows show the naming rule: when the part before the suffix is the source language, it is
    // replaced by the target code, in either case and in either its two- or three-letter form;
    // otherwise the target code is inserted before the suffix.
    void translatedFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("translated");
        const QString en = QStringLiteral("en");
        const QString es = QStringLiteral("es");
        QTest::newRow("plain") << u"movie.srt"_qs << en << es << u"movie.es.srt"_qs;
        QTest::newRow("source code replaced") << u"movie.en.srt"_qs << en << es << u"movie.es.srt"_qs;
        QTest::newRow("any case") << u"Movie.EN.vtt"_qs << en << es << u"Movie.es.vtt"_qs;
        QTest::newRow("three-letter source") << u"movie.eng.srt"_qs << en << es << u"movie.es.srt"_qs;
        QTest::newRow("another language stays") << u"movie.fr.srt"_qs << en << es << u"movie.fr.es.srt"_qs;
        // Only the last dot marks the suffix, and "1962" is not a source code, so "Dr.
        // No.1962.srt" keeps every earlier dot and becomes "Dr. No.1962.es.srt".
        QTest::newRow("dots in the title") << u"Dr. No.1962.srt"_qs << en << es << u"Dr. No.1962.es.srt"_qs;
        // With no dot in the name, the code is appended after a new dot: "movie" becomes
        // "movie.es".
        QTest::newRow("no suffix") << u"movie"_qs << en << es << u"movie.es"_qs;
        QTest::newRow("apertium codes") << u"movie.en.srt"_qs << u"eng"_qs << u"spa"_qs << u"movie.es.srt"_qs;
        // The target code is turned into a file-name form: "cat_valencia" becomes "ca-valencia",
        // with the language shortened to two letters and the underscore replaced by a hyphen.
        QTest::newRow("apertium variant")
            << u"movie.srt"_qs << u"spa"_qs << u"cat_valencia"_qs << u"movie.ca-valencia.srt"_qs;
        QTest::newRow("script kept") << u"movie.en.srt"_qs << en << u"zh-Hans"_qs << u"movie.zh-Hans.srt"_qs;
        // A regional source code such as "pt-pt" still matches the bare "pt" in the name, so that
        // part is replaced.
        QTest::newRow("regional source") << u"movie.pt.srt"_qs << u"pt-pt"_qs << en << u"movie.en.srt"_qs;
        QTest::newRow("unknown code kept") << u"movie.srt"_qs << en << u"xyz"_qs << u"movie.xyz.srt"_qs;
        // When the code is the whole base name, it is kept and the target code is added after it,
        // so the name never loses its only word.
        QTest::newRow("only the code") << u"en.srt"_qs << en << u"ja"_qs << u"en.ja.srt"_qs;
        QTest::newRow("another tag kept")
            << u"movie.final.srt"_qs << en << u"de"_qs << u"movie.final.de.srt"_qs;
    }

    void translatedFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, translated);
        // The source code goes through fileNameLanguageCodes and the target through
        // fileNameLanguageCode before the call. That is how a source of "eng" matches "en" in the
        // name and a target of "spa" is written as "es".
        QCOMPARE(
            ::translatedFileName(name, fileNameLanguageCodes(from), fileNameLanguageCode(to)), translated);
    }

    // What Save suggests: beside the source, with the default suffix for a
    // source without one, and the same rule as above whatever codes the
    // engine uses.
    void translatedFilePath_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("source code replaced")
            << u"/m/movie.en.srt"_qs << u"en"_qs << u"ja"_qs << u"/m/movie.ja.srt"_qs;
        QTest::newRow("case of the code")
            << u"/m/movie.EN.srt"_qs << u"en"_qs << u"ja"_qs << u"/m/movie.ja.srt"_qs;
        QTest::newRow("no code") << u"/m/movie.srt"_qs << u"en"_qs << u"ja"_qs << u"/m/movie.ja.srt"_qs;
        QTest::newRow("region code") << u"/m/talk.vtt"_qs << u"en"_qs << u"zh-Hans"_qs
                                     << u"/m/talk.zh-Hans.vtt"_qs;
        // A source with no suffix gets the default that the test passes, "txt", after the target
        // code: "/m/notes" becomes "/m/notes.tr.txt".
        QTest::newRow("no extension") << u"/m/notes"_qs << u"en"_qs << u"tr"_qs << u"/m/notes.tr.txt"_qs;
        // Apertium's pickers give three-letter codes; the file gets the
        // two-letter form players look for.
        QTest::newRow("apertium direction")
            << u"/m/episode.en.srt"_qs << u"eng"_qs << u"spa"_qs << u"/m/episode.es.srt"_qs;
        // Both directions are converted: the source "spa" matches the three-letter part of the
        // name, and the target "eng" is written as "en".
        QTest::newRow("apertium, three-letter name")
            << u"/m/episode.spa.srt"_qs << u"spa"_qs << u"eng"_qs << u"/m/episode.en.srt"_qs;
    }

    void translatedFilePath()
    {
        QFETCH(QString, source);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // QTEST fetches the "suggested" column itself and compares it with the result. "txt" is
        // used only when the source has no suffix.
        QTEST(::translatedFilePath(source, from, to, QStringLiteral("txt")), "suggested");
    }

    // A track taken out of a video is saved as a sidecar: the video's suffix
    // gives way to the track's format, so a player finds "movie.es.srt"
    // beside "movie.mkv". Other files keep their own suffix.
    void videoSidecarPath_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("matroska") << u"/m/movie.mkv"_qs << u"srt"_qs << u"/m/movie.es.srt"_qs;
        QTest::newRow("ass track") << u"/m/movie.mkv"_qs << u"ass"_qs << u"/m/movie.es.ass"_qs;
        // The source is "en", so the "en" tag in the video's name is replaced as well as the
        // suffix.
        QTest::newRow("mp4, code in the name") << u"/m/movie.en.mp4"_qs << u"srt"_qs << u"/m/movie.es.srt"_qs;
        // A video suffix is recognised in upper case, but the base name keeps its case. The new
        // suffix is the track's suffix as passed, in lower case.
        QTest::newRow("upper case") << u"/m/MOVIE.MOV"_qs << u"vtt"_qs << u"/m/MOVIE.es.vtt"_qs;
        QTest::newRow("subtitle-only matroska") << u"/m/movie.mks"_qs << u"srt"_qs << u"/m/movie.es.srt"_qs;
        QTest::newRow("webm") << u"/m/clip.webm"_qs << u"vtt"_qs << u"/m/clip.es.vtt"_qs;
        // A subtitle source keeps its own ".srt", and the "ass" passed in is not used.
        QTest::newRow("not a video") << u"/m/movie.srt"_qs << u"ass"_qs << u"/m/movie.es.srt"_qs;
        // Only the file name's own suffix counts, so "a.mkv" in the folder does not make "notes" a
        // video. "notes" has no suffix, so it gets the one passed in.
        QTest::newRow("video name only in the folder")
            << u"/m/a.mkv/notes"_qs << u"srt"_qs << u"/m/a.mkv/notes.es.srt"_qs;
    }

    void videoSidecarPath()
    {
        QFETCH(QString, source);
        QFETCH(QString, suffix);
        // Every row translates "en" to "es". The suffix column is passed as the default suffix,
        // which either replaces a video suffix or fills in a missing one.
        QTEST(::translatedFilePath(source, u"en"_qs, u"es"_qs, suffix), "suggested");
    }
};

LUMACUE_TEST_MAIN(TestFileNaming)
#include "tst_filenaming.moc"
