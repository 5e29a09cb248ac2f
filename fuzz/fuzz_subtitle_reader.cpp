// Any bytes as a subtitle file: the reader never crashes, no line holds a
// line end, and what it read saves and reads back to the same lines.
#include "fuzzsupport.h"
#include "subtitles/subtitlefile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once per process, so every input writes to the same two paths and each run overwrites
    // what the one before it left.
    static const QString in = scratchFolder() + QStringLiteral("in.srt");
    static const QString out = scratchFolder() + QStringLiteral("out.srt");
    // Single-byte, double-byte and a code page with gaps take turns.
    static const QByteArray codePages[] = { "windows-1252", "windows-1251", "windows-1253", "windows-31j" };
    // The input's length picks the code page, so libFuzzer reaches all four just by growing or
    // shrinking an input; a 10-byte input gives 10 % 4 = 2, which is "windows-1253".
    const QByteArray &codePage = codePages[size % std::size(codePages)];

    writeFile(in, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const Result<SubtitleReadResult> read = readSubtitleFile(in, codePage);
    if (!read) {
        // Nothing about the contents is checked on failure; the only property is that the message
        // contains the full path of the file read.
        fuzzCheck(read.error().contains(in), "a failure names the file", read.error());
        return 0;
    }
    const QStringList &lines = read->lines;
    for (const QString &line : lines)
        fuzzCheck(!line.contains(u'\r') && !line.contains(u'\n'), "no line holds a line end", unitsOf(line));

    const Result<void> written = writeSubtitleFile(out, lines);
    fuzzCheck(written.ok(), "what was read can be saved", written.error());
    // The same code page is passed again, so this also checks that the saved file is taken as
    // UTF-8 rather than read with that code page.
    const Result<SubtitleReadResult> again = readSubtitleFile(out, codePage);
    fuzzCheck(again.ok(), "a saved file can be read", again.error());
    fuzzCheck(again->encoding == u"UTF-8", "a saved file is UTF-8", again->encoding);
    if (again->lines != lines) {
        QString detail = QStringLiteral("read as %1: %2 lines, read back: %3 lines")
                             .arg(read->encoding)
                             .arg(lines.size())
                             .arg(again->lines.size());
        // Only the first line that differs is reported; when one list is just a prefix of the
        // other, the detail carries only the two counts.
        for (qsizetype i = 0; i < std::min(lines.size(), again->lines.size()); ++i) {
            if (lines[i] != again->lines[i]) {
                detail += QStringLiteral("\nline %1 was %2\n      now %3")
                              .arg(i)
                              .arg(unitsOf(lines[i]), unitsOf(again->lines[i]));
                break;
            }
        }
        fuzzCheck(false, "a saved file reads back to the same lines", detail);
    }
    return 0;
}
