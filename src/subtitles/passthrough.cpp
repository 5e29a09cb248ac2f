// Which source lines a translation run copies unchanged instead of translating.
#include "subtitles/passthrough.h"

#include "core/hexdigit.h"

#include <cstdint>
#include <limits>

namespace {

bool isDecimalDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isHexPrefixLetter(QChar c)
{
    return c == u'x' || c == u'X';
}

// Hexadecimal cue numbers follow the classic conversion: the value wraps into
// the signed range, so what limits them is the count of significant digits,
// not the value ($FFFFFFFFFFFFFFFF is -1, and a sign in front simply negates).
bool isHexDigits(QStringView digits)
{
    if (digits.isEmpty())
        return false;
    int significant = 0;
    for (const QChar c : digits) {
        const int value = hexDigitValue(c);
        if (value < 0)
            return false;
        if (significant > 0 || value != 0)
            ++significant;
    }
    return significant <= 16;
}

bool isDecimalInRange(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return false;
    // Magnitudes up to 2^63 fit when negative, up to 2^63 - 1 otherwise.
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (const QChar c : digits) {
        if (!isDecimalDigit(c))
            return false;
        const unsigned digit = c.unicode() - u'0';
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

} // namespace

bool isWholeInteger(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == u'-' || line[i] == u'+')) {
        negative = line[i] == u'-';
        ++i;
    }
    const QStringView rest = line.sliced(i);
    if (rest.startsWith(u'$') || (!rest.isEmpty() && isHexPrefixLetter(rest.front())))
        return isHexDigits(rest.sliced(1));
    if (rest.size() >= 2 && rest[0] == u'0' && isHexPrefixLetter(rest[1]))
        return isHexDigits(rest.sliced(2));
    return isDecimalInRange(rest, negative);
}

bool isPassThroughLine(QStringView line)
{
    return isBlank(line) || isWholeInteger(line) || line.startsWith(u"WEBVTT") || line.contains(u" --> ");
}
