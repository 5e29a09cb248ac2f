// ffprobe's listing read into tracks, and the track a translation takes.
#include "media/subtitletrack.h"
#include "support/testsupport.h"

namespace {

// Sets only the codec, language and default flag; the number, title and forced flag stay as a
// default-constructed SubtitleTrack has them, which is why the tests that print a number set it
// themselves.
SubtitleTrack track(const QString &codec, const QString &language, bool isDefault = false)
{
    SubtitleTrack t;
    t.codec = codec;
    t.language = language;
    t.isDefault = isDefault;
    return t;
}

} // namespace

// Checks the pure functions on fixed inputs: the listing parser, listing lines, captions, formats
// per codec and the choice of track. No ffprobe or ffmpeg is run.
class TestSubtitleTrack : public QObject
{
    Q_OBJECT

private slots:
    // What ffprobe gives, trimmed: a track without tags, an image track,
    // flags other than 0 and 1 are not promised but read as set.
    void readsListing()
    {
        // The stream indexes are 2, 3 and 5, yet the expected lines number them 1 to 3, so tracks
        // are numbered by their place in the list, not by ffprobe's index. The ENCODER tag is not
        // shown anywhere, and the third stream has neither codec_type nor disposition.
        const QByteArray json
            = "{\"streams\": ["
              "{\"index\": 2, \"codec_name\": \"subrip\", \"codec_type\": \"subtitle\","
              " \"disposition\": {\"default\": 0, \"forced\": 0},"
              " \"tags\": {\"language\": \"eng\", \"title\": \"English SDH\", \"ENCODER\": \"Lavc59\"}},"
              "{\"index\": 3, \"codec_name\": \"hdmv_pgs_subtitle\","
              " \"disposition\": {\"default\": 1, \"forced\": 1}},"
              "{\"index\": 5, \"codec_name\": \"ass\", \"tags\": {\"language\": \"jpn\"}}"
              "]}";
        const Result<QList<SubtitleTrack>> tracks = parseTrackListing(json);
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        QCOMPARE(tracks->size(), 3);
        // Listing columns are number, codec, language, title and flags, joined by tabs, with "-"
        // for an empty column. The image track's flags end with "unreadable" after default and
        // forced.
        const QStringList lines { trackListingLine(tracks->at(0)), trackListingLine(tracks->at(1)),
            trackListingLine(tracks->at(2)) };
        QCOMPARE(lines,
            QStringList({ u"1\tsubrip\teng\tEnglish SDH\t-"_qs,
                u"2\thdmv_pgs_subtitle\t-\t-\tdefault,forced,unreadable"_qs, u"3\tass\tjpn\t-\t-"_qs }));
        // A caption names the language in full from its code, then the title, then the codec in
        // parentheses. Track 2 has neither language nor title, so only the codec and its flags are
        // shown.
        QCOMPARE(trackCaption(tracks->at(0)), u"1: English, English SDH (subrip)"_qs);
        QCOMPARE(trackCaption(tracks->at(1)), u"2: (hdmv_pgs_subtitle, default, forced)"_qs);
        QCOMPARE(trackCaption(tracks->at(2)), u"3: Japanese (ass)"_qs);
    }

