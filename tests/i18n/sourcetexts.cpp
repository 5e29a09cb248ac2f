// A small C++ tokenizer: enough to find string literals for sure, never
// inside a comment, a character literal or a number with digit separators.
#include "sourcetexts.h"

#include <QStringList>

#include <optional>

namespace {

struct Token
{
    enum class Kind { Word, Literal, Punctuation };
    Kind kind = Kind::Punctuation;
    QString text; // a literal's decoded value; else as written
    // The 1-based line where the token starts, taken from m_line when it is appended; a literal
    // keeps the line of its opening quote even when an escaped newline inside it moves m_line on.
    int line = 0;
    // Why a literal's value is not known for sure; it only matters when the
    // literal is looked up.
    QString undecoded = {};
};

// Only ASCII letters and underscore start a word, so any other character, including a non-ASCII
// letter, becomes a one-character punctuation token.
bool isWordStart(QChar c)
{
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordChar(QChar c)
{
    return isWordStart(c) || isDigit(c);
}

int hexValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

class Tokenizer
{
public:
    explicit Tokenizer(const QString &source)
        : m_s(source)
    { }

    // Calls next() until the whole source is consumed; the first message stops the run, and m_line
    // at that moment is the line where reading failed.
    Result<QList<Token>> run()
    {
        while (m_i < m_s.size()) {
            if (const std::optional<QString> error = next())
                return Failure(QStringLiteral("line %1: %2").arg(m_line).arg(*error));
        }
        return Result<QList<Token>>::success(m_tokens);
    }

private:
    // Lookahead that yields a null QChar past the end, which equals none of the characters tested,
    // so callers need no bounds check.
    QChar at(qsizetype i) const { return i < m_s.size() ? m_s.at(i) : QChar(); }

    // The only step that counts lines; every other step that moves m_i directly never passes a raw
    // newline.
    void advance()
    {
        if (m_s.at(m_i) == u'\n')
            ++m_line;
        ++m_i;
    }

    // One token, comment or blank from m_i on; a message when it cannot be read.
    std::optional<QString> next()
    {
        // next() is only called while m_i is inside the source.
        const QChar c = m_s.at(m_i);
        if (c.isSpace()) {
            advance();
            return std::nullopt;
        }
        if (c == u'/' && at(m_i + 1) == u'/') {
            // Stops before the newline, which the next call consumes as blank space so the line
            // count stays right.
            while (m_i < m_s.size() && m_s.at(m_i) != u'\n')
                advance();
            return std::nullopt;
        }
        if (c == u'/' && at(m_i + 1) == u'*') {
            const qsizetype end = m_s.indexOf(QStringLiteral("*/"), m_i + 2);
            if (end < 0)
                return QStringLiteral("a comment that never ends");
            // Advancing over the comment one character at a time counts the newlines inside it.
            while (m_i < end + 2)
                advance();
            return std::nullopt;
        }
        // Numbers are skipped whole, so the separator in 1'000 never opens a character literal;
        // ".5" counts as a number too.
        if (isDigit(c) || (c == u'.' && isDigit(at(m_i + 1)))) {
            skipNumber();
            return std::nullopt;
        }
        if (isWordStart(c)) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && isWordChar(m_s.at(m_i)))
                ++m_i;
            const QString word = m_s.sliced(start, m_i - start);
            // An encoding prefix belongs to the literal right after it.
            static const QStringList prefixes { QStringLiteral("u8"), QStringLiteral("u"),
                QStringLiteral("U"), QStringLiteral("L") };
            static const QStringList rawPrefixes { QStringLiteral("R"), QStringLiteral("u8R"),
                QStringLiteral("uR"), QStringLiteral("UR"), QStringLiteral("LR") };
            // The prefix only applies when the quote follows immediately; with m_i left at the
            // quote, readLiteral reads it as a plain literal.
            if (at(m_i) == u'"' && prefixes.contains(word))
                return readLiteral();
            if (at(m_i) == u'"' && rawPrefixes.contains(word))
                return readRawLiteral();
            // Prefixed character literals such as L'"' are skipped like unprefixed ones.
            if (at(m_i) == u'\'' && prefixes.contains(word))
                return skipCharacter();
            m_tokens.append({ Token::Kind::Word, word, m_line });
            return std::nullopt;
        }
        if (c == u'"')
            return readLiteral();
        if (c == u'\'')
            return skipCharacter();
        // "::" is one token so lookedUpTexts can match qualified names token by token.
        if (c == u':' && at(m_i + 1) == u':') {
            m_tokens.append({ Token::Kind::Punctuation, QStringLiteral("::"), m_line });
            m_i += 2;
            return std::nullopt;
        }
        m_tokens.append({ Token::Kind::Punctuation, QString(c), m_line });
        advance();
        return std::nullopt;
    }

