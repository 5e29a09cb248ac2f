// Reading subtitle files into lines and writing translated lines out.
#include "subtitles/subtitlefile.h"

#include "core/lumacueerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace {

// The mark has been taken off already; a second one is text, not a mark.
constexpr QStringConverter::Flags decodeFlags
    = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

const QByteArray utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray utf16LeMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray utf16BeMark = QByteArrayLiteral("\xFE\xFF");

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void failOpen(const QString &path, const QString &reason)
{
    throw LumacueError(QStringLiteral("Cannot open file \"%1\". %2").arg(shownPath(path), reason));
}

QByteArray readAllBytes(const QString &path)
{
    // Opening a pipe or a device would block or never end; only plain files
    // (and folders, which fail with their own reason below) are opened.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        failOpen(path, QStringLiteral("It is not a regular file."));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failOpen(path, file.errorString());
    if (file.size() > subtitleFileSizeLimit)
        throw LumacueError(
            QStringLiteral("Cannot read file \"%1\". At %2 MB it is too large for a subtitle file "
                           "(the limit is %3 MB).")
                .arg(shownPath(path))
                .arg(file.size() / (1024 * 1024))
                .arg(subtitleFileSizeLimit / (1024 * 1024)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LumacueError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(shownPath(path), file.errorString()));
    return bytes;
}

// Splits at CR LF, lone LF and lone CR. A line end at the very end gives no
// extra empty line, and an empty text gives no lines at all.
QStringList splitLines(const QString &text)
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
        lines.append(QString(begin + start, i - start));
        if (c == u'\r' && i + 1 < size && begin[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(QString(begin + start, size - start));
    return lines;
}

struct Decoded
{
    QString text;
    QString encoding;
    bool ok = true;
    // Set when the decoder has split the lines itself; text is then unused.
    std::optional<QStringList> lines = std::nullopt;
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
    lines.reserve(std::count(begin, begin + size, '\n') + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = begin[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.append(decoder.decode(bytes.sliced(start, i - start)));
        if (c == '\r' && i + 1 < size && begin[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(decoder.decode(bytes.sliced(start)));
    Decoded d { QString(), QStringLiteral("UTF-8") };
    d.ok = !decoder.hasError();
    if (d.ok)
        d.lines = std::move(lines);
    return d;
}

Decoded decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding, const QString &name)
{
    // Like the legacy code pages this never fails: an odd last byte becomes a
    // replacement character and stray surrogates are kept, rather than losing the file.
    QStringDecoder decoder(encoding, decodeFlags);
    return Decoded { decoder.decode(bytes), name };
}

Decoded decodeLegacy(QByteArrayView bytes, const QByteArray &codePage)
{
    QStringDecoder decoder(codePage.constData(), decodeFlags);
    if (decoder.isValid())
        return Decoded { decoder.decode(bytes), QString::fromLatin1(codePage) };
    QStringDecoder western("windows-1252", decodeFlags);
    if (western.isValid())
        return Decoded { western.decode(bytes), QStringLiteral("windows-1252") };
    return Decoded { QString::fromLatin1(bytes), QStringLiteral("ISO-8859-1") };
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

SubtitleReadResult readSubtitleFile(const QString &path, const QByteArray &legacyCodePage)
{
    const QByteArray bytes = readAllBytes(path);
    const QByteArrayView all(bytes);

    Decoded decoded;
    if (all.startsWith(utf8Mark)) {
        decoded = decodeStrictUtf8(all.sliced(utf8Mark.size()));
        // The mark promises UTF-8; guessing another encoding would garble the
        // file silently, so the user is told instead.
        if (!decoded.ok)
            throw LumacueError(
                QStringLiteral("Cannot read file \"%1\". It starts with a UTF-8 byte-order mark "
                               "but holds bytes that are not valid UTF-8.")
                    .arg(shownPath(path)));
    } else if (all.startsWith(utf16LeMark)) {
        decoded = decodeUtf16(
            all.sliced(utf16LeMark.size()), QStringConverter::Utf16LE, QStringLiteral("UTF-16LE"));
    } else if (all.startsWith(utf16BeMark)) {
        decoded = decodeUtf16(
            all.sliced(utf16BeMark.size()), QStringConverter::Utf16BE, QStringLiteral("UTF-16BE"));
    } else {
        decoded = decodeStrictUtf8(all);
        if (!decoded.ok)
            decoded = decodeLegacy(all, legacyCodePage);
    }

    SubtitleReadResult result;
    result.lines = decoded.lines ? std::move(*decoded.lines) : splitLines(decoded.text);
    result.encoding = decoded.encoding;
    return result;
}

QByteArray legacyCodePageFor(const QLocale &locale)
{
    // Windows picks the ANSI code page from the language, and for languages
    // written in several scripts from the script.
    switch (locale.script()) {
    case QLocale::CyrillicScript:
        return QByteArrayLiteral("windows-1251");
    case QLocale::ArabicScript:
        return QByteArrayLiteral("windows-1256");
    case QLocale::HebrewScript:
        return QByteArrayLiteral("windows-1255");
    case QLocale::GreekScript:
        return QByteArrayLiteral("windows-1253");
    case QLocale::ThaiScript:
        return QByteArrayLiteral("windows-874");
    default:
        break;
    }

    switch (locale.language()) {
    case QLocale::Albanian:
    case QLocale::Bosnian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Serbian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Turkmen:
        return QByteArrayLiteral("windows-1250");
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Bashkir:
    case QLocale::Tajik:
    case QLocale::Sakha:
    case QLocale::Mongolian:
        return QByteArrayLiteral("windows-1251");
    case QLocale::Greek:
        return QByteArrayLiteral("windows-1253");
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return QByteArrayLiteral("windows-1254");
    case QLocale::Hebrew:
    case QLocale::Yiddish:
        return QByteArrayLiteral("windows-1255");
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
    case QLocale::Pashto:
    case QLocale::Uyghur:
    case QLocale::CentralKurdish:
        return QByteArrayLiteral("windows-1256");
    case QLocale::Lithuanian:
    case QLocale::Latvian:
    case QLocale::Estonian:
        return QByteArrayLiteral("windows-1257");
    case QLocale::Vietnamese:
        return QByteArrayLiteral("windows-1258");
    case QLocale::Thai:
        return QByteArrayLiteral("windows-874");
    case QLocale::Japanese:
        return QByteArrayLiteral("windows-31j");
    case QLocale::Korean:
        return QByteArrayLiteral("windows-949");
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalHanScript ? QByteArrayLiteral("windows-950")
                                                                : QByteArrayLiteral("GBK");
    default:
        return QByteArrayLiteral("windows-1252");
    }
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
    if (ext == u".srt")
        return { QStringLiteral("srt"), QStringLiteral("SRT File|*.srt") };
    if (ext == u".vtt")
        return { QStringLiteral("vtt"), QStringLiteral("VTT File|*.vtt") };
    if (ext == u".mks")
        return { QStringLiteral("mks"), QStringLiteral("MKS File|*.mks") };
    return { QStringLiteral("txt"), QStringLiteral("TXT File|*.txt") };
}

QString openDialogFilter()
{
    return QStringLiteral(
        "Subtitle File (*.srt;*.vtt;*.mks)|*.srt;*.vtt;*.mks|SRT File (*.srt)|*.srt|VTT File "
        "(*.vtt)|*.vtt|MKS File (*.mks)|*.mks|TXT File (*.txt)|*.txt|Any File (*.*)|*.*");
}

void writeSubtitleFile(const QString &path, const QStringList &lines)
{
    // A save that fails half way must not destroy the file already there.
    if (path.isEmpty())
        throw LumacueError(QStringLiteral("Cannot create a file without a name."));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw LumacueError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(shownPath(path), file.errorString()));
    if (!writeUtf8Lines(file, lines) || !file.commit())
        throw LumacueError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(shownPath(path), file.errorString()));
}
