// Whole cues joined into one text and split back, and the tags kept aside.
#include "subtitles/cues.h"
#include "subtitles/tags.h"
#include "support/testsupport.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

class TestCues : public QObject
{
    Q_OBJECT

private slots:
    void join_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("joined");

        // Two lines become one with a single space between them.
        QTest::newRow("two lines") << QStringList { u"I don't think that you"_qs,
            u"should go there alone."_qs }
                                   << u"I don't think that you should go there alone."_qs;
        QTest::newRow("three lines") << QStringList { u"One"_qs, u"two"_qs, u"three"_qs }
                                     << u"One two three"_qs;
        QTest::newRow("one line") << QStringList { u"Alone."_qs } << u"Alone."_qs;
        // Blanks on both sides of the join collapse into one space.
        QTest::newRow("blanks at the join are one space")
            << QStringList { u"Left  "_qs, u"  right"_qs } << u"Left right"_qs;
        // No space goes between lines whose sides are both written without spaces, as in Japanese,
        // Chinese and Thai.
        QTest::newRow("Japanese") << QStringList { u"今日は天気が"_qs, u"いいですね。"_qs }
                                  << u"今日は天気がいいですね。"_qs;
        QTest::newRow("Chinese after a full stop")
            << QStringList { u"我很好。"_qs, u"你呢？"_qs } << u"我很好。你呢？"_qs;
        QTest::newRow("Thai") << QStringList { u"ผมไม่คิดว่า"_qs, u"คุณควรไปคนเดียว"_qs }
                              << u"ผมไม่คิดว่าคุณควรไปคนเดียว"_qs;
        // Only where both sides are written without spaces.
        QTest::newRow("Japanese then Latin")
            << QStringList { u"映画"_qs, u"Star Wars"_qs } << u"映画 Star Wars"_qs;
        // A space goes in when either side is Latin, in whichever order.
        QTest::newRow("Latin then Japanese") << QStringList { u"OK"_qs, u"行こう"_qs } << u"OK 行こう"_qs;
        // Tags are skipped when looking at the join, so は and 晴 decide and no space goes in.
        QTest::newRow("tags at the join do not count")
            << QStringList { u"<i>今日は</i>"_qs, u"<i>晴れ</i>"_qs } << u"<i>今日は</i><i>晴れ</i>"_qs;
    }

    void join()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, joined);
        QCOMPARE(joinCueLines(lines), joined);
    }

    void dialogueDash_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("dash");

        QTest::newRow("dash and space") << u"- Where?"_qs << true;
        QTest::newRow("dash alone") << u"-Where?"_qs << true;
        QTest::newRow("en dash") << u"\u2013 Where?"_qs << true;
        // Leading tags and override blocks are passed over before the dash is looked for.
        QTest::newRow("after a tag") << u"<i>- Where?</i>"_qs << true;
        QTest::newRow("after an override block") << u"{\\an8}- Where?"_qs << true;
        QTest::newRow("plain text") << u"Where?"_qs << false;
        // A dash counts only at the start of the text, not between words.
        QTest::newRow("dash inside") << u"Well - where?"_qs << false;
    }

    void dialogueDash()
    {
        QFETCH(QString, line);
        QFETCH(bool, dash);
        QCOMPARE(startsWithDialogueDash(line), dash);
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("two even lines")
            << u"Ich glaube nicht, dass du allein dorthin gehen solltest."_qs << 2
            << QStringList { u"Ich glaube nicht, dass du"_qs, u"allein dorthin gehen solltest."_qs };
        QTest::newRow("three lines") << u"one two three four five six"_qs << 3
                                     << QStringList { u"one two"_qs, u"three four"_qs, u"five six"_qs };
        // One line takes the whole text, whatever its length.
        QTest::newRow("one line keeps everything")
            << u"Just one line"_qs << 1 << QStringList { u"Just one line"_qs };
        // The word is never cut: "a Donaudampfschifffahrt" and "Donaudampfschifffahrt b" are both
        // 23 and 1 long, and on that tie the longer line goes below.
        QTest::newRow("a long word is never cut")
            << u"a Donaudampfschifffahrt b"_qs << 2 << QStringList { u"a"_qs, u"Donaudampfschifffahrt b"_qs };
        QTest::newRow("as many words as lines") << u"Ja nein"_qs << 2 << QStringList { u"Ja"_qs, u"nein"_qs };
        // Missing lines are empty strings at the bottom, so the list always has lineCount entries.
        QTest::newRow("fewer words than lines: the top lines get them")
            << u"Ja"_qs << 3 << QStringList { u"Ja"_qs, QString(), QString() };
        QTest::newRow("empty answer") << QString() << 2 << QStringList { QString(), QString() };
        // \r\n counts as one break; one break for two lines matches, so those lines are kept
        // though uneven.
        QTest::newRow("line breaks matching the count are kept")
            << u"Ich glaube nicht,\r\ndass du allein dorthin gehen solltest."_qs << 2
            << QStringList { u"Ich glaube nicht,"_qs, u"dass du allein dorthin gehen solltest."_qs };
        // Two breaks for two lines do not match, so they become blanks and the text is split
        // afresh.
        QTest::newRow("other line breaks are blanks")
            << u"eins\nzwei\ndrei vier"_qs << 2 << QStringList { u"eins zwei"_qs, u"drei vier"_qs };
        QTest::newRow("a line break in a one-line cue is a blank")
            << u"eins\nzwei"_qs << 1 << QStringList { u"eins zwei"_qs };
        // Without spaces a line may end between any two graphemes: 11 characters go 5 and 6, the
        // lower longer.
        QTest::newRow("Japanese at grapheme boundaries")
            << u"今日は天気がいいですね"_qs << 2 << QStringList { u"今日は天気"_qs, u"がいいですね"_qs };
        QTest::newRow("Thai at grapheme boundaries, marks stay on their letter")
            << u"ผมไม่คิดว่า"_qs << 2 << QStringList { u"ผมไม่"_qs, u"คิดว่า"_qs };
        QTest::newRow("Japanese and Latin mixed")
            << u"映画はStar Warsです"_qs << 2 << QStringList { u"映画はStar"_qs, u"Warsです"_qs };
        // Each tag pair stays with the text it wraps, and no line is a bare tag.
        QTest::newRow("tags in Japanese are never cut nor left alone")
            << u"<i>今日は</i><font color=\"red\">天気だ</font>"_qs << 2
            << QStringList { u"<i>今日は</i>"_qs, u"<font color=\"red\">天気だ</font>"_qs };
        // Tags take no length: measured as "a b cc", the split falls after "b".
        QTest::newRow("tags take no room")
            << u"<font color=\"#ffffff\">a</font> b cc"_qs << 2
            << QStringList { u"<font color=\"#ffffff\">a</font> b"_qs, u"cc"_qs };
        // Each character is a surrogate pair in UTF-16; cuts fall only between pairs, two and two.
        QTest::newRow("characters beyond the basic plane are cut whole")
            << u"𠀋𠀌𠀍𠀎"_qs << 2 << QStringList { u"𠀋𠀌"_qs, u"𠀍𠀎"_qs };
        QTest::newRow("a tag inside Japanese stays with its text")
            << u"今日<i>は</i>晴れ"_qs << 2 << QStringList { u"今日"_qs, u"<i>は</i>晴れ"_qs };
        // aa/bb/cc dd, aa bb/cc/dd and aa/bb cc/dd all cost 4 + 4 + 25; on such a tie the longer
        // line goes lowest.
        QTest::newRow("on a tie the lower lines are the longer")
            << u"aa bb cc dd"_qs << 3 << QStringList { u"aa"_qs, u"bb"_qs, u"cc dd"_qs };
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(int, lineCount);
        QFETCH(QStringList, lines);
        QCOMPARE(splitCueText(text, lineCount), lines);
    }

    void splitIsEvenAndLosesNothing()
    {
        // 76 characters in 16 words.
        const QString text
            = u"The quick brown fox jumps over the lazy dog and runs far away into the woods"_qs;
        for (int lineCount = 1; lineCount <= 5; ++lineCount) {
            const QStringList lines = splitCueText(text, lineCount);
            QCOMPARE(lines.size(), lineCount);
            // Joining with single spaces gives the text back, so no word is lost, cut or
            // reordered.
            QCOMPARE(lines.join(u' '), text);
            const auto longest = std::max_element(lines.cbegin(), lines.cend(),
                [](const QString &a, const QString &b) { return a.size() < b.size(); });
            // Never worse than one word longer than an even share.
            QVERIFY2(longest->size() <= text.size() / lineCount + 6, qPrintable(lines.join(u'|')));
            // With 16 words for at most 5 lines, every line must hold at least one.
            for (const QString &line : lines)
                QVERIFY(!line.isEmpty());
        }
    }

    // The split against every way of cutting the words: the least sum of
    // squared line lengths, whatever the words and the line count.
    void splitIsTheMostEven_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("lineCount");

        // A fixed seed gives the same 40 rows on every run.
        QRandomGenerator random(20240611);
        for (int row = 0; row < 40; ++row) {
            // 2 to 14 words, since the upper end of bounded is excluded.
            const int wordCount = random.bounded(2, 15);
            // From 2 lines up to the word count or 8, whichever is smaller, so every line can get
            // a word.
            const int lineCount = random.bounded(2, std::min(wordCount, 8) + 1);
            QStringList words;
            for (int w = 0; w < wordCount; ++w)
                words.append(QString(random.bounded(1, 13), QChar(u'a' + w % 26)));
            // The row index keeps names apart when two rows have the same counts.
            QTest::addRow("%d words over %d lines, #%d", wordCount, lineCount, row) << words << lineCount;
        }
    }

    void splitIsTheMostEven()
    {
        QFETCH(QStringList, words);
        QFETCH(int, lineCount);

        // The sum of squared line lengths, blanks counted, is least when the lines are most even.
        const auto cost = [](const QStringList &lines) {
            qint64 sum = 0;
            for (const QString &line : lines)
                sum += qint64(line.size()) * line.size();
            return sum;
        };
        // Every cut: ends[l] is where line l ends, in words.
        qint64 least = std::numeric_limits<qint64>::max();
        QList<int> ends(lineCount, 0);
        // The lambda is passed itself as self to recurse, since a lambda cannot name itself.
        const auto search = [&](const auto &self, int line, int from) -> void {
            // At the last line every remaining word goes into it, and the cut is costed.
            if (line == lineCount - 1) {
                QStringList lines;
                int start = 0;
                ends[line] = int(words.size());
                for (const int end : std::as_const(ends)) {
                    lines.append(words.mid(start, end - start).join(u' '));
                    start = end;
                }
                least = std::min(least, cost(lines));
                return;
            }
            // Each line ends at least one word after the previous one and leaves one for every
            // line still to come: with 3 words over 2 lines, the first line ends after word 1 or
            // 2.
            for (int end = from + 1; end <= words.size() - (lineCount - 1 - line); ++end) {
                ends[line] = end;
                self(self, line + 1, end);
            }
        };
        search(search, 0, 0);

        const QStringList lines = splitCueText(words.join(u' '), lineCount);
        QCOMPARE(lines.size(), lineCount);
        QCOMPARE(lines.join(u' '), words.join(u' '));
        for (const QString &line : lines)
            QVERIFY(!line.isEmpty());
        // Only the cost must equal the least found; on a tie the split may choose a different cut
        // of the same cost.
        QCOMPARE(cost(lines), least);
    }

    void takeOuterTags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tail");

        QTest::newRow("plain") << u"Hello"_qs << QString() << u"Hello"_qs << QString();
        QTest::newRow("italic") << u"<i>Hello</i>"_qs << u"<i>"_qs << u"Hello"_qs << u"</i>"_qs;
        QTest::newRow("bold") << u"<b>Hello</b>"_qs << u"<b>"_qs << u"Hello"_qs << u"</b>"_qs;
        QTest::newRow("underline, upper case")
            << u"<U>Hello</U>"_qs << u"<U>"_qs << u"Hello"_qs << u"</U>"_qs;
        QTest::newRow("font") << u"<font color=\"#ffff00\">Hello</font>"_qs << u"<font color=\"#ffff00\">"_qs
                              << u"Hello"_qs << u"</font>"_qs;
        QTest::newRow("override block") << u"{\\an8}Hello"_qs << u"{\\an8}"_qs << u"Hello"_qs << QString();
        QTest::newRow("several in a row, nested")
            << u"{\\an8}<font face=\"Arial\"><i>Hello</i></font>"_qs << u"{\\an8}<font face=\"Arial\"><i>"_qs
            << u"Hello"_qs << u"</i></font>"_qs;
        // A leading dialogue dash goes into head with the blank after it.
        QTest::newRow("dialogue dash") << u"- Hello"_qs << u"- "_qs << u"Hello"_qs << QString();
        QTest::newRow("dash inside italics")
            << u"<i>- Hello!</i>"_qs << u"<i>- "_qs << u"Hello!"_qs << u"</i>"_qs;
        QTest::newRow("en dash before italics")
            << u"\u2013 <i>Hello</i>"_qs << u"\u2013 <i>"_qs << u"Hello"_qs << u"</i>"_qs;
        // Only tags around the whole line go to the frame; a closing tag inside stays in text.
        QTest::newRow("inner tags stay")
            << u"<i>Hello</i> world"_qs << u"<i>"_qs << u"Hello</i> world"_qs << QString();
        // An opening tag without a closing one still goes into head, and tail stays empty.
        QTest::newRow("unbalanced in the source")
            << u"<i>Hello world"_qs << u"<i>"_qs << u"Hello world"_qs << QString();
        // When nothing but tags would remain, nothing is taken.
        QTest::newRow("only tags: sent as it stands")
            << u"<i></i>"_qs << QString() << u"<i></i>"_qs << QString();
        // Angle brackets around plain words are not taken as tags.
        QTest::newRow("not a tag") << u"a < b > c"_qs << QString() << u"a < b > c"_qs << QString();
    }

    void takeOuterTags()
    {
        QFETCH(QString, line);
        QFETCH(QString, head);
        QFETCH(QString, text);
        QFETCH(QString, tail);
        const FramedText framed = ::takeOuterTags(line);
        QCOMPARE(framed.frame.head, head);
        QCOMPARE(framed.text, text);
        QCOMPARE(framed.frame.tail, tail);
        // head, text and tail always rebuild the line, so nothing is dropped.
        QCOMPARE(framed.frame.head + framed.text + framed.frame.tail, line);
    }

    void repairTags_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("repaired");

        QTest::newRow("kept as they were")
            << u"Hello <i>dear</i> friend"_qs << u"Hallo <i>lieber</i> Freund"_qs
            << u"Hallo <i>lieber</i> Freund"_qs;
        QTest::newRow("no tags at all") << u"Hello"_qs << u"Hallo"_qs << u"Hallo"_qs;
        // Tags the answer lost are wrapped around the whole answer.
        QTest::newRow("both dropped") << u"Hello <i>dear</i> friend"_qs << u"Hallo lieber Freund"_qs
                                      << u"<i>Hallo lieber Freund</i>"_qs;
        // A lost closing tag is put at the end.
        QTest::newRow("closing tag dropped: unbalanced answer")
            << u"Hello <i>dear</i> friend"_qs << u"Hallo <i>lieber Freund"_qs
            << u"Hallo <i>lieber Freund</i>"_qs;
        // A lost override block goes to the front.
        QTest::newRow("override block dropped")
            << u"a {\\pos(1,2)}b"_qs << u"x y"_qs << u"{\\pos(1,2)}x y"_qs;
        // Only the missing font is put back, around everything; the <b> the answer kept stays
        // where it is.
        QTest::newRow("font dropped, bold kept")
            << u"<b>a</b> <font color=\"red\">b</font>"_qs << u"<b>x</b> y"_qs
            << u"<font color=\"red\"><b>x</b> y</font>"_qs;
        // The mangled <I > is dropped and <i> put back around the whole answer.
        QTest::newRow("tag broken by the engine")
            << u"a <i>b</i>"_qs << u"x <I >y</i>"_qs << u"<i>x y</i>"_qs;
        QTest::newRow("tag the source lacks is dropped") << u"a b"_qs << u"x <b>y</b>"_qs << u"x y"_qs;
        QTest::newRow("unbalanced in the source stays so") << u"a <i>b"_qs << u"x y"_qs << u"<i>x y"_qs;
    }

    void repairTags()
    {
        QFETCH(QString, source);
        QFETCH(QString, answer);
        QFETCH(QString, repaired);
        // The answer comes first and the source second.
        const QString result = ::repairTags(answer, source);
        QCOMPARE(result, repaired);
        // Wherever they end up, the result holds exactly the source's tags: the sorted lists must
        // be equal.
        QStringList want = tagsOf(source);
        QStringList have = tagsOf(result);
        want.sort();
        have.sort();
        QCOMPARE(have, want);
    }

    void markupEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");

        // Every &, < and > outside a tag is escaped.
        QTest::newRow("plain") << u"Tom & Jerry <3 >_<"_qs << u"Tom &amp; Jerry &lt;3 &gt;_&lt;"_qs;
        QTest::newRow("tags stay") << u"a <i>b</i> & c"_qs << u"a <i>b</i> &amp; c"_qs;
        // The ampersand of an entity is escaped again, so unescaping gives "&amp;" back as
        // written.
        QTest::newRow("an entity in the source survives") << u"&amp;"_qs << u"&amp;amp;"_qs;
        // Override blocks are wrapped in a notranslate span, and an & inside them is escaped too.
        QTest::newRow("override block goes untranslated")
            << u"{\\an8}a<b"_qs << u"<span class=\"notranslate\">{\\an8}</span>a&lt;b"_qs;
        QTest::newRow("override block with a colour")
            << u"a {\\c&H00FFFF&}b"_qs << u"a <span class=\"notranslate\">{\\c&amp;H00FFFF&amp;}</span>b"_qs;
    }

    void markupEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(escapeMarkupText(text), escaped);
        // Escaping and then unescaping gives the text back unchanged.
        QCOMPARE(::unescapeMarkupText(escaped), text);
    }

    void unescapeMarkupText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");

        // Named and numeric entities, decimal and hexadecimal, become their characters.
        QTest::newRow("named") << u"&quot;a&quot; &apos;b&#39;"_qs << u"\"a\" 'b'"_qs;
        QTest::newRow("numeric") << u"&#233;&#x1F600;"_qs << u"é😀"_qs;
        // A span written with single quotes and an upper-case closing tag is still removed.
        QTest::newRow("wrappers written the service's way")
            << u"a <span class='notranslate'>{\\an8}</SPAN> b"_qs << u"a {\\an8} b"_qs;
        // Left as written: a name with no semicolon, an unknown name, and a code point in the
        // surrogate range.
        QTest::newRow("not an entity") << u"&nbsp &foo; &#xD800;"_qs << u"&nbsp &foo; &#xD800;"_qs;
    }

    void unescapeMarkupText()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QCOMPARE(::unescapeMarkupText(answer), text);
    }
};

LUMACUE_TEST_MAIN(TestCues)
#include "tst_cues.moc"