    // A number as the preprocessor sees it: 1'000, 0x1p-3, 1e+5, 2.5f.
    void skipNumber()
    {
        // Trace of 0x1p-3: '0' is stepped over here, 'x', '1' and 'p' are word characters, '-'
        // counts as a sign because 'p' is before it, then '3'; the loop stops at the first
        // character that fits none of these.
        ++m_i; // a digit, or the point before one
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            const QChar before = m_s.at(m_i - 1);
            const bool sign = (c == u'+' || c == u'-')
                && (before == u'e' || before == u'E' || before == u'p' || before == u'P');
            // A quote continues the number only when a word character follows, as in 1'000.
            const bool separator = c == u'\'' && isWordChar(at(m_i + 1));
            if (!isWordChar(c) && c != u'.' && !sign && !separator)
                return;
            ++m_i;
        }
    }

    // A character literal: only so that '"' is not taken for a string.
    std::optional<QString> skipCharacter()
    {
        // Steps over the opening quote; a backslash skips the character after it, so '\'' ends at
        // its last quote.
        ++m_i;
        while (m_i < m_s.size() && m_s.at(m_i) != u'\'') {
            if (m_s.at(m_i) == u'\n')
                return QStringLiteral("a character literal that never ends");
            if (m_s.at(m_i) == u'\\')
                ++m_i;
            ++m_i;
        }
        // Also reached when a backslash is the last character and the skip has jumped past the
        // end.
        if (m_i >= m_s.size())
            return QStringLiteral("a character literal that never ends");
        ++m_i;
        return std::nullopt;
    }

    // A user-defined suffix (u"..."_s) changes the type, not the text.
    void skipSuffix()
    {
        // Suffix characters produce no token, so u"..."_s yields just the literal.
        while (m_i < m_s.size() && isWordChar(m_s.at(m_i)))
            ++m_i;
    }

    std::optional<QString> readLiteral()
    {
        const int line = m_line;
        ++m_i; // the opening quote
        QString value;
        QString undecoded;
        while (true) {
            // A raw newline ends the literal with an error; an escaped one is handled by
            // readEscape.
            if (m_i >= m_s.size() || m_s.at(m_i) == u'\n')
                return QStringLiteral("a string literal that never ends");
            const QChar c = m_s.at(m_i);
            if (c == u'"')
                break;
            if (c != u'\\') {
                value.append(c);
                ++m_i;
                continue;
            }
            // An escape that cannot be decoded does not stop tokenizing: only the first message is
            // kept, and it fails lookedUpTexts only if this literal is looked up.
            if (const std::optional<QString> error = readEscape(value); error && undecoded.isEmpty())
                undecoded = *error;
        }
        ++m_i; // the closing quote
        skipSuffix();
        m_tokens.append({ Token::Kind::Literal, value, line, undecoded });
        return std::nullopt;
    }

    // At a backslash inside a literal: appends what it stands for.
    std::optional<QString> readEscape(QString &value)
    {
        const QChar e = at(m_i + 1);
        m_i += 2;
        switch (e.unicode()) {
        case u'n':
            value.append(u'\n');
            return std::nullopt;
        case u't':
            value.append(u'\t');
            return std::nullopt;
        case u'r':
            value.append(u'\r');
            return std::nullopt;
        case u'a':
            value.append(u'\a');
            return std::nullopt;
        case u'b':
            value.append(u'\b');
            return std::nullopt;
        case u'f':
            value.append(u'\f');
            return std::nullopt;
        case u'v':
            value.append(u'\v');
            return std::nullopt;
        case u'\\':
        case u'"':
        case u'\'':
        case u'?':
            value.append(e);
            return std::nullopt;
        // The newline is stepped over without advance(), so the line is counted here.
        case u'\n': // a line continued inside the literal
            ++m_line;
            return std::nullopt;
        case u'u':
        case u'U': {
            const int digits = e == u'u' ? 4 : 8;
            char32_t code = 0;
            for (int k = 0; k < digits; ++k) {
                const int digit = hexValue(at(m_i + k));
                if (digit < 0)
                    return QStringLiteral("\\%1 needs %2 hexadecimal digits").arg(e).arg(digits);
                code = code * 16 + char32_t(digit);
            }
            // Values beyond the Unicode range and surrogate halves are rejected.
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return QStringLiteral("\\%1 names no character").arg(e);
            m_i += digits;
            // fromUcs4 turns one code point into one or two UTF-16 units, e.g. 0x1F600 becomes a
            // surrogate pair.
            value.append(QString::fromUcs4(&code, 1));
            return std::nullopt;
        }
        default:
            // Octal and hexadecimal escapes mean bytes in a narrow literal but
            // code units in a wide one: write \u instead.
            return QStringLiteral("the escape \\%1 is not read here: write the character, or \\u").arg(e);
        }
    }

    std::optional<QString> readRawLiteral()
    {
        const int line = m_line;
        // m_i is at the opening quote, so the delimiter is the text between it and '('; for
        // R"x(a)x" the end marker is )x".
        const qsizetype open = m_s.indexOf(u'(', m_i);
        if (open < 0)
            return QStringLiteral("a raw string literal without its (");
        const QString end = u')' + m_s.sliced(m_i + 1, open - m_i - 1) + u'"';
        const qsizetype close = m_s.indexOf(end, open + 1);
        if (close < 0)
            return QStringLiteral("a raw string literal that never ends");
        // A raw literal's value is taken as written, with no escapes, so its undecoded reason
        // stays empty.
        const QString value = m_s.sliced(open + 1, close - open - 1);
        // Advancing through a multi-line raw literal keeps the line count right.
        while (m_i < close + end.size())
            advance();
        skipSuffix();
        m_tokens.append({ Token::Kind::Literal, value, line });
        return std::nullopt;
    }

    // Held by reference, so the source string must outlive the Tokenizer.
    const QString &m_s;
    qsizetype m_i = 0;
    int m_line = 1;
    QList<Token> m_tokens;
};

