// Tags put back into an engine's answer: whatever the engine made of them, no
// word of the translation ends up between brackets a player hides.
#include "subtitles/tags.h"
#include "support/testsupport.h"

namespace {

// The pairs <...> and {...} of text (tags of the source aside) that enclose
// at least one letter or digit: what a player would hide of the words.
QStringList hidingPairs(const QString &text)
{
    const QString plain = withoutTags(text);
    QStringList pairs;
    for (const auto &[open, close] : { std::pair(u'<', u'>'), std::pair(u'{', u'}') }) {
        qsizetype from = 0;
        while ((from = plain.indexOf(QChar(open), from)) >= 0) {
            const qsizetype to = plain.indexOf(QChar(close), from + 1);
            if (to < 0)
                break;
            const QString pair = plain.sliced(from, to - from + 1);
            if (std::any_of(pair.cbegin(), pair.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
                pairs.append(pair);
            from = to + 1;
        }
    }
    return pairs;
}

} // namespace

class TestTags : public QObject
{
    Q_OBJECT

private slots:
    // Answers as engines broke them. Each is also a seed for fuzzing the repair.
    void brokenAnswers_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("repaired");

        // What Apertium's text format made of a font tag inside a line.
        QTest::newRow("font tag translated as words")
            << u"He said <font color=\"red\">stop</font> now."_qs
            << u" Dijo <color de fuente=\"fuente\">de\u2039/par\u00f3n roja> ahora."_qs
            << u"<font color=\"red\"> Dijo color de fuente=\"fuente\"de\u2039/par\u00f3n roja> ahora.</font>"_qs;
        QTest::newRow("span translated as words")
            << u"Open <i>the</i> door"_qs << u"Abierto <i>el</i> <abarca clase=\"x\">puerta</gir\u00f3>"_qs
            << u"Abierto <i>el</i> abarca clase=\"x\"puerta/gir\u00f3"_qs;
        QTest::newRow("brackets around a kept tag")
            << u"a <i>b</i>"_qs << u"<x <i>y</i>>"_qs << u"x <i>y</i>"_qs;
        QTest::newRow("braces around words")
            << u"{\\an8}Hello there"_qs << u"{\\an8}{Hola} all\u00ed"_qs << u"{\\an8}Hola all\u00ed"_qs;
        QTest::newRow("brace pair across a kept block")
            << u"{\\i1}a{\\i0} b"_qs << u"{ x {\\i1}y{\\i0} }z"_qs << u" x {\\i1}y{\\i0} z"_qs;
        QTest::newRow("bracket inside a pair")
            << u"a <i>b</i>"_qs << u"<i>x</i> < y < z > w"_qs << u"<i>x</i>  y  z  w"_qs;
        QTest::newRow("both kinds, one inside the other")
            << u"<b>a</b>"_qs << u"<b>x</b> <y {z} w>"_qs << u"<b>x</b> y z w"_qs;
        QTest::newRow("tag lost and words bracketed")
            << u"<i>Hello</i> you"_qs << u"Hola <t\u00fa>"_qs << u"<i>Hola t\u00fa</i>"_qs;
        // Dropping the brackets of one pair must not leave another that hides words.
        QTest::newRow("a brace pair dropped inside a kept bracket pair")
            << u"a <x} y> <i>b</i>"_qs << u"{q <x} y> <i>b</i>"_qs << u"q x y <i>b</i>"_qs;
        QTest::newRow("text brackets around a dropped tag read as a tag")
            << u"x <i <i>>y"_qs << u"<i>z</i> <i <i>>y"_qs << u"<i>z i y"_qs;
        // Pairs the source's text holds itself hide the same there.
        QTest::newRow("the source's own pair stays")
            << u"<v Bob>Say <i>hi</i>"_qs << u"<v Bob>Di <i>hola</i>"_qs << u"<v Bob>Di <i>hola</i>"_qs;
        QTest::newRow("a lone bracket stays")
            << u"I <3 <i>you</i>"_qs << u"Yo <3 <i>t\u00fa</i>"_qs << u"Yo <3 <i>t\u00fa</i>"_qs;
        QTest::newRow("closing before opening hides nothing")
            << u"a <i>b</i>"_qs << u"x > <i>y</i> {"_qs << u"x > <i>y</i> {"_qs;
        // A note for the editor is a block a player hides: it comes back as
        // written, where the engine put it, never as visible words.
        QTest::newRow("a translated comment goes back as written")
            << u"I'm {TLC: he means the car} fine"_qs << u"Estoy {TLC: se refiere al coche} bien"_qs
            << u"Estoy {TLC: he means the car} bien"_qs;
        QTest::newRow("translated comments go back in order")
            << u"{\\i1}A{\\i0} {one} b {two}"_qs << u"{\\i1}X{\\i0} {uno} y {dos}"_qs
            << u"{\\i1}X{\\i0} {one} y {two}"_qs;
        QTest::newRow("a lost comment comes back")
            << u"Hi {note} there"_qs << u"Hola ahí"_qs << u"{note}Hola ahí"_qs;
        QTest::newRow("a brace pair of the engine's own is no comment")
            << u"Hello there"_qs << u"{Hola} ahí"_qs << u"Hola ahí"_qs;
        QTest::newRow("tag broken with words inside is dropped")
            << u"<i>a</i> b"_qs << u"<i>x</i> <font color=\"rojo\">y"_qs << u"<i>x</i> y"_qs;
    }

    void brokenAnswers()
    {
        QFETCH(QString, source);
        QFETCH(QString, answer);
        QFETCH(QString, repaired);
        const QString result = repairTags(answer, source);
        QCOMPARE(result, repaired);
        QStringList want = tagsOf(source);
        QStringList have = tagsOf(result);
        want.sort();
        have.sort();
        QCOMPARE(have, want);
        const QStringList sourcePairs = hidingPairs(source);
        for (const QString &pair : hidingPairs(result))
            QVERIFY2(sourcePairs.contains(pair), qPrintable(pair));
        // Once repaired, an answer stays as it is.
        QCOMPARE(repairTags(result, source), result);
    }
};

LUMACUE_TEST_MAIN(TestTags)
#include "tst_tags.moc"
