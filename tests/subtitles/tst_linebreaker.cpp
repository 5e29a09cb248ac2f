// Cues re-broken to fit a reading profile: where the lines break per
// language, what stays as it is, and that the words never change.
#include "subtitles/cues.h"
#include "subtitles/linebreaker.h"
#include "subtitles/readingprofile.h"
#include "support/testsupport.h"

#include <QRandomGenerator>

// The outcome enum is a table column, so it needs a metatype for QTest to store it in a row's
// QVariant and for QFETCH to read it back.
Q_DECLARE_METATYPE(CueFitOutcome)

namespace {

// Drops every whitespace character, so two texts compare equal when only their blanks or line
// breaks differ: "a b" plus "c" gives "abc".
QString withoutBlanks(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

} // namespace

class TestLineBreaker : public QObject
{
    Q_OBJECT

private slots:
    // The codes come in two-letter, three-letter, bibliographic, upper-case-with-region and
    // script-tagged forms, and each must fold to one reading language. An unknown code stays as it
    // is and gets the same 42-character, 17-per-second defaults as Spanish and French.
    void defaults_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<int>("charactersPerSecond");
        QTest::addColumn<bool>("fullWidth");

        QTest::newRow("Apertium's Spanish") << u"spa"_qs << u"es"_qs << 42 << 17 << false;
        QTest::newRow("DeepL's British English") << u"EN-GB"_qs << u"en"_qs << 42 << 20 << false;
        QTest::newRow("Apertium's English") << u"eng"_qs << u"en"_qs << 42 << 20 << false;
        QTest::newRow("bibliographic French") << u"fre"_qs << u"fr"_qs << 42 << 17 << false;
        // Full-width languages get much shorter lines and fewer characters per second, and their
        // widths are counted in half-width units.
        QTest::newRow("Japanese") << u"ja"_qs << u"ja"_qs << 13 << 4 << true;
        QTest::newRow("Azure's Simplified Chinese") << u"zh-Hans"_qs << u"zh"_qs << 16 << 9 << true;
        QTest::newRow("Korean") << u"kor"_qs << u"ko"_qs << 16 << 12 << true;
        QTest::newRow("unknown code") << u"xx"_qs << u"xx"_qs << 42 << 17 << false;
    }

    void defaults()
    {
        QFETCH(QString, code);
        QFETCH(QString, language);
        QFETCH(int, lineLength);
        QFETCH(int, charactersPerSecond);
        QFETCH(bool, fullWidth);
        QCOMPARE(readingLanguage(code), language);
        const ReadingProfile profile = defaultReadingProfile(code);
        QCOMPARE(profile.lineLength, lineLength);
        // Every default profile allows two lines, whatever the language.
        QCOMPARE(profile.lines, 2);
        QCOMPARE(profile.charactersPerSecond, charactersPerSecond);
        QCOMPARE(profile.countsFullWidth, fullWidth);
    }

    void measures()
    {
        // halfWidthOf depends on the profile: the Latin profile counts each character as two
        // half-widths, while the Japanese one counts a narrow character as one and a full-width
        // one as two.
        const ReadingProfile latin = defaultReadingProfile(u"es"_qs);
        const ReadingProfile japanese = defaultReadingProfile(u"ja"_qs);
        // Markup counts nothing, wherever it stands.
        QCOMPARE(latin.halfWidthOf(u"<i>Hola</i> {\\an8}<font color=\"red\">ya</font>"_qs), 14);
        // Voice tags, an override block and markup count nothing, and "\h" counts as one
        // character: "Hola", a space, "ya", the hard space and "voy" make 4 + 1 + 2 + 1 + 3 = 11.
        QCOMPARE(readableLength(u"<v Anna>Hola</v> {\\b1}ya\\hvoy"_qs), 11);
        // "5 < 6" holds no tag.
        QCOMPARE(readableLength(u"5 < 6 > 4"_qs), 9);
        // A narrow character is half a full-width one.
        QCOMPARE(japanese.halfWidthOf(u"東京 2020"_qs), 9);
        // The Latin profile does not count full width, so the two ideographs are two characters
        // each, 4 half-widths in all.
        QCOMPARE(latin.halfWidthOf(u"東京"_qs), 4);
        // A combining accent adds nothing to its letter.
        QCOMPARE(readableLength(u"cafe\u0301"_qs), 4);
    }