// An index past the end gives false, so callers can look ahead freely; a null text, the default,
// matches any text of that kind.
bool is(const QList<Token> &tokens, qsizetype i, Token::Kind kind, QStringView text = {})
{
    return i < tokens.size() && tokens[i].kind == kind && (text.isNull() || tokens[i].text == text);
}

bool isPunctuation(const QList<Token> &tokens, qsizetype i, QStringView text)
{
    return is(tokens, i, Token::Kind::Punctuation, text);
}

} // namespace

// Finds TextLookup::text( or TextLookup::key( followed by one or more string literals, optionally
// inside QStringLiteral, and returns the joined text with the line of TextLookup; any malformed
// lookup fails the whole source.
Result<QList<LookedUpText>> lookedUpTexts(const QString &source)
{
    Result<QList<Token>> read = Tokenizer(source).run();
    if (!read)
        return Failure(read.error());
    const QList<Token> &tokens = *read;
    QList<LookedUpText> texts;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // Matches the four tokens TextLookup, ::, text or key, and (.
        if (!is(tokens, i, Token::Kind::Word, u"TextLookup") || !isPunctuation(tokens, i + 1, u"::")
            || !(
                is(tokens, i + 2, Token::Kind::Word, u"text") || is(tokens, i + 2, Token::Kind::Word, u"key"))
            || !isPunctuation(tokens, i + 3, u"("))
            continue;
        const int line = tokens[i].line;
        const auto fail = [line](const QString &why) {
            return Failure(QStringLiteral("line %1: %2").arg(line).arg(why));
        };
        qsizetype j = i + 4;
        // A wrapper around the literal: a name, maybe qualified, and "(".
        QString wrapper;
        qsizetype k = j;
        // Collects a possibly qualified name, e.g. the tokens QStringLiteral or Qt, ::, Name, into
        // one string.
        while (is(tokens, k, Token::Kind::Word) || isPunctuation(tokens, k, u"::"))
            wrapper += tokens[k++].text;
        // It is a wrapper only when "(" and a literal follow; for an argument like title or
        // getTitle() the name is dropped and the check below skips the lookup.
        if (!wrapper.isEmpty() && isPunctuation(tokens, k, u"(") && is(tokens, k + 1, Token::Kind::Literal)) {
            // Any other wrapper around a literal fails the whole source.
            if (wrapper != QStringLiteral("QStringLiteral"))
                return fail(QStringLiteral("a text in %1: write QStringLiteral(\"...\")").arg(wrapper));
            j = k + 1;
        } else {
            wrapper.clear();
        }
        if (!is(tokens, j, Token::Kind::Literal))
            continue; // a variable: its texts are marked where they are written
        QString text;
        // Adjacent literals are joined as the compiler joins them: "a" "b" gives "ab".
        while (is(tokens, j, Token::Kind::Literal)) {
            if (!tokens[j].undecoded.isEmpty())
                return fail(tokens[j].undecoded);
            text += tokens[j++].text;
        }
        // Consumes the wrapper's ")" so the next check sees the lookup's own.
        if (!wrapper.isEmpty() && isPunctuation(tokens, j, u")"))
            ++j;
        // For example TextLookup::text("a", n) fails here because "," follows the text.
        if (!isPunctuation(tokens, j, u")"))
            return fail(QStringLiteral("the lookup gets more than the text \"%1\"").arg(text));
        texts.append({ text, line });
        // j is at the closing ")", and the loop's ++i moves past it.
        i = j;
    }
    return Result<QList<LookedUpText>>::success(texts);
}
