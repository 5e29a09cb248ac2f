// Reading subtitle files in every encoding and line-end style, and writing translations.
#include "subtitles/subtitlefile.h"
#include "support/filesizelimit.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Encodes text with the named Qt encoder, and gives an empty array when Qt does not know that
// name. The read tests reject empty fixtures, so an encoder missing from the Qt build shows up as
// a failed check rather than as a confusing mismatch of lines.
QByteArray encoded(const QString &text, const char *encoding)
{
    QStringEncoder encoder(encoding);
    if (!encoder.isValid())
        return {};
    return encoder.encode(text);
}

// The bytes of a literal that holds NULs, without the terminating one.
template <size_t N> QByteArray literalBytes(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so it is dropped. For example "a\0b" has N = 4 and
    // gives the 3 bytes a, NUL, b. A QByteArray built from a plain char pointer would stop at the
    // first NUL instead.
    return QByteArray(text, N - 1);
}

// Every character here, including the accents, exists in windows-1252, so this one text can be
// encoded in every Unicode form and in the Western code page and still be expected to read as the
// same lines. Its line ends are CR LF throughout.
const QString srtText = QStringLiteral("1\r\n00:00:01,000 --> 00:00:04,000\r\nCafé crème à Noël\r\n\r\n"
                                       "2\r\n00:00:05,000 --> 00:00:06,000\r\nÜber Straße\r\n");
// These are the lines srtText must read as. Line ends are gone, and the blank line between the two
// cues is an empty string. QStringList comparison treats a null and an empty QString as equal, so
// either result matches.
const QStringList srtLines { QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:04,000"),
    QStringLiteral("Café crème à Noël"), QString(), QStringLiteral("2"),
    QStringLiteral("00:00:05,000 --> 00:00:06,000"), QStringLiteral("Über Straße") };


} // namespace

// Each test writes its input bytes into one shared temporary folder, calls the reader or the
// writer, and compares lines, encoding names or error texts. Data-driven functions run once per
// row in that same folder, so files made by one row are still there for the next.
class TestSubtitleFile : public QObject
{
    Q_OBJECT

private:
    // The folder is created when the object is built and holds every fixture of every test.
    // initTestCase checks that it exists before anything is written into it.
    QTemporaryDir m_dir;