    // Each row fails in a different way: not JSON at all, JSON cut short, an object without
    // "streams", and an array at the top.
    void refusesWhatIsNoListing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut off") << QByteArray("{\"streams\": [{\"codec_name\": \"subr");
        QTest::newRow("no streams") << QByteArray("{\"format\": {}}");
        QTest::newRow("an array") << QByteArray("[]");
    }

    void refusesWhatIsNoListing()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!parseTrackListing(json).ok());
    }

    // An empty "streams" array is a valid listing with no tracks, unlike a missing one, which is
    // refused.
    void noTracksIsAnEmptyList()
    {
        const Result<QList<SubtitleTrack>> tracks = parseTrackListing("{\"streams\": [ ]}");
        QVERIFY(tracks.ok());
        QVERIFY(tracks->isEmpty());
    }

    // A title and a language are the video maker's free text; they must not
    // add columns or lines to a listing.
    void tagsCannotBreakTheListing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        // Each tab, LF and CR becomes one space, with nothing collapsed. "a\tb\nc" gives "a b c",
        // and "\r\n" gives two spaces. The trailing space from a final CR is kept.
        QTest::newRow("title") << u"eng"_qs << u"a\tb\nc"_qs << u"4\tsubrip\teng\ta b c\t-"_qs;
        QTest::newRow("language") << u"en\tg\nx\r"_qs << QString() << u"4\tsubrip\ten g x \t-\t-"_qs;
        // A language of only "\r\n" shows as two spaces, not "-", because the dash stands only for
        // an empty value.
        QTest::newRow("both, CR LF") << u"\r\n"_qs << u"A\r\nB"_qs << u"4\tsubrip\t  \tA  B\t-"_qs;
    }

    void tagsCannotBreakTheListing()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        SubtitleTrack t = track(u"subrip"_qs, language);
        t.number = 4;
        t.title = title;
        QTEST(trackListingLine(t), "line");
    }

    void formatOfEachCodec_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("muxer"); // empty: not readable as text
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("image");
        // Three codecs share the srt muxer, ssa is read through the ass muxer, and webvtt's muxer
        // name differs from its "vtt" suffix.
        QTest::newRow("subrip") << u"subrip"_qs << u"srt"_qs << u"srt"_qs << false;
        QTest::newRow("mov_text") << u"mov_text"_qs << u"srt"_qs << u"srt"_qs << false;
        QTest::newRow("text") << u"text"_qs << u"srt"_qs << u"srt"_qs << false;
        QTest::newRow("ass") << u"ass"_qs << u"ass"_qs << u"ass"_qs << false;
        QTest::newRow("ssa") << u"ssa"_qs << u"ass"_qs << u"ass"_qs << false;
        QTest::newRow("webvtt") << u"webvtt"_qs << u"webvtt"_qs << u"vtt"_qs << false;
        QTest::newRow("pgs") << u"hdmv_pgs_subtitle"_qs << QString() << QString() << true;
        QTest::newRow("dvd") << u"dvd_subtitle"_qs << QString() << QString() << true;
        QTest::newRow("dvb") << u"dvb_subtitle"_qs << QString() << QString() << true;
        QTest::newRow("xsub") << u"xsub"_qs << QString() << QString() << true;
        // Teletext and closed captions are neither readable as text nor counted as images. This is
        // the case refusesImageTracks reports as a kind Lumacue cannot read.
        QTest::newRow("teletext") << u"dvb_teletext"_qs << QString() << QString() << false;
        QTest::newRow("closed captions") << u"eia_608"_qs << QString() << QString() << false;
    }

    void formatOfEachCodec()
    {
        QFETCH(QString, codec);
        QFETCH(QString, muxer);
        QFETCH(QString, suffix);
        const std::optional<TrackTextFormat> format = textFormatFor(codec);
        QCOMPARE(format.has_value(), !muxer.isEmpty());
        if (format) {
            QCOMPARE(format->muxer, muxer);
            QCOMPARE(format->suffix, suffix);
        }
        QTEST(isImageCodec(codec), "image");
        // A listing marks what Lumacue cannot read as text, pictures or not.
        const QString flags = trackListingLine(track(codec, u"eng"_qs)).section(u'\t', 4);
        QCOMPARE(flags, muxer.isEmpty() ? u"unreadable"_qs : u"-"_qs);
    }

    // The From language in its two- or three-letter form, else the default
    // track, else the first text track; image tracks are never taken over a
    // text track.
    void choosesTrack_data()
    {
        QTest::addColumn<QList<SubtitleTrack>>("tracks");
        QTest::addColumn<QString>("from");
        // chosen is an index into the tracks list.
        QTest::addColumn<int>("chosen"); // -1: none
        const SubtitleTrack eng = track(u"subrip"_qs, u"eng"_qs);
        const SubtitleTrack spaDefault = track(u"subrip"_qs, u"spa"_qs, true);
        const SubtitleTrack fre = track(u"ass"_qs, u"fre"_qs);
        const SubtitleTrack engImage = track(u"hdmv_pgs_subtitle"_qs, u"eng"_qs, true);
        const SubtitleTrack untagged = track(u"mov_text"_qs, QString());
        // The English track at index 1 beats the Spanish default at index 0, so a language match
        // outranks the default flag.
        QTest::newRow("two-letter code") << QList { spaDefault, eng } << u"en"_qs << 1;
        QTest::newRow("three-letter code") << QList { spaDefault, eng } << u"eng"_qs << 1;
        // "en-US" and "eng_US" still match "eng", so the part after a hyphen or underscore is not
        // compared.
        QTest::newRow("code with region") << QList { spaDefault, eng } << u"en-US"_qs << 1;
        QTest::newRow("apertium variant") << QList { spaDefault, eng } << u"eng_US"_qs << 1;
        QTest::newRow("upper case") << QList { spaDefault, track(u"subrip"_qs, u"ENG"_qs) } << u"en"_qs << 1;
        QTest::newRow("bibliographic code")
            << QList { spaDefault, track(u"subrip"_qs, u"ger"_qs) } << u"de"_qs << 1;
        QTest::newRow("terminology code")
            << QList { spaDefault, track(u"subrip"_qs, u"deu"_qs) } << u"de"_qs << 1;
        QTest::newRow("french both ways") << QList { eng, fre } << u"fra"_qs << 1;
        // Two tracks match here, and the earlier one, index 1, wins.
        QTest::newRow("first of two matching") << QList { fre, eng, eng } << u"en"_qs << 1;
        QTest::newRow("no match: default") << QList { eng, spaDefault } << u"ja"_qs << 1;
        QTest::newRow("no from: default") << QList { eng, spaDefault } << QString() << 1;
        // engImage is the default but is an image, so it is passed over. The first text track, fre
        // at index 1, is taken.
        QTest::newRow("no default: first text") << QList { engImage, fre, eng } << u"ja"_qs << 1;
        QTest::newRow("image in the language passed over") << QList { engImage, fre } << u"en"_qs << 1;
        // Neither track matches "ja" and the only default is an image, so the untagged text track
        // at index 1 is chosen.
        QTest::newRow("image default passed over") << QList { engImage, untagged } << u"ja"_qs << 1;
        // Nothing here is text, so the first track is returned rather than none.
        QTest::newRow("only images: the first") << QList { engImage, engImage } << u"en"_qs << 0;
        // Only an empty list yields no choice.
        QTest::newRow("none") << QList<SubtitleTrack>() << u"en"_qs << -1;
    }

    void choosesTrack()
    {
        QFETCH(QList<SubtitleTrack>, tracks);
        QFETCH(QString, from);
        QFETCH(int, chosen);
        const std::optional<qsizetype> index = chooseTrack(tracks, from);
        // A nullopt from chooseTrack is turned into -1, so one int column covers both outcomes.
        QCOMPARE(index ? int(*index) : -1, chosen);
    }
};

LUMACUE_TEST_MAIN(TestSubtitleTrack)
#include "tst_subtitletrack.moc"