    // Each Latin language listed must have a non-trivial list of words that a line may not end on.
    // Japanese has an empty list, so its breaks are governed by characters instead.
    void wordLists()
    {
        for (const QString &language :
            { u"en"_qs, u"es"_qs, u"fr"_qs, u"de"_qs, u"it"_qs, u"pt"_qs, u"nl"_qs })
            QVERIFY2(noBreakAfterWords(language).size() > 10, qPrintable(language));
        QVERIFY(noBreakAfterWords(u"en"_qs).contains(u"the"_qs));
        QVERIFY(noBreakAfterWords(u"es"_qs).contains(u"para"_qs));
        QVERIFY(noBreakAfterWords(u"ja"_qs).isEmpty());
    }

    // Each row gives a reading language, the cue's lines, the lines expected after fitting and the
    // outcome: AlreadyFits when nothing changes, Refitted when the lines change within the
    // profile, DoesNotFit when the words need more lines than the profile allows.
    void fit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("fitted");
        QTest::addColumn<CueFitOutcome>("outcome");

        // Latin scripts.
        QTest::newRow("two uneven lines that fit stay as they are")
            << u"es"_qs << QStringList { u"Sí.  "_qs, u"Lo sé, pero no podemos ir allí ahora, no."_qs }
            << QStringList { u"Sí.  "_qs, u"Lo sé, pero no podemos ir allí ahora, no."_qs }
            << CueFitOutcome::AlreadyFits;
        // This line is 55 characters against a limit of 42. The most even cut gives 29 and 25
        // characters.
        QTest::newRow("one line too long is cut in two, evenly")
            << u"en"_qs << QStringList { u"I never thought that we would see each other here again"_qs }
            << QStringList { u"I never thought that we would"_qs, u"see each other here again"_qs }
            << CueFitOutcome::Refitted;
        QTest::newRow("lines that fit on one become one")
            << u"es"_qs << QStringList { u"¿Adónde vas"_qs, u"a estas horas?"_qs }
            << QStringList { u"¿Adónde vas a estas horas?"_qs } << CueFitOutcome::Refitted;
        // Two cuts of 24 and 29 characters are chosen after the comma, over a more even split of
        // the same line.
        QTest::newRow("after a comma rather than evenly")
            << u"es"_qs << QStringList { u"Sí, sé que tienes razón, pero no podemos ir allí ahora"_qs }
            << QStringList { u"Sí, sé que tienes razón,"_qs, u"pero no podemos ir allí ahora"_qs }
            << CueFitOutcome::Refitted;
        QTest::newRow("after a sentence rather than a comma")
            << u"en"_qs << QStringList { u"Come on, we have to go. The train leaves at noon, right?"_qs }
            << QStringList { u"Come on, we have to go."_qs, u"The train leaves at noon, right?"_qs }
            << CueFitOutcome::Refitted;
        // The even cut would fall after "the", as the row below shows. The English list forbids
        // that, so the break moves back to "early", even though that gives 25 and 39 characters.
        QTest::newRow("never after an English article")
            << u"en"_qs
            << QStringList { u"They left the house early in the morning and never came back home"_qs }
            << QStringList { u"They left the house early"_qs, u"in the morning and never came back home"_qs }
            << CueFitOutcome::Refitted;
        // The same sentence under an unknown language is cut at the most even point, 32 and 32
        // characters, after "the".
        QTest::newRow("evenly where the language has no list")
            << u"xx"_qs
            << QStringList { u"They left the house early in the morning and never came back home"_qs }
            << QStringList { u"They left the house early in the"_qs, u"morning and never came back home"_qs }
            << CueFitOutcome::Refitted;
        QTest::newRow("never after a Spanish preposition")
            << u"es"_qs << QStringList { u"Mi hermano pequeño trabaja desde casa todos los días"_qs }
            << QStringList { u"Mi hermano pequeño trabaja"_qs, u"desde casa todos los días"_qs }
            << CueFitOutcome::Refitted;
        // A "?" that stands apart after a blank stays on the line of the word before it, and the
        // cut falls after a sentence-ending "?".
        QTest::newRow("French punctuation stays with its word")
            << u"fr"_qs << QStringList { u"Tu pars ? Mais pourquoi ? Tu ne m'as rien dit ?"_qs }
            << QStringList { u"Tu pars ? Mais pourquoi ?"_qs, u"Tu ne m'as rien dit ?"_qs }
            << CueFitOutcome::Refitted;
        // The words need three lines of at most 42 characters. They are spread over three lines
        // rather than dropped or squeezed, and the outcome marks that the profile's two lines were
        // exceeded.
        QTest::newRow("too long for two lines keeps the fewest, and is marked")
            << u"en"_qs
            << QStringList { u"This is a sentence that goes on and on, far longer than"_qs,
                   u"any reader could take in during the two seconds it stays on screen"_qs }
            << QStringList { u"This is a sentence that goes on and on,"_qs,
                   u"far longer than any reader could take in"_qs,
                   u"during the two seconds it stays on screen"_qs }
            << CueFitOutcome::DoesNotFit;

