// Any text as a cue's translated lines, fitted to a reading profile: only
// blanks change (the same words in the same order), no line is left empty,
// and a cue re-broken to fit then fits as it is. The same text as a
// SubStation Dialogue Text keeps its pieces' words too. The run's time
// limit per input (-timeout) catches a fit that grows faster than its text.
//
// Input: one byte that picks the characters a line (1 to 64), one that
// picks the language and the lines a cue, the cue's UTF-8 after them, its
// lines separated by line feeds.
#include "fuzzsupport.h"
#include "subtitles/cues.h"
#include "subtitles/linebreaker.h"
#include "subtitles/substation.h"

#include <cstddef>
#include <cstdint>

namespace {

QString withoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

QString scriptWords(const QString &text)
{
    QString words;
    for (const ScriptPiece &piece : scriptPieces(text))
        words += withoutBlanks(piece.text);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const char *const Languages[] = { "en", "es", "fr", "ja", "zh", "ko", "xx" };
    const QString language = QString::fromLatin1(Languages[data[1] % 7]);
    ReadingProfile profile = defaultReadingProfile(language);
    profile.lineLength = 1 + data[0] % 64;
    profile.lines = 1 + (data[1] / 7) % 4;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 2, qsizetype(size) - 2);
    const QStringList lines = text.split(u'\n');
    const LineBreaker breaker(profile, language);

    const CueFit fit = breaker.fit(lines);
    const QString before = withoutBlanks(lines.join(QString()));
    const QString after = withoutBlanks(fit.lines.join(QString()));
    fuzzCheck(after == before, "only blanks change between a cue and its fitted lines",
        QStringLiteral("cue    %1\nfitted %2").arg(unitsOf(before), unitsOf(after)));
    if (fit.outcome != CueFitOutcome::AlreadyFits) {
        for (const QString &line : fit.lines)
            fuzzCheck(!line.trimmed().isEmpty(), "a re-broken cue has no empty line", fit.lines.join(u'|'));
    }
    if (fit.outcome == CueFitOutcome::Refitted && joinCueLines(fit.lines) == joinCueLines(lines)) {
        const CueFit again = breaker.fit(fit.lines);
        fuzzCheck(again.outcome == CueFitOutcome::AlreadyFits && again.lines == fit.lines,
            "a cue re-broken to fit fits as it is", fit.lines.join(u'|'));
    }

    const LineBreaker::ScriptFit script = breaker.fitScriptText(text);
    fuzzCheck(scriptWords(script.text) == scriptWords(text),
        "only blanks and breaks change between a Dialogue Text and its fitted text",
        QStringLiteral("text   %1\nfitted %2").arg(unitsOf(text), unitsOf(script.text)));
    return 0;
}
