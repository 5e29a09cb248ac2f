// Which source lines pass through a translation run unchanged.
#include "subtitles/passthrough.h"
#include "support/testsupport.h"

// Each _data slot adds named columns and rows, and QTest runs the slot of the same name without
// the suffix once per row. The QFETCH names and types there must match the columns exactly, or the
// fetch fails at run time.
class TestPassThrough : public QObject
{
    Q_OBJECT

private slots:
    void wholeInteger_data()
    {
        // The line as read from the source file, untrimmed, because leading and trailing
        // characters decide several rows.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("integer");

        // Decimal cue numbers and the signed 64-bit limits.
        QTest::newRow("cue number") << QStringLiteral("12") << true;
        QTest::newRow("zero") << QStringLiteral("0") << true;
        QTest::newRow("negative") << QStringLiteral("-3") << true;
        QTest::newRow("plus sign") << QStringLiteral("+7") << true;
        QTest::newRow("minus zero") << QStringLiteral("-0") << true;
        // Leading zeros do not count towards the length limit: these 27 characters hold just the
        // value 42.
        QTest::newRow("leading zeros") << QStringLiteral("000000000000000000000000042") << true;
        QTest::newRow("max") << QStringLiteral("9223372036854775807") << true;
        // This is one above the signed maximum, so the check catches overflow rather than counting
        // digits.
        QTest::newRow("max + 1") << QStringLiteral("9223372036854775808") << false;
        // The minimum is accepted even though its magnitude is one more than the maximum, so the
        // range check has to take the sign into account.
        QTest::newRow("min") << QStringLiteral("-9223372036854775808") << true;
        QTest::newRow("min - 1") << QStringLiteral("-9223372036854775809") << false;
        // This is 22 characters but only 19 significant digits, and the value equals the maximum,
        // which again shows that zeros in front are skipped before the range is checked.
        QTest::newRow("max with leading zeros") << QStringLiteral("0009223372036854775807") << true;
        // This is the unsigned 64-bit maximum, which is still out of the signed range.
        QTest::newRow("twenty digits") << QStringLiteral("18446744073709551615") << false;
        // This is the maximum with a zero added at the end: 20 significant digits, so it is
        // rejected even though the first 19 match the limit.
        QTest::newRow("far too long") << QStringLiteral("92233720368547758070") << false;

        // Only spaces may lead, nothing may follow.
        QTest::newRow("leading spaces") << QStringLiteral("   12") << true;
        QTest::newRow("space before sign") << QStringLiteral(" -12") << true;
        // A trailing space fails, while leading ones pass, so a cue number written with a space
        // after it goes to translation.
        QTest::newRow("trailing space") << QStringLiteral("12 ") << false;
        QTest::newRow("full stop") << QStringLiteral("1.") << false;
        // Only the ASCII space may pad the front; a tab and U+00A0 both count as stray characters.
        QTest::newRow("leading tab") << QStringLiteral("\t12") << false;
        QTest::newRow("leading no-break space") << QStringLiteral("\u00A012") << false;
        QTest::newRow("space after sign") << QStringLiteral("- 12") << false;
        QTest::newRow("two signs") << QStringLiteral("--12") << false;
        QTest::newRow("sign only") << QStringLiteral("-") << false;
        QTest::newRow("spaces only") << QStringLiteral("   ") << false;
        QTest::newRow("empty") << QString() << false;
        // The NUL after the digits is part of the string and rejects it, so the check reads the
        // whole length rather than stopping at the first NUL.
        QTest::newRow("trailing NUL") << QStringLiteral("12") + QChar(u'\0') << false;
        // Only ASCII 0 to 9 count as digits; other Unicode decimal digits are rejected.
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << false;
        QTest::newRow("fullwidth digits") << QStringLiteral("\uFF11\uFF12") << false;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false;
        QTest::newRow("thousands separator") << QStringLiteral("1,000") << false;

        // Hexadecimal with every prefix, either letter case.
        QTest::newRow("dollar") << QStringLiteral("$1F") << true;
        // Both 0x and 0X are accepted, and the hex digits may be in either case.
        QTest::newRow("0x lower") << QStringLiteral("0x1f") << true;
        QTest::newRow("0X upper") << QStringLiteral("0X1F") << true;
        // A bare x or X works as a prefix on its own, with no 0 before it.
        QTest::newRow("x alone") << QStringLiteral("x1f") << true;
        QTest::newRow("X alone") << QStringLiteral("XaB") << true;
        QTest::newRow("dollar without digits") << QStringLiteral("$") << false;
        QTest::newRow("0x without digits") << QStringLiteral("0x") << false;
        QTest::newRow("x without digits") << QStringLiteral("x") << false;
        QTest::newRow("non-hex letter") << QStringLiteral("$1G") << false;
        // Without a prefix, letters A to F make the line fail, so 1F is not read as hexadecimal.
        QTest::newRow("hex digits without prefix") << QStringLiteral("1F") << false;
        QTest::newRow("two prefixes") << QStringLiteral("$0x1") << false;
        // A 0 in front of $ is not part of any prefix, so the whole line fails.
        QTest::newRow("0$ prefix") << QStringLiteral("0$1") << false;
        QTest::newRow("hex trailing space") << QStringLiteral("$1F ") << false;
        // Leading spaces are allowed before a hex prefix, just as they are before decimal digits.
        QTest::newRow("hex leading spaces") << QStringLiteral("  0x10") << true;
        // A sign goes before the prefix and negates the value; after it, it is a stray character.
        QTest::newRow("minus hex") << QStringLiteral("-$1F") << true;
        // The sign may be + as well as -, and it comes before the whole prefix, including 0x.
        QTest::newRow("plus 0x") << QStringLiteral("+0x1f") << true;
        QTest::newRow("minus x") << QStringLiteral("-x1") << true;
        // A sign after the prefix counts as a non-hex character, so the line fails.
        QTest::newRow("sign after prefix") << QStringLiteral("$-1F") << false;
        // At most 16 significant digits; the value wraps ($FFFFFFFFFFFFFFFF is -1).
        QTest::newRow("16 digits, all set") << QStringLiteral("$FFFFFFFFFFFFFFFF") << true;
        QTest::newRow("16 digits, negated") << QStringLiteral("-$FFFFFFFFFFFFFFFF") << true;
        // 0x8000000000000000 is above the signed maximum and is still accepted, because hex values
        // wrap instead of being range-checked the way decimals are.
        QTest::newRow("16 digits, min") << QStringLiteral("0x8000000000000000") << true;
        QTest::newRow("16 digits, max") << QStringLiteral("$7fffffffffffffff") << true;
        // A 1 followed by 16 zeros makes 17 significant digits, so the line fails.
        QTest::newRow("17 digits") << QStringLiteral("$10000000000000000") << false;
        // There are 17 digits here, but the leading 0 is not significant, so 16 remain and the
        // line passes.
        QTest::newRow("17 digits, lead zero") << QStringLiteral("$0FFFFFFFFFFFFFFFF") << true;
        QTest::newRow("many leading zeros") << QStringLiteral("0x00000000000000000000001") << true;
        // Any number of zeros is accepted; with no significant digit at all, the value is zero.
        QTest::newRow("all zeros") << QStringLiteral("$00000000000000000000000") << true;
    }

