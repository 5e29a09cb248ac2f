// The reader of a chat model's answer: which answers give translations, and
// what is said about those that cannot be used.
#include "engines/llm/llmanswer.h"
#include "support/testsupport.h"

namespace {

const QStringList ThreeIds = { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") };

} // namespace

// Data-driven tests of readLlmAnswer. Accepted rows give the content, the asked ids and the text
// expected for each id. Refused rows give the content and the whole error text, and all of them
// are read against ThreeIds.
class TestLlmAnswer : public QObject
{
    Q_OBJECT

private slots:
    // Each row must read back exactly one translation per asked id. The rows show that member
    // order does not matter, that a code fence or prose around a single object is skipped, and
    // that an answer wrapped like the request is unwrapped.
    void acceptedAnswers_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("expected"); // in the order of ids

        const QStringList ids { QStringLiteral("12"), QStringLiteral("13") };
        const QStringList both { QStringLiteral("¿Adónde vas,"), QStringLiteral("amigo mío?") };
        QTest::newRow("plain object")
            << QStringLiteral("{\"12\": \"¿Adónde vas,\", \"13\": \"amigo mío?\"}") << ids << both;
        QTest::newRow("any member order")
            << QStringLiteral("{\"13\": \"amigo mío?\", \"12\": \"¿Adónde vas,\"}") << ids << both;
        QTest::newRow("json fence")
            << QStringLiteral("```json\n{\"12\": \"¿Adónde vas,\", \"13\": \"amigo mío?\"}\n```") << ids << both;
        QTest::newRow("bare fence")
            << QStringLiteral("```\n{\"12\": \"¿Adónde vas,\", \"13\": \"amigo mío?\"}\n```\n") << ids << both;
        QTest::newRow("sentences around")
            << QStringLiteral("Here is the translation:\n{\"12\": \"¿Adónde vas,\", \"13\": \"amigo mío?\"}\n"
                              "I kept the tone casual.")
            << ids << both;
        // The C++ literal carries two levels of escaping. The JSON text holds {\\an8} and \"}\",
        // so the decoded first value is {\an8}Él dijo "}". The brace inside that string must not
        // be taken as the end of the object.
        QTest::newRow("braces and quotes inside strings")
            << QStringLiteral("{\"1\": \"{\\\\an8}Él dijo \\\"}\\\"\", \"2\": \"a { b\", \"3\": \"<i>ya</i>\"}") << ThreeIds
            << QStringList { QStringLiteral("{\\an8}Él dijo \"}\""), QStringLiteral("a { b"),
                   QStringLiteral("<i>ya</i>") };
        QTest::newRow("escaped key")
            << QStringLiteral("{\"\\u0031\": \"uno\"}") << QStringList { QStringLiteral("1") }
            << QStringList { QStringLiteral("uno") };
        // Each of \n, \r\n and \r becomes a single blank: "c\r\nd" reads as "c d", not "c  d".
        QTest::newRow("line breaks become blanks")
            << QStringLiteral("{\"1\": \"a\\nb\", \"2\": \"c\\r\\nd\", \"3\": \"e\\rf\"}") << ThreeIds
            << QStringList { QStringLiteral("a b"), QStringLiteral("c d"), QStringLiteral("e f") };
        // An empty string is still a text, so id 1 is accepted with an empty translation and not
        // refused as missing.
        QTest::newRow("empty translation is a text")
            << QStringLiteral("{\"1\": \"\"}") << QStringList { QStringLiteral("1") }
            << QStringList { QString() };
        // The content mirrors the request's {"lines": {...}} wrapper, and the inner object is read
        // as the translations.
        QTest::newRow("the request's shape mirrored")
            << QStringLiteral("{\"lines\": {\"12\": \"¿Adónde vas,\", \"13\": \"amigo mío?\"}}") << ids << both;
    }
    void acceptedAnswers()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, expected);

        // The error is printed when ok() is false, so a failing row shows the reader's own reason.
        const Result<LlmTranslations> read = readLlmAnswer(content, ids);
        QVERIFY2(read.ok(), qPrintable(read.error()));
        // The size check makes sure nothing beyond the asked ids came back. Values are then
        // compared in the order of ids, which is the order of expected.
        QCOMPARE(read->size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i)
            QCOMPARE(read->value(ids[i]), expected[i]);
    }

    // Errors are compared as whole strings, so a change of wording in the reader's messages has to
    // be made here as well.
    void refusedAnswers_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("reason");

        // One message covers every content that does not hold exactly one complete JSON object:
        // empty, prose, an array, an object left open or containing invalid JSON.
        const QString notObject = QStringLiteral("The answer is not one JSON object.");
        QTest::newRow("empty") << QString() << notObject;
        QTest::newRow("prose only") << QStringLiteral("Sorry, I cannot translate that.") << notObject;
        QTest::newRow("array") << QStringLiteral("[\"uno\", \"dos\", \"tres\"]") << notObject;
        QTest::newRow("never closed") << QStringLiteral("{\"1\": \"uno\", \"2\": \"dos\"") << notObject;
        // The string is never closed, so the brace after "uno" is part of it and the object has no
        // end.
        QTest::newRow("string never closed") << QStringLiteral("{\"1\": \"uno}") << notObject;
        QTest::newRow("not JSON inside the braces")
            << QStringLiteral("{1: 'uno', 2: 'dos', 3: 'tres'}") << notObject;
        // A bracket where the object should close is refused, even though a brace follows later.
        QTest::newRow("bracket closes the brace") << QStringLiteral("{\"1\": \"uno\"] }") << notObject;
        // Braces in the prose before the object make the whole answer unusable; the reader does
        // not skip past them to the real object.
        QTest::newRow("braces in the prose before")
            << QStringLiteral("Ids {1,2,3}: {\"1\": \"uno\", \"2\": \"dos\", \"3\": \"tres\"}") << notObject;
        // A second object after a complete and correct one refuses the answer rather than keeping
        // the first.
        QTest::newRow("a second object after")
            << QStringLiteral("{\"1\": \"uno\", \"2\": \"dos\", \"3\": \"tres\"} or {\"1\": \"un\"}") << notObject;
        QTest::newRow("two fences")
            << QStringLiteral("```json\n{\"1\": \"uno\", \"2\": \"dos\", \"3\": \"tres\"}\n```\n"
                              "```json\n{\"1\": \"uno\", \"2\": \"dos\", \"3\": \"tres\"}\n```")
            << notObject;

        // From here on, the content is a single readable object, and the reason names the first id
        // that breaks the one-to-one match with ThreeIds.
        QTest::newRow("dropped line")
            << QStringLiteral("{\"1\": \"uno\", \"3\": \"tres\"}")
            << QStringLiteral("The answer has no translation for id 2.");
        // A merge shows up as the id that is missing, here 2.
        QTest::newRow("two lines merged")
            << QStringLiteral("{\"1\": \"uno dos\", \"3\": \"tres\"}")
            << QStringLiteral("The answer has no translation for id 2.");
        QTest::newRow("added id")
            << QStringLiteral("{\"1\": \"uno\", \"2\": \"dos\", \"3\": \"tres\", \"4\": \"cuatro\"}")
            << QStringLiteral("The answer has an id 4 that was not asked for.");
        // Ids are compared as exact strings, so "2a" is an unasked id and not a form of 2.
        QTest::newRow("split into ids of its own")
            << QStringLiteral("{\"1\": \"uno\", \"2\": \"dos\", \"2a\": \"y más\", \"3\": \"tres\"}")
            << QStringLiteral("The answer has an id 2a that was not asked for.");
        QTest::newRow("id given twice")
            << QStringLiteral("{\"1\": \"uno\", \"2\": \"dos\", \"2\": \"otra vez\", \"3\": \"tres\"}")
            << QStringLiteral("The answer gives id 2 twice.");
        QTest::newRow("id given twice with another spelling")
            << QStringLiteral("{\"1\": \"uno\", \"2\": \"dos\", \"\\u0032\": \"otra vez\", \"3\": \"tres\"}")
            << QStringLiteral("The answer gives id 2 twice.");
        QTest::newRow("number value")
            << QStringLiteral("{\"1\": \"uno\", \"2\": 2, \"3\": \"tres\"}")
            << QStringLiteral("The translation of id 2 is not a text.");
        QTest::newRow("null value")
            << QStringLiteral("{\"1\": \"uno\", \"2\": null, \"3\": \"tres\"}")
            << QStringLiteral("The translation of id 2 is not a text.");
        QTest::newRow("list of pieces")
            << QStringLiteral("{\"1\": \"uno\", \"2\": [\"d\", \"os\"], \"3\": \"tres\"}")
            << QStringLiteral("The translation of id 2 is not a text.");
        // A top-level member that was not asked for is reported by its key, even when its value
        // holds every translation.
        QTest::newRow("ids as a list")
            << QStringLiteral("{\"translations\": [\"uno\", \"dos\", \"tres\"]}")
            << QStringLiteral("The answer has an id translations that was not asked for.");
        // The {"lines": ...} wrapper is unwrapped only when it is the sole member. With "note"
        // beside it, "lines" itself counts as an unasked id.
        QTest::newRow("request shape with a member beside it")
            << QStringLiteral("{\"lines\": {\"1\": \"uno\", \"2\": \"dos\", \"3\": \"tres\"}, \"note\": \"ok\"}")
            << QStringLiteral("The answer has an id lines that was not asked for.");
        QTest::newRow("request shape dropping a line")
            << QStringLiteral("{\"lines\": {\"1\": \"uno\", \"3\": \"tres\"}}")
            << QStringLiteral("The answer has no translation for id 2.");
        // An id of 100 characters appears in the message as its first 40 characters followed by
        // "...".
        QTest::newRow("long id shown cut")
            << (QStringLiteral("{\"1\": \"uno\", \"2\": \"dos\", \"3\": \"tres\", \"") + QString(100, u'x')
                   + QStringLiteral("\": \"?\"}"))
            << (QStringLiteral("The answer has an id ") + QString(40, u'x')
                   + QStringLiteral("... that was not asked for."));
    }
    void refusedAnswers()
    {
        QFETCH(QString, content);
        QFETCH(QString, reason);

        const Result<LlmTranslations> read = readLlmAnswer(content, ThreeIds);
        QVERIFY(!read.ok());
        QCOMPARE(read.error(), reason);
    }
};

LUMACUE_TEST_MAIN(TestLlmAnswer)
#include "tst_llmanswer.moc"