        // Dialogue dashes and voices keep their own lines.
        QTest::newRow("dialogue lines that fit stay")
            << u"es"_qs << QStringList { u"- ¿Vienes?"_qs, u"- No."_qs }
            << QStringList { u"- ¿Vienes?"_qs, u"- No."_qs } << CueFitOutcome::AlreadyFits;
        // A line without a dash continues the speaker before it, so it is joined to that speaker's
        // line. The second speaker stays on a line of their own.
        QTest::newRow("a speaker's second line joins the first")
            << u"en"_qs << QStringList { u"- I told you"_qs, u"not to go."_qs, u"- I know."_qs }
            << QStringList { u"- I told you not to go."_qs, u"- I know."_qs } << CueFitOutcome::Refitted;
        // Only the long speaker's line is cut, which gives three lines in all against two allowed,
        // so the outcome is DoesNotFit. The short speaker is not joined to anything.
        QTest::newRow("a long speaker is cut within their own lines")
            << u"es"_qs
            << QStringList { u"- ¿Dónde estás?"_qs,
                   u"- En la cocina, preparando la cena para todos nosotros"_qs }
            << QStringList { u"- ¿Dónde estás?"_qs, u"- En la cocina, preparando"_qs,
                   u"la cena para todos nosotros"_qs }
            << CueFitOutcome::DoesNotFit;
        // Lines starting with a WebVTT voice tag are treated like dash lines: they are kept apart
        // even though together they would fit on one line.
        QTest::newRow("WebVTT voices")
            << u"en"_qs << QStringList { u"<v Anna>Are you coming"_qs, u"<v Bob>No."_qs }
            << QStringList { u"<v Anna>Are you coming"_qs, u"<v Bob>No."_qs } << CueFitOutcome::AlreadyFits;

        // Markup is never cut and counts nothing.
        QTest::newRow("italics around the whole cue")
            << u"en"_qs
            << QStringList { u"<i>I never thought that we would see each other here again</i>"_qs }
            << QStringList { u"<i>I never thought that we would"_qs, u"see each other here again</i>"_qs }
            << CueFitOutcome::Refitted;
        // The font tag contains blanks, but it is never cut at them and counts nothing, so the
        // visible lines are "Stop right there or I" (21) and "will call the police now" (24).
        QTest::newRow("a font tag with blanks inside")
            << u"en"_qs
            << QStringList { u"<font color=\"#ffff00\" size=\"12\">Stop right there</font> or I will call the police now"_qs }
            << QStringList { u"<font color=\"#ffff00\" size=\"12\">Stop right there</font> or I"_qs,
                   u"will call the police now"_qs }
            << CueFitOutcome::Refitted;
        // The visible text is exactly 40 characters, within 42, although the raw line with its
        // tags is far longer.
        QTest::newRow("tags fit in what counts")
            << u"en"_qs
            << QStringList { u"<font color=\"#ffff00\">This line is forty characters long, ok.</font>"_qs }
            << QStringList { u"<font color=\"#ffff00\">This line is forty characters long, ok.</font>"_qs }
            << CueFitOutcome::AlreadyFits;