    // Every row of a data-driven test passes the same name, so each row writes its bytes to the
    // same path inside the shared folder. Tests that need a file to survive must therefore give it
    // a name of its own.
    QString fixture(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    // The lines of a file that must read; a failure fails the test.
    static SubtitleReadResult mustRead(const QString &path, const QByteArray &legacy = "windows-1252")
    {
        Result<SubtitleReadResult> read = readSubtitleFile(path, legacy);
        // QVERIFY2 ends its function with a bare return, which cannot compile in a function that
        // returns a value. The lambda gives it a void function to return from. The failure is
        // still recorded, and mustRead goes on to return a value.
        [&] { QVERIFY2(read.ok(), qPrintable(read.error())); }();
        // When the read failed, this returns an empty result. The caller's own checks then run on
        // empty lines, but the test already stands as failed, even in rows that expect no lines.
        return std::move(read).valueOr({});
    }

private slots:
    // Every fixture path is built from m_dir, so the whole run stops here if the temporary folder
    // could not be made.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each row gives the file bytes, the legacy code page passed to the reader, the lines expected
    // and the encoding name the reader must report. The rows cover files with a byte-order mark,
    // then files where valid UTF-8 is tried before the legacy page.
    void readsEveryEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("legacy");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("encoding");

        // The check below runs inside the data function, so an unknown windows-1252 encoder stops
        // the test before any rows are used.
        const QByteArray western = encoded(srtText, "windows-1252");
        QVERIFY(!western.isEmpty());
        QTest::newRow("UTF-8 without mark")
            << srtText.toUtf8() << QByteArray("windows-1252") << srtLines << QStringLiteral("UTF-8");
        // The three bytes EF BB BF are the UTF-8 byte-order mark. The expected lines do not
        // contain it, so the reader must strip it.
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF" + srtText.toUtf8())
                                         << QByteArray("windows-1252") << srtLines << QStringLiteral("UTF-8");
        QTest::newRow("UTF-16LE with mark")
            << QByteArray("\xFF\xFE" + encoded(srtText, "UTF-16LE")) << QByteArray("windows-1252") << srtLines
            << QStringLiteral("UTF-16LE");
        QTest::newRow("UTF-16BE with mark")
            << QByteArray("\xFE\xFF" + encoded(srtText, "UTF-16BE")) << QByteArray("windows-1252") << srtLines
            << QStringLiteral("UTF-16BE");
        // The UTF-32 little-endian mark starts with the UTF-16 one; read as
        // UTF-16 or as the legacy code page the text would be full of NULs.
        const QString beyondBmp = QStringLiteral("Grüße 😀 日本");
        // The explicit length 4 is needed because the literal holds NUL bytes. Without it the
        // array would end at FF FE, which is just the UTF-16LE mark.
        QTest::newRow("UTF-32LE with mark")
            << QByteArray(QByteArray("\xFF\xFE\0\0", 4) + encoded(srtText, "UTF-32LE"))
            << QByteArray("windows-1252") << srtLines << QStringLiteral("UTF-32LE");
        QTest::newRow("UTF-32BE with mark")
            << QByteArray(QByteArray("\0\0\xFE\xFF", 4) + encoded(srtText, "UTF-32BE"))
            << QByteArray("windows-1252") << srtLines << QStringLiteral("UTF-32BE");
        // The emoji lies beyond the BMP, so it takes one 4-byte unit in UTF-32 and a surrogate
        // pair in QString. The joined text gives two lines, which shows the LF inside UTF-32 is
        // also found as a line end.
        QTest::newRow("UTF-32LE beyond the BMP")
            << QByteArray(QByteArray("\xFF\xFE\0\0", 4) + encoded(beyondBmp + u'\n' + beyondBmp, "UTF-32LE"))
            << QByteArray("windows-1252") << QStringList { beyondBmp, beyondBmp }
            << QStringLiteral("UTF-32LE");
        // Here the legacy page is windows-1251, yet the result is still UTF-32BE. A byte-order
        // mark decides the encoding whatever legacy page is passed.
        QTest::newRow("UTF-32BE beyond the BMP")
            << QByteArray(QByteArray("\0\0\xFE\xFF", 4) + encoded(beyondBmp, "UTF-32BE"))
            << QByteArray("windows-1251") << QStringList { beyondBmp } << QStringLiteral("UTF-32BE");
        // The 10 bytes are the 4-byte mark, the unit for 'a', and then only 2 bytes of the next
        // unit. Those 2 bytes become a single U+FFFD rather than being dropped.
        QTest::newRow("UTF-32LE cut-off last character")
            << QByteArray("\xFF\xFE\0\0a\0\0\0b\0", 10) << QByteArray("windows-1252")
            << QStringList { QStringLiteral("a\uFFFD") } << QStringLiteral("UTF-32LE");
        // A half of a surrogate pair without its other half cannot be saved
        // as UTF-8, so it reads as a replacement character.
        QTest::newRow("UTF-16LE stray high surrogate") << QByteArray("\xFF\xFE"
                                                                     "a\0\0\xD8"
                                                                     "b\0",
            8) << QByteArray("windows-1252") << QStringList { QStringLiteral("a\uFFFDb") }
                                                       << QStringLiteral("UTF-16LE");
        // The big-endian units are DC00, a low half with no high half before it, and then D83D
        // DE00, a valid pair for U+1F600. Only the stray half is replaced.
        QTest::newRow("UTF-16BE stray low surrogate, then a pair")
            << QByteArray("\xFE\xFF\xDC\0\xD8\x3D\xDE\0", 8) << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\uFFFD😀") } << QStringLiteral("UTF-16BE");
        // The little-endian units are DE00, D83D and D83D. The low half comes first, so it cannot
        // pair. The first high half is followed by another high half, and the last one has nothing
        // after it, which gives three replacement characters.
        QTest::newRow("UTF-16LE pair reversed, high at the end")
            << QByteArray("\xFF\xFE\0\xDE\x3D\xD8\x3D\xD8", 8) << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\uFFFD\uFFFD\uFFFD") } << QStringLiteral("UTF-16LE");
        // After the mark, the first 4-byte unit is 0000D800. That is a surrogate code point, which
        // UTF-32 may not hold, so it reads as U+FFFD and the following 'x' is kept.
        QTest::newRow("UTF-32LE surrogate code point")
            << QByteArray("\xFF\xFE\0\0\0\xD8\0\0x\0\0\0", 12) << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\uFFFDx") } << QStringLiteral("UTF-32LE");
        // The second UTF-32BE mark comes after the first one has been consumed, so it stays in the
        // text as U+FEFF ahead of the 'x' unit 00000078.
        QTest::newRow("two UTF-32 marks")
            << QByteArray("\0\0\xFE\xFF\0\0\xFE\xFF\0\0\0x", 12) << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\uFEFFx") } << QStringLiteral("UTF-32BE");
        QTest::newRow("Windows-1252 accents")
            << western << QByteArray("windows-1252") << srtLines << QStringLiteral("windows-1252");
        // Bytes that Windows-1252 leaves undefined keep their code, as on Windows.
        QTest::newRow("Windows-1252 euro and gaps")
            << QByteArray("\x80 \x81\x8D\x8F\x90\x9D \x9F") << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\u20AC \u0081\u008D\u008F\u0090\u009D \u0178") }
            << QStringLiteral("windows-1252");

        // This text uses bare LF line ends, unlike srtText, so the row also checks LF splitting in
        // a legacy page.
        const QString russian = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nПривет, мир!\n");
        const QStringList russianLines { QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
            QStringLiteral("Привет, мир!") };
        // These bytes are not valid UTF-8, so the reader falls back to the legacy page passed in,
        // here windows-1251, and reports that name.
        QTest::newRow("Windows-1251 Cyrillic")
            << encoded(russian, "windows-1251") << QByteArray("windows-1251") << russianLines
            << QStringLiteral("windows-1251");

        const QString japanese = QStringLiteral("こんにちは～世界");
        // Windows-31J uses two bytes for most of these characters. The row shows that the legacy
        // fallback decodes multibyte code pages as well as single-byte ones.
        QTest::newRow("Windows-31J Japanese") << encoded(japanese, "windows-31j") << QByteArray("windows-31j")
                                              << QStringList { japanese } << QStringLiteral("windows-31j");
        const QString greek = QStringLiteral("Καλημέρα");
        QTest::newRow("Windows-1253 Greek") << encoded(greek, "windows-1253") << QByteArray("windows-1253")
                                            << QStringList { greek } << QStringLiteral("windows-1253");
        const QString thai = QStringLiteral("สวัสดี");
        QTest::newRow("Windows-874 Thai") << encoded(thai, "windows-874") << QByteArray("windows-874")
                                          << QStringList { thai } << QStringLiteral("windows-874");

        // Valid UTF-8 wins even when the legacy code page could read it too.
        QTest::newRow("UTF-8 preferred") << QByteArray("Gr\xC3\xBC\xC3\x9F") << QByteArray("windows-1251")
                                         << QStringList { QStringLiteral("Grüß") } << QStringLiteral("UTF-8");
        // A UTF-8 sequence cut off by the end of the file is not valid UTF-8.
        QTest::newRow("cut-off UTF-8 sequence")
            << QByteArray("ab\xC3") << QByteArray("windows-1252")
            << QStringList { QStringLiteral("ab\u00C3") } << QStringLiteral("windows-1252");
        // Lines are decoded one by one: a sequence cut by a line end is just as invalid.
        QTest::newRow("UTF-8 sequence cut by a line end")
            << QByteArray("ab\xC3\r\n\xA9"
                          "cd")
            << QByteArray("windows-1252")
            << QStringList { QStringLiteral("ab\u00C3"), QStringLiteral("\u00A9cd") }
            << QStringLiteral("windows-1252");
        // C0 AF is an overlong two-byte form, which UTF-8 forbids. In windows-1252 the two bytes
        // read as U+00C0 and U+00AF.
        QTest::newRow("overlong UTF-8")
            << QByteArray("\xC0\xAF") << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\u00C0\u00AF") } << QStringLiteral("windows-1252");
        // ED A0 80 is the UTF-8 shape of the surrogate U+D800, which UTF-8 forbids. In
        // windows-1252 the bytes read as U+00ED, U+00A0 and, for 0x80, the euro sign U+20AC.
        QTest::newRow("UTF-8 surrogate")
            << QByteArray("\xED\xA0\x80") << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\u00ED\u00A0\u20AC") } << QStringLiteral("windows-1252");
        // The legacy name is unknown to Qt, so windows-1252 is used and reported. Byte E9 becomes
        // é.
        QTest::newRow("unknown code page falls back to Western")
            << QByteArray("caf\xE9") << QByteArray("no-such-code-page")
            << QStringList { QStringLiteral("café") } << QStringLiteral("windows-1252");

        // A WebVTT header reads like any other text. The mark is stripped, and the blank line
        // after the header stays an empty line.
        QTest::newRow("WebVTT with mark")
            << QByteArray("\xEF\xBB\xBFWEBVTT Title\n\n00:01.000 --> 00:02.000\nHi\n")
            << QByteArray("windows-1252")
            << QStringList { QStringLiteral("WEBVTT Title"), QString(),
                   QStringLiteral("00:01.000 --> 00:02.000"), QStringLiteral("Hi") }
            << QStringLiteral("UTF-8");
        // Only the first mark is a mark; a second one is text.
        QTest::newRow("two marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QByteArray("windows-1252")
                                   << QStringList { QStringLiteral("\uFEFFx") } << QStringLiteral("UTF-8");
        // Six bytes: the UTF-16LE mark, a second FF FE pair that reads as the text character
        // U+FEFF, and the unit for 'x'.
        QTest::newRow("two UTF-16 marks")
            << QByteArray("\xFF\xFE\xFF\xFEx\0", 6) << QByteArray("windows-1252")
            << QStringList { QStringLiteral("\uFEFFx") } << QStringLiteral("UTF-16LE");
        // Five bytes: the mark, the unit for 'a', and a lone 'b' byte with no partner. The half
        // unit at the end becomes U+FFFD.
        QTest::newRow("UTF-16LE odd last byte") << QByteArray("\xFF\xFE"
                                                              "a\0b",
            5) << QByteArray("windows-1252") << QStringList { QStringLiteral("a\uFFFD") }
                                                << QStringLiteral("UTF-16LE");
    }

    // The emptiness check matters for rows built only from encoded(), such as the code-page rows.
    // An encoder missing from Qt would turn those into empty files that read as no lines at all.
    void readsEveryEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, legacy);
        QFETCH(QStringList, lines);
        QFETCH(QString, encoding);
        QVERIFY(!bytes.isEmpty());
        // All rows write to enc.srt, so each row replaces the previous row's file before reading
        // it.
        const SubtitleReadResult r = mustRead(fixture(QStringLiteral("enc.srt"), bytes), legacy);
        QCOMPARE(r.lines, lines);
        QCOMPARE(r.encoding, encoding);
    }

    // Without a mark, UTF-16 and UTF-32 show themselves by where their zero
    // bytes fall; a file whose zero bytes follow no such pattern reads as before.
    void readsUnicodeWithoutMark_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("encoding");

        // Japanese text puts a zero byte in few units, and some of those on
        // the other side: 一 is U+4E00 and the ideographic space U+3000.
        const QString japaneseSrt
            = QStringLiteral("1\r\n00:00:01,000 --> 00:00:04,000\r\n一緒に行こう。\r\n\r\n"
                             "2\r\n00:00:05,000 --> 00:00:06,000\r\n明日\u3000十一時に、駅で。\r\n");
        // The digits, arrows and line ends are ASCII, so in UTF-16 or UTF-32 their zero bytes all
        // fall at the same place in each unit. That gives the detection a clear pattern, even
        // though the ideographs have no zero byte there.
        const QStringList japaneseSrtLines { QStringLiteral("1"),
            QStringLiteral("00:00:01,000 --> 00:00:04,000"), QStringLiteral("一緒に行こう。"), QString(),
            QStringLiteral("2"), QStringLiteral("00:00:05,000 --> 00:00:06,000"),
            QStringLiteral("明日\u3000十一時に、駅で。") };
        // No timing lines: only the line ends have a zero byte on the right side.
        const QString japaneseText = QStringLiteral("こんにちは、世界。\nこれは字幕の一行目です。\n"
                                                    "カタカナとひらがなと漢字。\n最後の行です。\n");
        const QStringList japaneseTextLines { QStringLiteral("こんにちは、世界。"),
            QStringLiteral("これは字幕の一行目です。"), QStringLiteral("カタカナとひらがなと漢字。"),
            QStringLiteral("最後の行です。") };
        // The trailing LF ends the only line, so the expected line is this text without its last
        // character. chopped(1) removes that LF.
        const QString beyondBmp = QStringLiteral("Grüße 😀 日本\n");

        // All four Unicode forms get the same four texts with no byte-order mark. The encoding the
        // reader names must match the form used to write the bytes.
        for (const char *encoding : { "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE" }) {
            const QString name = QString::fromLatin1(encoding);
            QTest::addRow("%s SubRip", encoding) << encoded(srtText, encoding) << srtLines << name;
            QTest::addRow("%s Japanese SubRip", encoding)
                << encoded(japaneseSrt, encoding) << japaneseSrtLines << name;
            QTest::addRow("%s Japanese text", encoding)
                << encoded(japaneseText, encoding) << japaneseTextLines << name;
            QTest::addRow("%s beyond the BMP", encoding)
                << encoded(beyondBmp, encoding) << QStringList { beyondBmp.chopped(1) } << name;
        }
        // Only the first 4 KB decide; the rest is read in the same encoding.
        const QString longText = QStringLiteral("Ligne de sous-titre numéro %1\r\n");
        QString manyLines;
        QStringList manyLineList;
        // Each line is about 32 characters, so in UTF-16 the 500 lines take roughly 32 KB. That is
        // far beyond the 4 KB the detection looks at.
        for (int i = 0; i < 500; ++i) {
            manyLines += longText.arg(i);
            manyLineList.append(QStringLiteral("Ligne de sous-titre numéro %1").arg(i));
        }
        QTest::newRow("UTF-16LE longer than 4 KB")
            << encoded(manyLines, "UTF-16LE") << manyLineList << QStringLiteral("UTF-16LE");
        // A file cut off in the middle of a unit keeps what it has.
        QTest::newRow("UTF-16LE odd length")
            << QByteArray(encoded(QStringLiteral("ab\ncd"), "UTF-16LE") + 'e')
            << QStringList { QStringLiteral("ab"), QStringLiteral("cd\uFFFD") } << QStringLiteral("UTF-16LE");
        // Here the extra byte is a zero, which also leaves the last unit incomplete. It reads as
        // U+FFFD just as a non-zero byte does.
        QTest::newRow("UTF-16BE odd length")
            << QByteArray(encoded(QStringLiteral("ab\ncd"), "UTF-16BE") + '\0')
            << QStringList { QStringLiteral("ab"), QStringLiteral("cd\uFFFD") } << QStringLiteral("UTF-16BE");

        // A few NUL characters in UTF-8, as in the WebVTT test suite, are text.
        QTest::newRow("UTF-8 with a few NULs")
            << literalBytes("WEBVTT\n\n00:00.000 --> 00:01.000\na\0b\n\n00:01.000 --> 00:02.000\nc\0\0d\n")
            << QStringList { QStringLiteral("WEBVTT"), QString(), QStringLiteral("00:00.000 --> 00:01.000"),
                   QStringLiteral("a") + QChar(0) + u'b', QString(),
                   QStringLiteral("00:01.000 --> 00:02.000"),
                   QStringLiteral("c") + QChar(0) + QChar(0) + u'd' }
            << QStringLiteral("UTF-8");
        // The second line alone, "x\0y\0", looks like UTF-16LE. The first line has no zero bytes,
        // though, so the file as a whole is still read as UTF-8.
        QTest::newRow("UTF-8 with a NUL at every odd position of a short line")
            << literalBytes("Caf\xC3\xA9 au lait, s'il vous pla\xC3\xAEt.\nx\0y\0")
            << QStringList { QStringLiteral("Café au lait, s'il vous plaît."),
                   QStringLiteral("x") + QChar(0) + u'y' + QChar(0) }
            << QStringLiteral("UTF-8");
        // The NUL is one byte in 11 of the file, and E9 and E8 are not valid UTF-8. The file
        // therefore reads in windows-1252, with U+0000 kept between the words.
        QTest::newRow("Windows-1252 with a NUL")
            << literalBytes("caf\xE9\0cr\xE8me\n")
            << QStringList { QStringLiteral("café") + QChar(0) + QStringLiteral("crème") }
            << QStringLiteral("windows-1252");
        // Just a tenth of the bytes NULs is still text.
        QTest::newRow("Windows-1252 with a NUL in ten bytes")
            << literalBytes("caf\xE9\0cr\xE8m\n")
            << QStringList { QStringLiteral("café") + QChar(0) + QStringLiteral("crèm") }
            << QStringLiteral("windows-1252");
    }

    // The read uses mustRead's default legacy page, windows-1252, so only rows that fall back to
    // it can expect a legacy name.
    void readsUnicodeWithoutMark()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(QString, encoding);
        QVERIFY(!bytes.isEmpty());
        const SubtitleReadResult r = mustRead(fixture(QStringLiteral("nomark.srt"), bytes));
        QCOMPARE(r.lines, lines);
        QCOMPARE(r.encoding, encoding);
    }

    // CR LF, a lone LF and a lone CR each end one line. LF followed by CR counts as two ends. A
    // final line end adds no empty line, and a file with no text, or only a mark, has no lines.
    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");

        const QStringList abc { QStringLiteral("a"), QString(), QStringLiteral("c") };
        QTest::newRow("CR LF") << QByteArray("a\r\n\r\nc\r\n") << abc;
        QTest::newRow("LF") << QByteArray("a\n\nc\n") << abc;
        QTest::newRow("lone CR") << QByteArray("a\r\rc\r") << abc;
        QTest::newRow("mixed") << QByteArray("a\r\n\rc\n") << abc;
        QTest::newRow("no final line end") << QByteArray("a\n\nc") << abc;
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rc") << abc;
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QStringList();
        QTest::newRow("UTF-16 mark only") << QByteArray("\xFF\xFE") << QStringList();
        QTest::newRow("UTF-32LE mark only") << QByteArray("\xFF\xFE\0\0", 4) << QStringList();
        QTest::newRow("UTF-32BE mark only") << QByteArray("\0\0\xFE\xFF", 4) << QStringList();
        // The 28 bytes are a 4-byte mark and six units: a, CR, LF, b, CR, c. CR LF joins into one
        // end even when each code unit is 4 bytes wide.
        QTest::newRow("UTF-32 CR LF and lone CR")
            << QByteArray("\xFF\xFE\0\0a\0\0\0\r\0\0\0\n\0\0\0b\0\0\0\r\0\0\0c\0\0\0", 28)
            << QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
        // A single CR LF ends one empty line. So the result is one empty string, not an empty
        // list.
        QTest::newRow("one line end") << QByteArray("\r\n") << QStringList { QString() };
        QTest::newRow("two trailing ends")
            << QByteArray("x\r\n\r\n") << QStringList { QStringLiteral("x"), QString() };
        QTest::newRow("spaces kept") << QByteArray("  x \t\n") << QStringList { QStringLiteral("  x \t") };
        // Twelve bytes: the mark and five units, a, CR, LF, b, CR. The trailing CR ends "b"
        // without adding a third, empty line.
        QTest::newRow("UTF-16 CR LF") << QByteArray("\xFF\xFE"
                                                    "a\0\r\0\n\0b\0\r\0",
            12) << QStringList { QStringLiteral("a"), QStringLiteral("b") };
    }

    void splitsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const SubtitleReadResult r = mustRead(fixture(QStringLiteral("ends.txt"), bytes));
        QCOMPARE(r.lines, lines);
    }

    // The 64 KB of random bytes come from a fixed seed, so every run sees the same file. About 1
    // byte in 256 is zero, well below the share that gets a file refused, so the noise must load
    // in the legacy page.
    void binaryFileLoads()
    {
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        QRandomGenerator random(20240601);
        for (char &b : bytes)
            b = char(random.bounded(256));
        // Setting the second byte to zero as well keeps the start of the file from reading as
        // anything other than noise.
        bytes[0] = '\x89'; // no byte-order mark, invalid UTF-8
        bytes[1] = '\0';
        const SubtitleReadResult r = mustRead(fixture(QStringLiteral("noise.bin"), bytes));
        QCOMPARE(r.encoding, QStringLiteral("windows-1252"));
        QVERIFY(r.lines.size() > 1);
        qsizetype units = 0;
        for (const QString &line : r.lines) {
            QVERIFY(!line.contains(u'\r') && !line.contains(u'\n'));
            units += line.size();
        }
        // One character per byte that is not part of a line end.
        QCOMPARE(units, bytes.size() - bytes.count('\n') - bytes.count('\r'));

        // Noise after a UTF-16 mark loads too.
        bytes[0] = '\xFF';
        // With the UTF-16LE mark in front, the rest of the noise decodes as units, and its stray
        // surrogate halves become U+FFFD. The read must still succeed.
        bytes[1] = '\xFE';
        QVERIFY(mustRead(fixture(QStringLiteral("noise16.bin"), bytes)).lines.size() >= 1);
    }

    // A video or a picture, or anything else with many zero bytes and no
    // sign of UTF-16 or UTF-32, is refused instead of becoming rows of noise.
    void plainlyBinaryFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");

        // After this header, each repeated 8-byte chunk holds two zero bytes. That makes about a
        // quarter of the file zeros, far above the share at which a file is refused.
        QByteArray mp4 = literalBytes("\0\0\0\x20"
                                      "ftypisom\0\0\x02\0isomiso2avc1mp41\0\0\0\x08"
                                      "free\0\0\x10\0mdat");
        for (int i = 0; i < 2000; ++i)
            mp4 += literalBytes("\x01\x02\x03\0\0\x0A\xFF\x80");
        QTest::newRow("MP4 video") << mp4 << true;
        QByteArray matroska = literalBytes("\x1A\x45\xDF\xA3\x01\0\0\0\0\0\0\x23\x42\x86\x81\x01");
        // 4000 zero bytes after a 16-byte header make nearly the whole file zeros.
        matroska += QByteArray(4000, '\0');
        QTest::newRow("Matroska file") << matroska << true;
        QTest::newRow("only NULs") << QByteArray(8, '\0') << true;
        // Two zeros in 18 bytes is one in nine, which is refused. The next row, one in ten, is
        // accepted, so the limit lies between the two rows.
        QTest::newRow("one zero byte in nine") << literalBytes("abcdefgh\0abcdefgh\0") << true;
        QTest::newRow("one zero byte in ten") << literalBytes("abcdefghi\0abcdefghi\0") << false;
        // Only the first 64 KB are looked at: a long text is not refused for
        // a block of zeros far into it.
        QTest::newRow("zeros past the first 64 KB")
            << QByteArray(QByteArray(64 * 1024, 'a') + QByteArray(64 * 1024, '\0')) << false;
        // The file is 66 KB. Its first 64 KB hold 14 KB of zeros, about 22 percent, so it is
        // refused.
        QTest::newRow("zeros inside the first 64 KB")
            << QByteArray(QByteArray(50 * 1024, 'a') + QByteArray(16 * 1024, '\0')) << true;
        // Zero bytes that show UTF-16 or UTF-32 make a text, not noise.
        QTest::newRow("UTF-16LE without mark") << encoded(srtText, "UTF-16LE") << false;
        QTest::newRow("UTF-32BE without mark") << encoded(srtText, "UTF-32BE") << false;
        // The UTF-8 mark comes first, and with it 100 zeros are not refused. They read as NUL
        // characters.
        QTest::newRow("zeros after a UTF-8 mark")
            << QByteArray(QByteArray("\xEF\xBB\xBF") + QByteArray(100, '\0')) << false;
    }

    void plainlyBinaryFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        // The name ends in .mp4 for every row. The refusal depends only on the bytes, since text
        // rows under the same name must load.
        const QString path = fixture(QStringLiteral("clip.mp4"), bytes);
        const Result<SubtitleReadResult> r = readSubtitleFile(path, "windows-1252");
        // When a row is refused, the whole message is compared, with the path given in native
        // separators.
        QCOMPARE(!r.ok(), refused);
        if (refused)
            QCOMPARE(r.error(),
                QStringLiteral(
                    "Cannot read file \"%1\". It is not a text file but binary data, such as a video.")
                    .arg(QDir::toNativeSeparators(path)));
    }

    // reason is matched as a substring, ignoring case, so the texts only need to contain the
    // system's error wording. Rows that rely on permissions are marked, because root ignores them.
    void readFailuresNameTheFileAndReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("needsNonRoot");
        QTest::newRow("missing") << QStringLiteral("missing.srt")
                                 << QStringLiteral("No such file or directory") << false;
        QTest::newRow("folder") << QStringLiteral("folder.srt") << QStringLiteral("directory") << false;
        QTest::newRow("parent is a file")
            << QStringLiteral("plain.srt/inner.srt") << QStringLiteral("Not a directory") << false;
        QTest::newRow("mark then invalid UTF-8")
            << QStringLiteral("badmark.srt") << QStringLiteral("not valid UTF-8") << false;
        QTest::newRow("fifo") << QStringLiteral("pipe.srt") << QStringLiteral("not a regular file") << false;
        QTest::newRow("unreadable") << QStringLiteral("secret.srt") << QStringLiteral("Permission denied")
                                    << true;
    }

    void readFailuresNameTheFileAndReason()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(bool, needsNonRoot);
        if (needsNonRoot && geteuid() == 0)
            QSKIP("Permissions do not restrict root");

        // This function runs once per row in the same folder, so every fixture is set up again
        // each time. mkpath also succeeds when the folder already exists.
        QDir(m_dir.path()).mkpath(QStringLiteral("folder.srt"));
        fixture(QStringLiteral("plain.srt"), "x");
        // The file starts with the UTF-8 mark and then holds FF FE, which is invalid UTF-8. Unlike
        // a file with no mark, it must be refused and not fall back to the legacy page.
        fixture(QStringLiteral("badmark.srt"), "\xEF\xBB\xBFok\n\xFF\xFE");
        const QString pipe = m_dir.filePath(QStringLiteral("pipe.srt"));
        // The pipe is left over from earlier rows, and mkfifo fails when the path already exists.
        // So it is created only once.
        if (!QFile::exists(pipe))
            QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString secret = fixture(QStringLiteral("secret.srt"), "x");
        // With only the write bit for the owner, opening the file for reading fails with a
        // permission error for any user but root.
        QFile::setPermissions(secret, QFileDevice::WriteOwner);

        const QString path = m_dir.filePath(name);
        const Result<SubtitleReadResult> read = readSubtitleFile(path, "windows-1252");
        QVERIFY(!read.ok());
        const QString message = read.error();
        // Every failure must name the path, in native separators, as well as the reason.
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
    }

    void tooLargeFileIsRefused()
    {
        // Sparse, so the test costs no disk space.
        const QString path = m_dir.filePath(QStringLiteral("film.mkv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is made one byte longer than the limit by resizing it, so the reader must
        // refuse it without reading any content.
        QVERIFY(file.resize(subtitleFileSizeLimit + 1));
        file.close();
        const QString message = readSubtitleFile(path, "windows-1252").error();
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("too large")), qPrintable(message));
        // The file is removed so later tests do not find a file larger than the limit in the
        // shared folder.
        QFile::remove(path);
    }

    void lineCountIsLimited_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<qsizetype>("lines");
        QTest::addColumn<bool>("lastLineEnded");
        QTest::addColumn<bool>("refused");
        const qsizetype limit = subtitleLineLimit;
        // Each row gives the line end used, the number of lines, whether the last line has an end,
        // and whether the file is refused.
        QTest::newRow("at the limit") << QByteArray("\n") << limit << true << false;
        QTest::newRow("at the limit, last line unended") << QByteArray("\r\n") << limit << false << false;
        QTest::newRow("one line more") << QByteArray("\n") << limit + 1 << true << true;
        QTest::newRow("one more, last line unended") << QByteArray("\r") << limit + 1 << false << true;
        // 16 MB of empty lines would have become 16 million rows.
        QTest::newRow("far more") << QByteArray("\r\n") << qsizetype(8'000'000) << true << true;
    }

    void lineCountIsLimited()
    {
        QFETCH(QByteArray, lineEnd);
        QFETCH(qsizetype, lines);
        QFETCH(bool, lastLineEnded);
        QFETCH(bool, refused);
        // lines - 1 line ends followed by "x" give exactly `lines` lines, and a trailing end adds
        // none. For example, 3 lines with "\n" give "\n\nx\n", which reads as "", "" and "x".
        QByteArray bytes = lineEnd.repeated(lines - 1) + "x";
        if (lastLineEnded)
            bytes += lineEnd;
        const QString path = fixture(QStringLiteral("many.srt"), bytes);
        // The buffer can hold 16 MB for the largest row, so it is freed before the reader builds
        // its own copy.
        bytes.clear();
        const Result<SubtitleReadResult> read = readSubtitleFile(path, "windows-1252");
        // The file is removed before any check, because a failing QVERIFY returns at once and
        // would leave the large file behind.
        QFile::remove(path);
        if (!refused) {
            QVERIFY2(read.ok(), qPrintable(read.error()));
            QCOMPARE(read->lines.size(), lines);
            QCOMPARE(read->lines.last(), QStringLiteral("x"));
            return;
        }
        QVERIFY(!read.ok());
        QVERIFY2(read.error().contains(QDir::toNativeSeparators(path)), qPrintable(read.error()));
        // A refusal must give the path and the line count as a formatted number.
        QVERIFY2(
            read.error().contains(QStringLiteral("more than 2,000,000 lines")), qPrintable(read.error()));
    }

    // Latin-script languages the table does not list, and the C locale, get windows-1252. For
    // Serbian and Azerbaijani the script decides, not the language.
    void legacyCodePageFollowsLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("codePage");
        QTest::newRow("English") << QStringLiteral("en_US") << QByteArray("windows-1252");
        QTest::newRow("German") << QStringLiteral("de_DE") << QByteArray("windows-1252");
        QTest::newRow("C") << QStringLiteral("C") << QByteArray("windows-1252");
        QTest::newRow("Welsh, unknown to the table") << QStringLiteral("cy_GB") << QByteArray("windows-1252");
        QTest::newRow("Polish") << QStringLiteral("pl_PL") << QByteArray("windows-1250");
        QTest::newRow("Czech") << QStringLiteral("cs_CZ") << QByteArray("windows-1250");
        QTest::newRow("Serbian Latin") << QStringLiteral("sr_Latn_RS") << QByteArray("windows-1250");
        QTest::newRow("Serbian Cyrillic") << QStringLiteral("sr_Cyrl_RS") << QByteArray("windows-1251");
        QTest::newRow("Russian") << QStringLiteral("ru_RU") << QByteArray("windows-1251");
        QTest::newRow("Ukrainian") << QStringLiteral("uk_UA") << QByteArray("windows-1251");
        QTest::newRow("Greek") << QStringLiteral("el_GR") << QByteArray("windows-1253");
        QTest::newRow("Turkish") << QStringLiteral("tr_TR") << QByteArray("windows-1254");
        QTest::newRow("Azerbaijani Latin") << QStringLiteral("az_Latn_AZ") << QByteArray("windows-1254");
        QTest::newRow("Azerbaijani Cyrillic") << QStringLiteral("az_Cyrl_AZ") << QByteArray("windows-1251");
        QTest::newRow("Hebrew") << QStringLiteral("he_IL") << QByteArray("windows-1255");
        QTest::newRow("Arabic") << QStringLiteral("ar_EG") << QByteArray("windows-1256");
        QTest::newRow("Persian") << QStringLiteral("fa_IR") << QByteArray("windows-1256");
        QTest::newRow("Lithuanian") << QStringLiteral("lt_LT") << QByteArray("windows-1257");
        QTest::newRow("Estonian") << QStringLiteral("et_EE") << QByteArray("windows-1257");
        QTest::newRow("Vietnamese") << QStringLiteral("vi_VN") << QByteArray("windows-1258");
        QTest::newRow("Thai") << QStringLiteral("th_TH") << QByteArray("windows-874");
        QTest::newRow("Japanese") << QStringLiteral("ja_JP") << QByteArray("windows-31j");
        QTest::newRow("Simplified Chinese") << QStringLiteral("zh_CN") << QByteArray("GBK");
        QTest::newRow("Singapore Chinese") << QStringLiteral("zh_SG") << QByteArray("GBK");
        QTest::newRow("Korean") << QStringLiteral("ko_KR") << QByteArray("windows-949");
        QTest::newRow("Traditional Chinese") << QStringLiteral("zh_TW") << QByteArray("windows-950");
        QTest::newRow("Hong Kong Chinese") << QStringLiteral("zh_HK") << QByteArray("windows-950");
    }

    void legacyCodePageFollowsLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, codePage);
        // Each code page must be returned under exactly this name.
        QCOMPARE(legacyCodePageFor(QLocale(locale)), codePage);
        // The name must be one the decoder knows, or the ANSI attempt would fall back.
        QVERIFY(QStringDecoder(codePage.constData()).isValid());
    }

    // The extension is taken from the last dot in the file-name part only, with the dot included
    // and its case kept. A dot only in a folder name gives nothing, as does a path ending in a
    // slash. A hidden file's whole name counts as its extension.
    void extensionOfFileNamePart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::newRow("srt") << QStringLiteral("/home/u/movie.srt") << QStringLiteral(".srt");
        QTest::newRow("upper case kept") << QStringLiteral("/home/u/movie.en.SRT") << QStringLiteral(".SRT");
        QTest::newRow("no dot") << QStringLiteral("/home/u/movie") << QString();
        QTest::newRow("dot in folder only") << QStringLiteral("/home/u/my.films/movie") << QString();
        QTest::newRow("dot in folder and name")
            << QStringLiteral("/home/u/my.films/movie.vtt") << QStringLiteral(".vtt");
        QTest::newRow("trailing dot") << QStringLiteral("/tmp/movie.") << QStringLiteral(".");
        QTest::newRow("hidden file") << QStringLiteral("/tmp/.subs") << QStringLiteral(".subs");
        QTest::newRow("bare name") << QStringLiteral("a.b.mks") << QStringLiteral(".mks");
        QTest::newRow("folder path") << QStringLiteral("/tmp/x.d/") << QString();
    }

    void extensionOfFileNamePart()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QCOMPARE(subtitleExtension(path), extension);
    }

    // Known text formats give their own lowercase suffix and filter. Video container extensions
    // give srt, and anything else gives txt, including an empty string, a name without a dot, and
    // ".srtx", since only exact matches count.
    void saveOfferFollowsExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("filter");
        QTest::newRow("srt") << QStringLiteral(".srt") << QStringLiteral("srt")
                             << QStringLiteral("SRT File|*.srt");
        QTest::newRow("SRT") << QStringLiteral(".SRT") << QStringLiteral("srt")
                             << QStringLiteral("SRT File|*.srt");
        QTest::newRow("Vtt") << QStringLiteral(".Vtt") << QStringLiteral("vtt")
                             << QStringLiteral("VTT File|*.vtt");
        // A video's track is saved as text beside it, never under its name.
        QTest::newRow("mks") << QStringLiteral(".mks") << QStringLiteral("srt")
                             << QStringLiteral("SRT File|*.srt");
        QTest::newRow("mkv") << QStringLiteral(".MKV") << QStringLiteral("srt")
                             << QStringLiteral("SRT File|*.srt");
        QTest::newRow("mp4") << QStringLiteral(".mp4") << QStringLiteral("srt")
                             << QStringLiteral("SRT File|*.srt");
        QTest::newRow("txt") << QStringLiteral(".txt") << QStringLiteral("txt")
                             << QStringLiteral("TXT File|*.txt");
        QTest::newRow("ass") << QStringLiteral(".ass") << QStringLiteral("ass")
                             << QStringLiteral("ASS File|*.ass");
        QTest::newRow("ssa") << QStringLiteral(".SSA") << QStringLiteral("ssa")
                             << QStringLiteral("SSA File|*.ssa");
        QTest::newRow("nothing") << QString() << QStringLiteral("txt") << QStringLiteral("TXT File|*.txt");
        QTest::newRow("no dot") << QStringLiteral("srt") << QStringLiteral("txt")
                                << QStringLiteral("TXT File|*.txt");
        QTest::newRow("longer") << QStringLiteral(".srtx") << QStringLiteral("txt")
                                << QStringLiteral("TXT File|*.txt");
    }

    void saveOfferFollowsExtension()
    {
        QFETCH(QString, extension);
        QFETCH(QString, suffix);
        QFETCH(QString, filter);
        const SaveDialogOffer offer = saveDialogOfferFor(extension);
        QCOMPARE(offer.defaultSuffix, suffix);
        QCOMPARE(offer.filter, filter);
    }

    // The writer always starts with the UTF-8 mark and ends every line with CR LF, the last line
    // included. An empty list therefore gives only the three mark bytes, and empty lines give bare
    // CR LF pairs.
    void writesMarkAndCrLfAfterEveryLine_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty list") << QStringList() << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("one empty line") << QStringList { QString() } << QByteArray("\xEF\xBB\xBF\r\n");
        QTest::newRow("only first translated") << QStringList { QStringLiteral("Hallo"), QString(),
            QString() } << QByteArray("\xEF\xBB\xBFHallo\r\n\r\n\r\n");
        QTest::newRow("subrip") << QStringList { QStringLiteral("1"),
            QStringLiteral("00:00:01,000 --> 00:00:04,000"), QStringLiteral("Grüße 😀"), QString() }
                                << QByteArray("\xEF\xBB\xBF"
                                              "1\r\n00:00:01,000 --> 00:00:04,000\r\nGr\xC3\xBC\xC3\x9F"
                                              "e \xF0\x9F\x98\x80\r\n\r\n");
        QTest::newRow("CJK") << QStringList { QStringLiteral("日本語") }
                             << QByteArray("\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n");
        // The text goes out through a buffer of bounded size: lines across its
        // edges, and a line longer than the whole buffer.
        QStringList many;
        // 40000 lines of mixed-width UTF-8 put line boundaries at many different places relative
        // to the buffer's edges.
        for (int i = 0; i < 40000; ++i)
            many.append(QStringLiteral("Zeile %1: Grüße 😀").arg(i));
        QTest::newRow("many lines")
            << many
            << QByteArray(
                   "\xEF\xBB\xBF" + (many.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        // 100000 euro signs, at 3 bytes each in UTF-8, make a single 300000-byte line. It cannot
        // fit in the writer's buffer at once.
        const QStringList huge { QStringLiteral("a"), QString(100000, QChar(0x20AC)), QStringLiteral("b") };
        QTest::newRow("a line longer than the buffer")
            << huge
            << QByteArray(
                   "\xEF\xBB\xBF" + (huge.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    // Whatever loads saves and reads back as the same lines.
    void loadedFilesSaveAndReadBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Twelve bytes: mark, a, D800, CR, LF, DC00. The two stray halves read as U+FFFD, which
        // can be written as UTF-8, so the saved file must read back unchanged.
        QTest::newRow("stray surrogate in UTF-16") << QByteArray("\xFF\xFE"
                                                                 "a\0\0\xD8\r\0\n\0\0\xDC",
            12);
        // UTF-32BE, 16 bytes: mark, the surrogate code point 0000DFFF, CR, and 0001F600. The first
        // reads as U+FFFD and the last as a character beyond the BMP.
        QTest::newRow("surrogate code point in UTF-32")
            << QByteArray("\0\0\xFE\xFF\0\0\xDF\xFF\0\0\0\r\0\x01\xF6\0", 16);
        // The second mark is text, U+FEFF. On saving, the writer puts its own mark in front, and
        // on reading back only that first mark is stripped, so U+FEFF survives.
        QTest::newRow("second mark in UTF-8") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx\r\n\r\n");
        // Sixteen bytes with one NUL, so the file is not refused. The invalid UTF-8 sends it to
        // windows-1252, with a line holding a NUL, then an empty line from CR followed by CR LF,
        // then a line from FF and text.
        QTest::newRow("NUL and noise in the code page") << QByteArray("\0\x81\x8D\r\r\n\xFF and text", 16);
    }

    void loadedFilesSaveAndReadBack()
    {
        QFETCH(QByteArray, bytes);
        // The saved file carries the UTF-8 mark, so it reads back as UTF-8 whatever encoding the
        // input had.
        const QStringList lines = mustRead(fixture(QStringLiteral("in.txt"), bytes)).lines;
        const QString saved = m_dir.filePath(QStringLiteral("saved.txt"));
        QVERIFY(writeSubtitleFile(saved, lines).ok());
        QCOMPARE(mustRead(saved).lines, lines);
    }

    void writesMarkAndCrLfAfterEveryLine()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(QStringLiteral("out.srt"));
        // Written under the same name for every row, which also checks writing over the previous
        // row's file.
        QVERIFY(writeSubtitleFile(path, lines).ok());
        QCOMPARE(readBytes(path), bytes);
        // And what was written reads back as the same lines.
        QCOMPARE(mustRead(path).lines, lines);
    }

    void writeReplacesExistingFile()
    {
        const QString path = fixture(QStringLiteral("replace.srt"), QByteArray(10000, 'x'));
        // The old file is 10000 bytes and the new one 8, so the exact comparison also proves no
        // tail of the old content is left behind.
        QVERIFY(writeSubtitleFile(path, { QStringLiteral("short") }).ok());
        QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBFshort\r\n"));
        // No file named after the target with a further suffix may be left beside it.
        QVERIFY(!QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("replace.srt.")).size());

        // Only a video is kept from being written over, not text that has
        // "ftyp" where an MP4 file has its first box's name.
        const QString text = fixture(QStringLiteral("ftyp.srt"), QByteArray("\xEF\xBB\xBFWftyp\r\n"));
        QVERIFY(writeSubtitleFile(text, { QStringLiteral("short") }).ok());
        QCOMPARE(readBytes(text), QByteArray("\xEF\xBB\xBFshort\r\n"));
    }

    // target is the path written to. kept is a file whose bytes must not change; it is empty where
    // nothing can be compared, such as a folder or a pipe. reason is matched ignoring case, and an
    // empty reason matches any message, so that row checks only the path.
    void writeFailuresKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("needsNonRoot");
        QTest::newRow("parent is a file")
            << QStringLiteral("plain.srt/out.srt") << QStringLiteral("plain.srt")
            << QStringLiteral("Not a directory") << false;
        QTest::newRow("target is a folder")
            << QStringLiteral("folder.srt") << QString() << QStringLiteral("directory") << false;
        QTest::newRow("missing folder") << QStringLiteral("nowhere/out.srt") << QString()
                                        << QStringLiteral("No such file or directory") << false;
        QTest::newRow("read-only folder")
            << QStringLiteral("locked/old.srt") << QStringLiteral("locked/old.srt") << QString() << true;
        QTest::newRow("read-only file") << QStringLiteral("readonly.srt") << QStringLiteral("readonly.srt")
                                        << QStringLiteral("not writable") << true;
        // A video is never written over, whatever its name says.
        QTest::newRow("Matroska video") << QStringLiteral("film.mkv") << QStringLiteral("film.mkv")
                                        << QStringLiteral("is a video") << false;
        QTest::newRow("MP4 video") << QStringLiteral("clip.mp4") << QStringLiteral("clip.mp4")
                                   << QStringLiteral("is a video") << false;
        QTest::newRow("video named .srt") << QStringLiteral("renamed.srt") << QStringLiteral("renamed.srt")
                                          << QStringLiteral("is a video") << false;
        // Containers whose frames hold few zero bytes, as real ones do.
        for (const char *name : { "clip.avi", "clip.ogv", "clip.ts", "clip.mpg", "old.mov", "frames.bin" })
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(name)
                                << QStringLiteral("is a video") << false;
        QTest::newRow("a database") << QStringLiteral("memory.sqlite") << QStringLiteral("memory.sqlite")
                                    << QStringLiteral("is a video") << false;
        // Nothing is kept for the pipe, since reading a fifo with no writer would block the test.
        QTest::newRow("a pipe") << QStringLiteral("pipe.srt") << QString() << QStringLiteral("is a video")
                                << false;
    }

    void writeFailuresKeepTheOldFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, kept);
        QFETCH(QString, reason);
        QFETCH(bool, needsNonRoot);
        if (needsNonRoot && geteuid() == 0)
            QSKIP("Permissions do not restrict root");

        // Every fixture is written again for each row, because the previous row's write may have
        // been attempted on any of them.
        const QByteArray old("old content\r\n");
        fixture(QStringLiteral("plain.srt"), old);
        QDir(m_dir.path()).mkpath(QStringLiteral("folder.srt"));
        fixture(QStringLiteral("locked/old.srt"), old);
        // The folder keeps read and search rights but loses write, so its file can be read but no
        // file can be created or replaced inside it.
        QFile::setPermissions(
            m_dir.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString readOnly = fixture(QStringLiteral("readonly.srt"), old);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        const QByteArray matroska("\x1A\x45\xDF\xA3\x01\x00\x00\x00\x00\x00\x00\x1F", 12);
        fixture(QStringLiteral("film.mkv"), matroska);
        fixture(QStringLiteral("renamed.srt"), matroska);
        fixture(QStringLiteral("clip.mp4"),
            QByteArray("\x00\x00\x00\x20"
                       "ftypisom\x00\x00\x02\x00",
                16));

        // Like compressed frames: random bytes, few of them zero.
        QRandomGenerator random(7);
        QByteArray frames(32 * 1024, Qt::Uninitialized);
        for (char &byte : frames)
            byte = char(random.bounded(1, 256));
        fixture(QStringLiteral("clip.avi"),
            "RIFF\x10\x00\x01\x00"
            "AVI LIST"
                + frames);
        fixture(QStringLiteral("clip.ogv"), QByteArray("OggS\x00\x02\x00\x00", 8) + frames);
        QByteArray stream = frames;
        // One byte in every 188 is set to 0x47, the packet layout of an MPEG transport stream.
        for (qsizetype at = 0; at < stream.size(); at += 188)
            stream[at] = 0x47;
        fixture(QStringLiteral("clip.ts"), stream);
        fixture(QStringLiteral("clip.mpg"), QByteArray("\x00\x00\x01\xBA\x44\x00\x04\x00", 8) + frames);
        fixture(
            QStringLiteral("old.mov"), QByteArray("\x00\x00\x04\x70moov\x00\x00\x00\x6Cmvhd", 16) + frames);
        fixture(QStringLiteral("frames.bin"), frames);
        fixture(QStringLiteral("memory.sqlite"),
            QByteArray("SQLite format 3\x00\x10\x00\x01\x01\x00\x40\x20\x20", 24) + QByteArray(4072, '\0'));
        ::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.srt"))).constData(), 0600);

        const QString path = m_dir.filePath(target);
        // The old bytes are captured before the write, so the check can prove the failed write
        // left them as they were.
        const QByteArray before = kept.isEmpty() ? QByteArray() : readBytes(m_dir.filePath(kept));
        const Result<void> written = writeSubtitleFile(path, { QStringLiteral("new") });
        // Write rights are given back at once, before any check can return early. The next row's
        // fixture writes into locked/, and the temporary folder must still be removable at the
        // end.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("locked")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QVERIFY(!written.ok());
        const QString message = written.error();

        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
        if (!kept.isEmpty())
            QCOMPARE(readBytes(m_dir.filePath(kept)), before);
        // Neither a failed write over a folder nor one over a pipe may leave a plain file in its
        // place.
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("folder.srt"))).isDir());
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("pipe.srt"))).isFile() == false);
    }

    void writeFailuresGiveTheSystemReason_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("fits");
        // 24 bytes a line against a limit of 4 KB.
        QTest::newRow("fits under the limit") << 100 << true;
        QTest::newRow("one block larger than Qt's write buffer") << 5000 << false;
        // Qt would hold this in its buffer and write it only when committing.
        QTest::newRow("a block Qt would buffer") << 400 << false;
    }

    void writeFailuresGiveTheSystemReason()
    {
        QFETCH(int, lineCount);
        QFETCH(bool, fits);
        const QByteArray old("old content\r\n");
        const QString path = fixture(QStringLiteral("limited.srt"), old);
        const QStringList lines(lineCount, QStringLiteral("A line of subtitle text"));

        // The limit object lives only inside the lambda, so it is out of scope before the result
        // is checked or the file is read back.
        const Result<void> written = [&] {
            const FileSizeLimit limit(4096);
            // If the limit cannot be lowered, the resulting failure makes every row fail with that
            // text rather than pass without a limit.
            if (!limit.ok())
                return Result<void>::failure(QStringLiteral("cannot lower the file size limit"));
            return writeSubtitleFile(path, lines);
        }();

        if (fits) {
            QVERIFY2(written.ok(), qPrintable(written.error()));
            QCOMPARE(mustRead(path).lines, lines);
        } else {
            QVERIFY(!written.ok());
            // The message adds the system's own text for the error after the path.
            QCOMPARE(written.error(),
                QStringLiteral("Cannot write file \"%1\". File too large")
                    .arg(QDir::toNativeSeparators(path)));
            // A write that failed must leave the old file's bytes untouched.
            QCOMPARE(readBytes(path), old);
        }
        // Hidden files are listed too, so no temporary file from a failed write may remain beside
        // the target.
        QCOMPARE(
            QDir(m_dir.path()).entryList({ QStringLiteral("limited.srt.*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }

    void openFilterListsEveryType()
    {
        // The filter alternates a description and its patterns, so 16 parts make 8 pairs.
        const QStringList parts = openDialogFilter().split(u'|');
        QCOMPARE(parts.size(), 16);
        QVERIFY(parts.contains(QStringLiteral("*.ass;*.ssa")));
        QVERIFY(parts.contains(QStringLiteral("*.mkv;*.mp4;*.webm;*.m4v;*.mov;*.mka;*.mks")));
        // The first, which the dialog starts with, shows every kind Load reads.
        QCOMPARE(parts.at(1),
            QStringLiteral("*.srt;*.vtt;*.ass;*.ssa;*.txt;*.mkv;*.mp4;*.webm;*.m4v;*.mov;*.mka;*.mks"));
        // The first description must end with the first pattern list in parentheses, so the dialog
        // shows the user which types it includes.
        QVERIFY2(parts.first().endsWith(u'(' + parts.at(1) + u')'), qPrintable(parts.first()));
        QCOMPARE(parts.last(), QStringLiteral("*.*"));
    }
};

LUMACUE_TEST_MAIN(TestSubtitleFile)
#include "tst_subtitlefile.moc"