    void wholeInteger()
    {
        QFETCH(QString, line);
        QFETCH(bool, integer);
        // The expected pass-through result below adds trimmed().isEmpty() because the empty and
        // spaces-only rows fail as integers yet pass as blank lines. For these rows, trimmed() and
        // isBlank agree.
        QCOMPARE(isWholeInteger(line), integer);
        // Every whole integer passes through; these rows hold nothing else that would.
        QCOMPARE(isPassThroughLine(line), integer || line.trimmed().isEmpty());
    }

    // Covers each pass-through rule on its own: blank lines, whole integers, the WEBVTT header and
    // timing arrows. Any other line goes to translation.
    void passThrough_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("passes");

        // Every passing blank row here holds only characters up to U+0020, and each failing one
        // holds a character above it, such as U+00A0 or U+007F.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("three spaces") << QStringLiteral("   ") << true;
        QTest::newRow("tab") << QStringLiteral("\t") << true;
        // Control characters below the space count as blank, and so does a lone carriage return.
        QTest::newRow("control characters") << QStringLiteral("\x01\x1F \r") << true;
        QTest::newRow("NUL") << QString(QChar(u'\0')) << true;
        QTest::newRow("no-break space is not blank") << QStringLiteral("\u00A0") << false;
        QTest::newRow("DEL is not blank") << QStringLiteral("\x7F") << false;
        QTest::newRow("text") << QStringLiteral("Hello there.") << false;
        QTest::newRow("padded text") << QStringLiteral("  Hi  ") << false;