        // Text written without spaces.
        QTest::newRow("Japanese at a comma")
            << u"ja"_qs << QStringList { u"天気がいいので、公園に行きましょう。"_qs }
            << QStringList { u"天気がいいので、"_qs, u"公園に行きましょう。"_qs } << CueFitOutcome::Refitted;
        // The 18 characters exceed the 13 allowed, and there is no comma, so the cut falls between
        // characters at 9 and 9.
        QTest::newRow("Japanese between characters, never before small kana")
            << u"ja"_qs << QStringList { u"ちょっと待ってくださいねお願いします"_qs }
            << QStringList { u"ちょっと待ってくだ"_qs, u"さいねお願いします"_qs } << CueFitOutcome::Refitted;
        // The two lines are 7 full-width characters together, within 16, so they are joined
        // without adding a blank.
        QTest::newRow("Chinese joined when it fits")
            << u"zh"_qs << QStringList { u"我很好。"_qs, u"你呢？"_qs }
            << QStringList { u"我很好。你呢？"_qs } << CueFitOutcome::Refitted;
        QTest::newRow("Chinese at a comma")
            << u"zh"_qs << QStringList { u"我今天工作很忙，明天可以和你去看电影。"_qs }
            << QStringList { u"我今天工作很忙，"_qs, u"明天可以和你去看电影。"_qs }
            << CueFitOutcome::Refitted;
        // Korean is cut at its blanks, as Latin text is: 25 characters against 16 allowed.
        QTest::newRow("Korean at blanks")
            << u"ko"_qs << QStringList { u"오늘은 날씨가 정말 좋아서 공원에 가고 싶어요"_qs }
            << QStringList { u"오늘은 날씨가 정말"_qs, u"좋아서 공원에 가고 싶어요"_qs }
            << CueFitOutcome::Refitted;
    }

    void fit()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, fitted);
        QFETCH(CueFitOutcome, outcome);
        // The language passed alongside the profile selects the word list and the script rules,
        // and the profile supplies the limits.
        const LineBreaker breaker(defaultReadingProfile(language), language);
        const CueFit fit = breaker.fit(lines);
        QCOMPARE(fit.lines, fitted);
        QCOMPARE(fit.outcome, outcome);
    }

    // These rows use script text, where "\N" is a line break and "{...}" is an override block. A
    // block counts nothing and is never cut, so the English limit of 42 applies to the rest.
    void fitScriptText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fitted");
        QTest::addColumn<CueFitOutcome>("outcome");

        // The new break is written as "\N" inside the same string, and the leading "{\an8}" block
        // stays at the start.
        QTest::newRow("breaks with \\N")
            << u"{\\an8}I never thought that we would see each other here again"_qs
            << u"{\\an8}I never thought that we would\\Nsee each other here again"_qs
            << CueFitOutcome::Refitted;
        QTest::newRow("a block with blanks is never cut")
            << u"Stop right there {\\fad(100, 200)\\blur3} or I will call the police now"_qs
            << u"Stop right there {\\fad(100, 200)\\blur3} or I\\Nwill call the police now"_qs
            << CueFitOutcome::Refitted;
        // A block ends at the first "}", as a player reads it: the second
        // "{" is inside the first block, so is the \\N.
        QTest::newRow("a block holding a brace")
            << u"{\\an8 Stop {\\N} I will call the police right now, and they will come"_qs
            << u"{\\an8 Stop {\\N} I will call the police right now,\\Nand they will come"_qs
            << CueFitOutcome::Refitted;
        QTest::newRow("lines that fit are kept with their own break")
            << u"This first line is short enough\\nand so is the second line"_qs
            << u"This first line is short enough\\nand so is the second line"_qs
            << CueFitOutcome::AlreadyFits;
        // Because "\h" binds "Mr." to "Anderson", the break falls after the comma, and "Anderson"
        // is not left to start a line alone.
        QTest::newRow("a hard space holds its words together")
            << u"We have to find out, Mr.\\hAnderson, if you were there"_qs
            << u"We have to find out,\\NMr.\\hAnderson, if you were there"_qs << CueFitOutcome::Refitted;
        // The dash lines stay apart, and the last line, which has no dash, joins "- Hi" with a
        // blank.
        QTest::newRow("joined when they fit on one")
            << u"- Hello\\N- Hi\\NHow are you?"_qs << u"- Hello\\N- Hi How are you?"_qs
            << CueFitOutcome::Refitted;
        // The text between "{\p1}" and "{\p0}" is drawing commands, not words, so it is left
        // untouched even though it runs past 42 characters.
        QTest::newRow("a drawing stays")
            << u"{\\p1}m 0 0 l 100 0 100 100 0 100 l 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0{\\p0}"_qs
            << u"{\\p1}m 0 0 l 100 0 100 100 0 100 l 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0{\\p0}"_qs
            << CueFitOutcome::AlreadyFits;
    }

    void fitScriptText()
    {
        QFETCH(QString, text);
        QFETCH(QString, fitted);
        QFETCH(CueFitOutcome, outcome);
        const LineBreaker breaker(defaultReadingProfile(u"en"_qs), u"en"_qs);
        const LineBreaker::ScriptFit fit = breaker.fitScriptText(text);
        QCOMPARE(fit.text, fitted);
        QCOMPARE(fit.outcome, outcome);
    }

    // Fields of a default profile can be overridden, and the breaker uses the overridden values.
    void profileFromOptions()
    {
        // A narrower profile than the language's own is what counts.
        ReadingProfile narrow = defaultReadingProfile(u"en"_qs);
        // With 20 characters and three lines, the 55-character sentence becomes lines of 20, 17
        // and 16.
        narrow.lineLength = 20;
        narrow.lines = 3;
        const CueFit fit = LineBreaker(narrow, u"en"_qs)
                               .fit({ u"I never thought that we would see each other here again"_qs });
        QCOMPARE(fit.lines,
            QStringList({ u"I never thought that"_qs, u"we would see each"_qs, u"other here again"_qs }));
        QCOMPARE(fit.outcome, CueFitOutcome::Refitted);
    }

    // Whatever the cue, a fit changes only blanks: the same words in the
    // same order, no line left empty, no line started with punctuation that
    // closes. A cue it re-broke fits as it is then.
    void wordsStay()
    {
        // The pool mixes words from the no-break lists, closing and opening punctuation, markup,
        // override blocks, unspaced CJK, a combining accent, a character outside the BMP and a
        // hard space. This lets random cues meet every rule the table tests cover.
        const QStringList words { u"the"_qs, u"a"_qs, u"house"_qs, u"casa"_qs, u"para"_qs, u"de"_qs,
            u"extraordinarily"_qs, u"well,"_qs, u"yes."_qs, u"?"_qs, u"»"_qs, u"«"_qs, u"¿Qué"_qs, u"..."_qs,
            u"<i>italic"_qs, u"words</i>"_qs, u"<font color=\"red\">"_qs, u"</font>"_qs, u"{\\an8}"_qs,
            u"{\\fad(1, 2)}"_qs, u"今日は"_qs, u"天気が、"_qs, u"いいですね。"_qs, u"ちょっと"_qs,
            u"「はい」"_qs, u"我很好，"_qs, u"오늘은"_qs, u"e\u0301"_qs, u"😀"_qs, u"x\\hy"_qs };
        auto *random = QRandomGenerator::global();
        // The seed is drawn once and printed in each failure message, so a failing round can be
        // replayed by seeding the generator with that value.
        const quint32 seed = random->generate();
        QRandomGenerator generator(seed);
        for (int round = 0; round < 3000; ++round) {
            const QString language
                = QStringList { u"en"_qs, u"es"_qs, u"fr"_qs, u"ja"_qs, u"zh"_qs }.at(generator.bounded(5));
            ReadingProfile profile = defaultReadingProfile(language);
            // In one round in three the limit drops to 1–30, often narrower than a single word,
            // which forces cuts and overflows.
            if (generator.bounded(3) == 0)
                profile.lineLength = 1 + generator.bounded(30);
            QStringList lines;
            const int lineCount = 1 + generator.bounded(4);
            for (int l = 0; l < lineCount; ++l) {
                // One line in five starts a dialogue turn with "- ".
                QString line = generator.bounded(5) == 0 ? u"- "_qs : QString();
                const int wordCount = 1 + generator.bounded(12);
                for (int w = 0; w < wordCount; ++w) {
                    line += words.at(generator.bounded(int(words.size())));
                    // Three words in four are followed by a blank. The rest run into the next
                    // word, producing tokens such as "the<i>italic" that have no blank to cut at.
                    if (generator.bounded(4) != 0)
                        line += u' ';
                }
                lines.append(line);
            }
            const LineBreaker breaker(profile, language);
            const CueFit fit = breaker.fit(lines);
            const QString context = QStringLiteral("seed %1, round %2: %3 -> %4")
                                        .arg(seed)
                                        .arg(round)
                                        .arg(lines.join(u" | "), fit.lines.join(u" | "));
            // Only blanks may move: the non-blank characters of the result, in order, must equal
            // those of the input.
            QVERIFY2(withoutBlanks(fit.lines.join(QString())) == withoutBlanks(lines.join(QString())),
                qPrintable(context));
            QVERIFY2(std::none_of(fit.lines.cbegin(), fit.lines.cend(),
                         [](const QString &line) { return line.trimmed().isEmpty(); }),
                qPrintable(context));
            if (fit.outcome != CueFitOutcome::AlreadyFits) {
                // Punctuation that closes a phrase never starts a line: a
                // full-width mark never, a Latin one where it stands alone.
                for (const QString &line : fit.lines) {
                    // first is the line's leading blank-separated token, after trimming.
                    const QString first = line.trimmed().section(u' ', 0, 0);
                    // If an input line already started with that token, the breaker did not create
                    // the bad start, so it is not blamed.
                    const bool asGiven = std::any_of(lines.cbegin(), lines.cend(),
                        [&](const QString &given) { return given.trimmed().startsWith(first); });
                    // Full-width closing marks are checked by the token's first character. The
                    // Latin ones count only when they are the whole token, as in "?" standing
                    // alone.
                    const bool closing
                        = QStringList({ u"、"_qs, u"。"_qs, u"，"_qs, u"」"_qs }).contains(first.left(1))
                        || QStringList({ u"?"_qs, u"»"_qs, u"..."_qs }).contains(first);
                    QVERIFY2(asGiven || !closing, qPrintable(context));
                }
            }
            // A cut at a blank between two characters of text written
            // without spaces loses that blank when the lines are joined
            // again: only a cue whose joined text stays the same must fit
            // as it is.
            if (fit.outcome == CueFitOutcome::Refitted && joinCueLines(fit.lines) == joinCueLines(lines)) {
                // Fitting the result again must change nothing, so the refit is stable.
                const CueFit again = breaker.fit(fit.lines);
                QVERIFY2(again.outcome == CueFitOutcome::AlreadyFits && again.lines == fit.lines,
                    qPrintable(context));
            }
        }
    }
};

LUMACUE_TEST_MAIN(TestLineBreaker)
#include "tst_linebreaker.moc"
