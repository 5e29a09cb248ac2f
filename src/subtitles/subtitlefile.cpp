// Reading subtitle files into lines and writing translated lines out.
#include "subtitles/subtitlefile.h"

#include "core/wholefile.h"
#include "i18n/textlookup.h"
#include "subtitles/filenaming.h"
#include "subtitles/nontextfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

namespace {

// The mark has been taken off already; a second one is text, not a mark.
constexpr QStringConverter::Flags decodeFlags
    = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

const QByteArray utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray utf16LeMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray utf16BeMark = QByteArrayLiteral("\xFE\xFF");
// The UTF-32 little-endian mark begins like the UTF-16 one, so it is tested first.
const QByteArray utf32LeMark = QByteArrayLiteral("\xFF\xFE\x00\x00");
const QByteArray utf32BeMark = QByteArrayLiteral("\x00\x00\xFE\xFF");

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Splits at CR LF, lone LF and lone CR. A line end at the very end gives no
// extra empty line, and an empty text gives no lines at all. Nothing when the
// text has more than maxLines lines: the split stops at the first line too
// many, so a huge file costs no more than the limit.
std::optional<QStringList> splitLines(const QString &text, qsizetype maxLines)
{
    QStringList lines;
    const QChar *const begin = text.constData();
    const qsizetype size = text.size();
    // Sized once: growing a list of hundreds of thousands of lines step by
    // step copies it again and again, each time into fresh memory.
    lines.reserve(std::count(begin, begin + size, QChar(u'\n')) + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = begin[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        if (lines.size() == maxLines)
            return std::nullopt;
        lines.append(QString(begin + start, i - start));
        if (c == u'\r' && i + 1 < size && begin[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size) {
        if (lines.size() == maxLines)
            return std::nullopt;
        lines.append(QString(begin + start, size - start));
    }
    return lines;
}

struct Decoded
{
    QString text;
    QString encoding;
    bool ok = true;
    // Set when the decoder has split the lines itself; text is then unused.
    std::optional<QStringList> lines = std::nullopt;
    bool tooManyLines = false; // more than subtitleLineLimit: not split at all
};

Decoded decodeStrictUtf8(QByteArrayView bytes)
{
    // UTF-8 never holds a CR or LF byte inside a character, so the bytes are
    // split first and each line decoded on its own: the whole text is never
    // in memory a second time. Stateless, so a sequence cut off by a line end
    // or the end of the file counts as invalid.
    QStringDecoder decoder(QStringConverter::Utf8, decodeFlags);
    QStringList lines;
    const char *const begin = bytes.data();
    const qsizetype size = bytes.size();
    Decoded d { QString(), QStringLiteral("UTF-8") };
    // Counted before anything is reserved: a file of millions of empty lines
    // is refused, not turned into millions of rows.
    const qsizetype breaks = std::count(begin, begin + size, '\n');
    if (breaks > subtitleLineLimit) {
        d.tooManyLines = true;
        return d;
    }
    lines.reserve(std::min(breaks + 1, subtitleLineLimit));
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = begin[i];
        if (c != '\n' && c != '\r')
            continue;
        if (lines.size() == subtitleLineLimit) {
            d.tooManyLines = true; // lone CRs
            return d;
        }
        lines.append(decoder.decode(bytes.sliced(start, i - start)));
        if (c == '\r' && i + 1 < size && begin[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size) {
        if (lines.size() == subtitleLineLimit) {
            d.tooManyLines = true;
            return d;
        }
        lines.append(decoder.decode(bytes.sliced(start)));
    }
    d.ok = !decoder.hasError();
    if (d.ok)
        d.lines = std::move(lines);
    return d;
}

// Turns each half of a surrogate pair that has no other half into U+FFFD.
// No UTF-8 file can hold such a half, so keeping it would let Save write a
// file that no longer reads back to the lines that were loaded.
void replaceStraySurrogates(QString &text)
{
    const qsizetype size = text.size();
    const QChar *units = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        if (!units[i].isSurrogate())
            continue;
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter; // detaches at most once
        units = text.constData();
    }
}

Decoded decodeUnicode(QByteArrayView bytes, QStringConverter::Encoding encoding, const QString &name)
{
    // Like the legacy code pages this never fails: a cut-off last character
    // or a stray half of a surrogate pair becomes a replacement character,
    // rather than losing the file.
    QStringDecoder decoder(encoding, decodeFlags);
    Decoded decoded { decoder.decode(bytes), name };
    replaceStraySurrogates(decoded.text);
    return decoded;
}

Decoded decodeLegacy(QByteArrayView bytes, const QByteArray &codePage)
{
    const QByteArray usable = usableCodePage(codePage);
    QStringDecoder decoder(usable.constData(), decodeFlags);
    return Decoded { decoder.decode(bytes), QString::fromLatin1(usable) };
}

// How a file without a byte-order mark shows that it is UTF-16 or UTF-32: by
// where its zero bytes fall in the first few kilobytes.
constexpr qsizetype DetectionSampleBytes = 4096;

struct UnicodeForm
{
    QStringConverter::Encoding encoding;
    const char16_t *name;
};

// UTF-32 leaves no choice: every unit of a text is a code point up to
// U+10FFFF, so its high byte is zero and the next at most 0x10. A UTF-8 or
// UTF-16 text does not keep that up for a whole sample; zero units (U+0000)
// are not text either.
std::optional<UnicodeForm> detectUtf32(QByteArrayView sample)
{
    const qsizetype units = sample.size() / 4;
    if (units == 0)
        return std::nullopt;
    auto holdsOnlyCodePoints = [&](bool littleEndian) {
        for (qsizetype i = 0; i < units; ++i) {
            const auto *unit = reinterpret_cast<const uchar *>(sample.data() + 4 * i);
            const uchar high = littleEndian ? unit[3] : unit[0];
            const uchar next = littleEndian ? unit[2] : unit[1];
            if (high != 0 || next > 0x10 || (unit[0] | unit[1] | unit[2] | unit[3]) == 0)
                return false;
        }
        return true;
    };
    if (holdsOnlyCodePoints(true))
        return UnicodeForm { QStringConverter::Utf32LE, u"UTF-32LE" };
    if (holdsOnlyCodePoints(false))
        return UnicodeForm { QStringConverter::Utf32BE, u"UTF-32BE" };
    return std::nullopt;
}

// UTF-16 puts a zero high byte in every Latin-1 unit: the line ends and
// digits of every cue, the whole of an English text. Other scripts have no
// zero byte in most units, and some (U+4E00 一, U+6700 最, U+3000) have it
// on the other side, so the test is a lean to one side, never all units.
// Stray NUL characters in UTF-8, or in a legacy code page, are few and fall
// on either side; they must not turn a file into UTF-16.
std::optional<UnicodeForm> detectUtf16(QByteArrayView sample)
{
    const qsizetype units = sample.size() / 2;
    std::array<qsizetype, 2> zeroAt { 0, 0 }; // units whose first or second byte alone is zero
    for (qsizetype i = 0; i < units; ++i) {
        const char first = sample[2 * i];
        const char second = sample[2 * i + 1];
        if (first == 0 && second == 0)
            return std::nullopt; // U+0000
        if (first == 0)
            ++zeroAt[0];
        else if (second == 0)
            ++zeroAt[1];
    }
    const bool littleEndian = zeroAt[1] > zeroAt[0];
    const qsizetype latin = littleEndian ? zeroAt[1] : zeroAt[0];
    const qsizetype otherSide = littleEndian ? zeroAt[0] : zeroAt[1];
    if (latin < 2 || latin <= otherSide)
        return std::nullopt;
    // Valid UTF-8 stays UTF-8 unless a quarter of the units are Latin-1: an
    // English text in UTF-16 is all of them. Text that is not UTF-8 needs
    // less, since Japanese lines in UTF-16 have a zero byte only at their end.
    QStringDecoder utf8(QStringConverter::Utf8); // not stateless: a character cut by the sample is no error
    const QString asUtf8 = utf8.decode(sample);
    const qsizetype share = utf8.hasError() ? 32 : 4;
    if (latin * share < units)
        return std::nullopt;
    return littleEndian ? UnicodeForm { QStringConverter::Utf16LE, u"UTF-16LE" }
                        : UnicodeForm { QStringConverter::Utf16BE, u"UTF-16BE" };
}

// A video, a picture or an archive is no text with a stray NUL: its zero
// bytes are many. Files without a mark whose zero bytes fall as UTF-16's or
// UTF-32's do are taken as those before this is asked.
bool isPlainlyBinary(QByteArrayView bytes)
{
    constexpr qsizetype SampleBytes = 64 * 1024;
    const QByteArrayView sample = bytes.first(std::min(bytes.size(), SampleBytes));
    const qsizetype zeros = std::count(sample.cbegin(), sample.cend(), '\0');
    return zeros * 10 > sample.size();
}

std::optional<UnicodeForm> detectUnicodeWithoutMark(QByteArrayView bytes)
{
    const QByteArrayView sample = bytes.first(std::min(bytes.size(), DetectionSampleBytes));
    if (const auto utf32 = detectUtf32(sample))
        return utf32;
    return detectUtf16(sample);
}

// The first bytes of containers that say what they are, besides those
// hasMediaSignature() knows: AVI and WAV (RIFF), Ogg, Flash video, ASF
// (WMV), an MPEG program stream's pack or sequence header, an MPEG
// transport stream's sync byte every 188 bytes, and the QuickTime boxes a
// .mov may start with instead of ftyp.
bool hasContainerSignature(QByteArrayView head)
{
    if (hasMediaSignature(head))
        return true;
    for (const QByteArrayView mark : { QByteArrayView("RIFF"), QByteArrayView("OggS"),
             QByteArrayView("FLV\x01"), QByteArrayView("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8),
             QByteArrayView("\x00\x00\x01\xBA", 4), QByteArrayView("\x00\x00\x01\xB3", 4) }) {
        if (head.startsWith(mark))
            return true;
    }
    constexpr qsizetype PacketBytes = 188;
    if (head.size() > 3 * PacketBytes && head[0] == 0x47 && head[PacketBytes] == 0x47
        && head[2 * PacketBytes] == 0x47 && head[3 * PacketBytes] == 0x47)
        return true;
    if (head.size() >= 8 && head[0] == '\0') {
        const QByteArrayView box = head.sliced(4, 4);
        for (const QByteArrayView name :
            { QByteArrayView("moov"), QByteArrayView("mdat"), QByteArrayView("free"), QByteArrayView("skip"),
                QByteArrayView("wide"), QByteArrayView("pnot") }) {
            if (box == name)
                return true;
        }
    }
    return false;
}

// Compressed data (a video's frames, an archive) has few zero bytes but,
// like random bytes, about one in eleven is a control character that text
// never holds: below 0x20, other than tab, line and page ends, the DOS end
// mark 0x1A and escape.
bool holdsControlBytes(QByteArrayView bytes)
{
    constexpr qsizetype SampleBytes = 64 * 1024;
    const QByteArrayView sample = bytes.first(std::min(bytes.size(), SampleBytes));
    const qsizetype controls = std::count_if(sample.cbegin(), sample.cend(), [](char c) {
        const auto byte = uchar(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r'
            && byte != 0x1A && byte != 0x1B;
    });
    return controls * 100 > sample.size();
}

// Whether bytes, a file's first, are those of anything but text.
bool isNonText(QByteArrayView head)
{
    if (hasContainerSignature(head))
        return true;
    for (const QByteArray &mark : { utf8Mark, utf32LeMark, utf32BeMark, utf16LeMark, utf16BeMark }) {
        if (head.startsWith(mark))
            return false;
    }
    if (detectUnicodeWithoutMark(head))
        return false;
    return isPlainlyBinary(head) || holdsControlBytes(head);
}

// The mark, then every line in UTF-8 followed by CR LF, through one buffer
// of bounded size that is filled and written again: no allocation per line,
// and no copy of the whole file in memory.
bool writeUtf8Lines(QIODevice &device, const QStringList &lines)
{
    constexpr qsizetype ChunkBytes = 256 * 1024;
    QByteArray buffer;
    buffer.resize(ChunkBytes);
    char *const start = buffer.data();
    char *out = std::copy(utf8Mark.cbegin(), utf8Mark.cend(), start);
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const auto flush = [&] {
        const qint64 length = out - start;
        out = start;
        return device.write(start, length) == length;
    };
    for (const QString &line : lines) {
        // Three bytes per UTF-16 unit at most, and the line end.
        const qsizetype needed = 3 * line.size() + 2;
        if (out - start + needed > ChunkBytes) {
            if (!flush())
                return false;
            if (needed > ChunkBytes) {
                const QByteArray whole = encoder.encode(line);
                if (device.write(whole) != whole.size() || device.write("\r\n", 2) != 2)
                    return false;
                continue;
            }
        }
        out = encoder.appendToBuffer(out, line);
        *out++ = '\r';
        *out++ = '\n';
    }
    return flush();
}

} // namespace

Result<SubtitleReadResult> readSubtitleFile(const QString &path, const QByteArray &legacyCodePage)
{
    const Result<QByteArray> bytes
        = readWholeFile(path, subtitleFileSizeLimit, QStringLiteral("a subtitle file"));
    if (!bytes)
        return Failure(bytes.error());
    return readSubtitleBytes(bytes.value(), path, legacyCodePage);
}

Result<SubtitleReadResult> readSubtitleBytes(
    QByteArrayView all, const QString &path, const QByteArray &legacyCodePage)
{
    Decoded decoded;
    if (all.startsWith(utf8Mark)) {
        decoded = decodeStrictUtf8(all.sliced(utf8Mark.size()));
        // The mark promises UTF-8; guessing another encoding would garble the
        // file silently, so the user is told instead.
        if (!decoded.ok)
            return Failure(QStringLiteral("Cannot read file \"%1\". It starts with a UTF-8 byte-order mark "
                                          "but holds bytes that are not valid UTF-8.")
                               .arg(shownPath(path)));
    } else if (all.startsWith(utf32LeMark)) {
        decoded = decodeUnicode(
            all.sliced(utf32LeMark.size()), QStringConverter::Utf32LE, QStringLiteral("UTF-32LE"));
    } else if (all.startsWith(utf32BeMark)) {
        decoded = decodeUnicode(
            all.sliced(utf32BeMark.size()), QStringConverter::Utf32BE, QStringLiteral("UTF-32BE"));
    } else if (all.startsWith(utf16LeMark)) {
        decoded = decodeUnicode(
            all.sliced(utf16LeMark.size()), QStringConverter::Utf16LE, QStringLiteral("UTF-16LE"));
    } else if (all.startsWith(utf16BeMark)) {
        decoded = decodeUnicode(
            all.sliced(utf16BeMark.size()), QStringConverter::Utf16BE, QStringLiteral("UTF-16BE"));
    } else if (const std::optional<UnicodeForm> form = detectUnicodeWithoutMark(all)) {
        decoded = decodeUnicode(all, form->encoding, QString::fromUtf16(form->name));
    } else if (isPlainlyBinary(all)) {
        return Failure(TextLookup::text(
            QStringLiteral(
                "Cannot read file \"%1\". It is not a text file but binary data, such as a video."))
                           .arg(shownPath(path)));
    } else {
        decoded = decodeStrictUtf8(all);
        if (!decoded.ok)
            decoded = decodeLegacy(all, legacyCodePage);
    }

    std::optional<QStringList> lines;
    if (decoded.lines)
        lines = std::move(decoded.lines);
    else if (!decoded.tooManyLines)
        lines = splitLines(decoded.text, subtitleLineLimit);
    if (!lines)
        return Failure(QStringLiteral("Cannot read file \"%1\". It has more than %2 lines, too many for a "
                                      "subtitle file.")
                           .arg(shownPath(path), QLocale(QLocale::English).toString(subtitleLineLimit)));
    SubtitleReadResult result;
    result.lines = std::move(*lines);
    result.encoding = decoded.encoding;
    return Result<SubtitleReadResult>::success(std::move(result));
}

QString subtitleExtension(const QString &path)
{
    const QStringView name = QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.sliced(dot).toString();
}

SaveDialogOffer saveDialogOfferFor(const QString &rememberedExtension)
{
    const QString ext = rememberedExtension.toLower();
    // A track taken out of a video is saved as a text file beside it; text
    // written under a video's name would be no video any more.
    if (ext == u".srt" || isMediaFileName(rememberedExtension))
        return { QStringLiteral("srt"), QStringLiteral("SRT File|*.srt") };
    if (ext == u".vtt")
        return { QStringLiteral("vtt"), QStringLiteral("VTT File|*.vtt") };
    if (ext == u".ass")
        return { QStringLiteral("ass"), QStringLiteral("ASS File|*.ass") };
    if (ext == u".ssa")
        return { QStringLiteral("ssa"), QStringLiteral("SSA File|*.ssa") };
    return { QStringLiteral("txt"), QStringLiteral("TXT File|*.txt") };
}

QString openDialogFilter()
{
    return QStringLiteral(
        "Subtitle or Video File "
        "(*.srt;*.vtt;*.ass;*.ssa;*.txt;*.mkv;*.mp4;*.webm;*.m4v;*.mov;*.mka;*.mks)|*.srt;*.vtt;*.ass;*.ssa;*"
        ".txt;"
        "*.mkv;*.mp4;*.webm;*.m4v;*.mov;*.mka;*.mks|Video File "
        "(*.mkv;*.mp4;*.webm;*.m4v;*.mov;*.mka;*.mks)|*.mkv;*.mp4;*.webm;*.m4v;*.mov;*.mka;*.mks|SRT File "
        "(*.srt)|*.srt|VTT File "
        "(*.vtt)|*.vtt|MKS File (*.mks)|*.mks|SubStation Alpha File (*.ass;*.ssa)|*.ass;*.ssa|TXT File "
        "(*.txt)|*.txt|Any File (*.*)|*.*");
}

bool hasMediaSignature(QByteArrayView head)
{
    if (head.startsWith(QByteArrayView("\x1A\x45\xDF\xA3", 4)))
        return true;
    // An MP4 file starts with its ftyp box: the box's size, a big-endian
    // 32-bit number of a few dozen, then its name. The zero first byte keeps
    // a text that has "ftyp" at offset 4 a text.
    return head.size() >= 8 && head[0] == '\0' && head.sliced(4, 4) == QByteArrayView("ftyp");
}

bool holdsNonText(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return false;
    // A pipe or a device is opened by nobody: a pipe would wait for a writer.
    if (!info.isFile())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // the write says why it cannot be done
    return isNonText(file.read(64 * 1024));
}

Result<void> writeSubtitleFile(const QString &path, const QStringList &lines)
{
    // A save that fails half way must not destroy the file already there.
    if (path.isEmpty())
        return Failure(QStringLiteral("Cannot create a file without a name."));
    // The translation of a video's track goes beside it, never over it: a
    // slip in the file dialog or an -o would cost the film.
    if (holdsNonText(path)) {
        return Failure(
            QStringLiteral("Cannot write file \"%1\". It is a video or other data, not text: it is "
                           "left as it is; save the translation as a subtitle file beside it.")
                .arg(shownPath(path)));
    }
    QSaveFile file(path);
    // Unbuffered: Qt writes a buffered tail only when committing, and does
    // not notice there when the disk takes just part of it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure(
            QStringLiteral("Cannot create file \"%1\". %2").arg(shownPath(path), file.errorString()));
    errno = 0;
    bool written = writeUtf8Lines(file, lines);
    if (written) {
        errno = 0;
        written = file.commit();
    }
    if (!written) {
        const QString reason = writeFailureReason(file, errno);
        file.cancelWriting();
        return Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(shownPath(path), reason));
    }
    return Result<void>::success();
}
