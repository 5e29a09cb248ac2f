// What an engine's translation of one line may hold.
#include "engines/answertext.h"

#include "i18n/textlookup.h"
#include "subtitles/tags.h"

#include <algorithm>

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A WebVTT parser takes any line holding "-->" for cue timings, and an
// SRT reader one holding " --> ".
constexpr QStringView TimingArrow = u"-->";
constexpr QStringView VttHeader = u"WEBVTT";

} // namespace

QString oneLineAnswer(QStringView answer)
{
    QString line;
    line.reserve(answer.size());
    for (qsizetype i = 0; i < answer.size(); ++i) {
        const char16_t c = answer[i].unicode();
        if (isLineBreak(c)) {
            if (c == u'\r' && i + 1 < answer.size() && answer[i + 1] == u'\n')
                ++i; // one break
            line += u' ';
        } else if (c == u'\t' || !isControl(c)) {
            line += QChar(c);
        }
    }
    return line;
}

bool showsText(QStringView text)
{
    const QString visible = withoutTags(text);
    return std::any_of(visible.cbegin(), visible.cend(), [](QChar c) {
        return c.unicode() > 0x20 && !c.isSpace() && c.category() != QChar::Other_Control
            && c.category() != QChar::Other_Format;
    });
}

std::optional<QString> structureFault(QStringView answer, QStringView source)
{
    // A source that holds such a line already is given back as it was.
    if (answer.contains(TimingArrow) && !source.contains(TimingArrow))
        return TextLookup::text(QStringLiteral("The translation reads as a timing line (\"-->\")."));
    if (answer.trimmed().startsWith(VttHeader) && !source.trimmed().startsWith(VttHeader))
        return TextLookup::text(QStringLiteral("The translation reads as a WebVTT header."));
    return std::nullopt;
}

std::optional<QString> answerFault(QStringView answer, QStringView source)
{
    if (std::optional<QString> fault = structureFault(answer, source))
        return fault;
    if (showsText(source) && !showsText(answer))
        return TextLookup::text(QStringLiteral("The translation is empty."));
    return std::nullopt;
}
