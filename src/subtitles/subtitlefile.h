// Reading subtitle files into lines and writing translated lines out.
#pragma once

#include "core/legacycodepage.h"
#include "core/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Whether the first bytes of a file are those of a Matroska or WebM file
// (the EBML mark 1A 45 DF A3) or of an MP4 or QuickTime file ("ftyp" at
// offset 4, after the box's size, whose first byte is zero).
bool hasMediaSignature(QByteArrayView head);

struct SubtitleReadResult
{
    QStringList lines;
    QString encoding; // the encoding that was used, e.g. "UTF-8", "UTF-16LE", "windows-1252"
};

// Larger files are refused: no subtitle comes near these, and a film dropped
// by mistake would otherwise take all the memory, and the unsaved work with
// it. The line count matters as much as the size: every line becomes a row,
// so 16 MB of empty lines would cost more than a gigabyte.
inline constexpr qint64 subtitleFileSizeLimit = qint64(128) * 1024 * 1024;
inline constexpr qsizetype subtitleLineLimit = 2'000'000;

// Reads path as text lines: a byte-order mark decides the encoding (UTF-8,
// UTF-16 or UTF-32, either byte order); without one the zero bytes of the
// first 4 KB may show UTF-16 or UTF-32, else strict UTF-8 is tried first,
// then legacyCodePage. Lines end at CR LF, LF or a lone CR. Fails with the
// file name and the system's reason when the file cannot be read, and when it
// is not a regular file, too large or has too many lines. A file that is
// plainly not text is refused too: no mark, no UTF-16 or UTF-32 pattern of
// zero bytes, and more than a tenth of its first 64 KB zero bytes.
Result<SubtitleReadResult> readSubtitleFile(const QString &path, const QByteArray &legacyCodePage);

// Reads bytes as readSubtitleFile reads a file's (a track taken out of a
// video, for one); path only names the source in messages.
Result<SubtitleReadResult> readSubtitleBytes(
    QByteArrayView bytes, const QString &path, const QByteArray &legacyCodePage);

// The extension of the file name part of path with its "." and letter case
// (".SRT" for movie.en.SRT); empty when the name has no ".".
QString subtitleExtension(const QString &path);

// The save dialog's offer for a remembered extension.
struct SaveDialogOffer
{
    QString defaultSuffix; // "srt", "vtt", "ass", "ssa" or "txt"
    QString filter; // "SRT File|*.srt" and so on, description and pattern split by "|"
};
// A video's extension (".mkv", ".mks" and the like: isMediaFileName) is
// offered SubRip, which a player finds beside it.
SaveDialogOffer saveDialogOfferFor(const QString &rememberedExtension);

// The open dialog's filter, entries separated by "|" as description|pattern pairs.
QString openDialogFilter();

// Writes a UTF-8 byte-order mark and every line followed by CR LF, through a
// temporary file that replaces path only when complete. Fails with the file
// name and the system's reason ("No space left on device").
Result<void> writeSubtitleFile(const QString &path, const QStringList &lines);