        // A cue number passes through the whole-integer rule, so a trailing space makes it fail,
        // just as in wholeInteger_data.
        QTest::newRow("cue number") << QStringLiteral("42") << true;
        QTest::newRow("cue number after a space") << QStringLiteral(" 12") << true;
        QTest::newRow("cue number before a space") << QStringLiteral("12 ") << false;

        // WEBVTT passes only as the first six characters of the line, in upper case. Anything may
        // follow it, even without a space in between.
        QTest::newRow("WEBVTT") << QStringLiteral("WEBVTT") << true;
        QTest::newRow("WEBVTT with title") << QStringLiteral("WEBVTT - Episode 1") << true;
        QTest::newRow("WEBVTT glued") << QStringLiteral("WEBVTTX") << true;
        QTest::newRow("webvtt lower case") << QStringLiteral("webvtt") << false;
        QTest::newRow("WebVTT mixed case") << QStringLiteral("WebVTT") << false;
        QTest::newRow("WEBVTT after a space") << QStringLiteral(" WEBVTT") << false;
        // A leading U+FEFF is one more character before WEBVTT, so the line is no longer a header
        // and goes to translation.
        QTest::newRow("WEBVTT after a mark") << QStringLiteral("\uFEFFWEBVTT") << false;
        QTest::newRow("WEBVT cut short") << QStringLiteral("WEBVT") << false;
        // NOTE lines do not pass through, so comment blocks are translated.
        QTest::newRow("NOTE comment") << QStringLiteral("NOTE This is a comment") << false;

        // A timing line is recognised only by " --> " with a space on each side of the arrow. The
        // timestamps themselves are not checked.
        QTest::newRow("SubRip timing") << QStringLiteral("00:00:01,000 --> 00:00:04,000") << true;
        QTest::newRow("WebVTT timing with settings")
            << QStringLiteral("00:01.000 --> 00:04.000 position:10%,line-left align:left") << true;
        QTest::newRow("arrow without spaces") << QStringLiteral("00:00:01,000-->00:00:04,000") << false;
        QTest::newRow("arrow with one space") << QStringLiteral("00:00:01,000 -->00:00:04,000") << false;
        // The arrow rule applies anywhere in the line, so plain text containing " --> " also
        // passes through untranslated.
        QTest::newRow("arrow in text") << QStringLiteral("left --> right") << true;
        QTest::newRow("arrow alone") << QStringLiteral(" --> ") << true;
        // Here " ---> " does not contain " --> ": the "-->" inside it has a dash before it rather
        // than a space, so the line fails.
        QTest::newRow("long arrow") << QStringLiteral("a ---> b") << false;
    }

    void passThrough()
    {
        QFETCH(QString, line);
        QFETCH(bool, passes);
        QCOMPARE(isPassThroughLine(line), passes);
    }

    // The one blank rule that the run and the settings checks share; where it
    // parts from QString::trimmed() matters, since a value blank by one and
    // not the other would be skipped by one check and sent by another.
    void blank_data()
    {
        // Blankness is checked on raw text, which may hold line breaks and control characters.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << QString() << true;
        // Here isBlank and QString::trimmed() agree: both treat these characters as nothing.
        QTest::newRow("spaces and tabs") << QStringLiteral(" \t \r\n") << true;
        // trimmed() keeps these control characters, but isBlank treats them as blank.
        QTest::newRow("other control characters") << QStringLiteral("\x01\x1B\x1F") << true;
        // trimmed() strips U+00A0, U+3000, U+2028 and U+0085 as whitespace, but isBlank does not
        // count any of them as blank.
        QTest::newRow("no-break space") << QStringLiteral("\u00A0") << false;
        QTest::newRow("ideographic space") << QStringLiteral("\u3000") << false;
        QTest::newRow("line separator") << QStringLiteral("\u2028") << false;
        QTest::newRow("next line (C1)") << QStringLiteral("\u0085") << false;
        // DEL is above U+0020 and is not whitespace for trimmed() either, so both checks call it
        // non-blank.
        QTest::newRow("DEL") << QStringLiteral("\x7F") << false;
        QTest::newRow("padded text") << QStringLiteral(" a ") << false;
    }

    void blank()
    {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        QCOMPARE(isBlank(text), blank);
    }
};

LUMACUE_TEST_MAIN(TestPassThrough)
#include "tst_passthrough.moc"
