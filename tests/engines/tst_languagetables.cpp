// The engines' language tables and the code inside an entry.
#include "engines/engineregistry.h"
#include "engines/languagetables.h"
#include "support/testsupport.h"

#include <QSet>

class TestLanguageTables : public QObject
{
    Q_OBJECT

private slots:
    // The rows show languageCode taking the text between the first '[' and the first ']' after it,
    // untrimmed. With no such pair, or an empty one, the result is an empty string.
    void codeOfEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << QStringLiteral("English [en]") << QStringLiteral("en");
        // The stray '(' does not disturb the search, so "Uzbek (Latin [uz]" still yields uz.
        QTest::newRow("unclosed parenthesis") << QStringLiteral("Uzbek (Latin [uz]") << QStringLiteral("uz");
        QTest::newRow("script") << QStringLiteral("Mongolian (Cyrillic) [mn-Cyrl]")
                                << QStringLiteral("mn-Cyrl");
        QTest::newRow("traditional") << QStringLiteral("Chinese Traditional [zh-Hant]")
                                     << QStringLiteral("zh-Hant");
        // With two pairs the first wins: x, not y.
        QTest::newRow("two pairs") << QStringLiteral("A [x] B [y]") << QStringLiteral("x");
        // A ']' that comes before any '[' is skipped, and the pair after it gives y.
        QTest::newRow("closing first") << QStringLiteral("A ] B [y]") << QStringLiteral("y");
        QTest::newRow("no closing") << QStringLiteral("A [x") << QString();
        QTest::newRow("no opening") << QStringLiteral("English") << QString();
        QTest::newRow("empty pair") << QStringLiteral("A []") << QString();
        // Spaces inside the brackets are kept: the code is " x ".
        QTest::newRow("untrimmed") << QStringLiteral("A [ x ]") << QStringLiteral(" x ");
    }

    void codeOfEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, code);
        QCOMPARE(languageCode(entry), code);
    }

    void tablesHaveTheirSizeDefaultsAndUniqueCodes_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Each row reads: table size, then the index of the default source language, then that of
        // the default target. For example, Argos has 95 entries, with English at 17 and Japanese
        // at 37.
        QTest::newRow("argos") << QStringLiteral("argos") << 95 << 17 << 37;
        QTest::newRow("azure") << QStringLiteral("azure") << 111 << 23 << 48;
    }

    void tablesHaveTheirSizeDefaultsAndUniqueCodes()
    {
        QFETCH(QString, engine);
        QFETCH(int, size);
        QFETCH(int, from);
        QFETCH(int, to);
        const EngineLanguageChoice &languages = engineById(engine)->languages;
        QCOMPARE(languages.kind, EngineLanguageChoice::Kind::FixedTable);
        const QStringList &entries = *languages.entries;
        QCOMPARE(entries.size(), size);
        QCOMPARE(indexOfLanguageCode(entries, languages.defaultFromCode), from);
        QCOMPARE(indexOfLanguageCode(entries, languages.defaultToCode), to);
        QCOMPARE(entries.at(from), QStringLiteral("English [en]"));
        QCOMPARE(entries.at(to), QStringLiteral("Japanese [ja]"));
        QSet<QString> codes;
        for (const QString &entry : entries) {
            // Exactly one '[' and one ']' per entry, so the first-pair rule can only find the one
            // code, which must be non-empty and unique in the table.
            QCOMPARE(entry.count(QLatin1Char('[')), 1);
            QCOMPARE(entry.count(QLatin1Char(']')), 1);
            const QString code = languageCode(entry);
            QVERIFY2(!code.isEmpty(), qPrintable(entry));
            QVERIFY2(!codes.contains(code), qPrintable(entry));
            codes.insert(code);
        }
        // The entry with the unclosed parenthesis is kept as it is, and codeOfEntry shows that its
        // code still parses.
        QVERIFY(entries.contains(QStringLiteral("Uzbek (Latin [uz]")));
        QCOMPARE(indexOfLanguageCode(entries, u"ja"), to);
        // A code found in no entry gives -1.
        QCOMPARE(indexOfLanguageCode(entries, u"xx"), -1);
    }
};

LUMACUE_TEST_MAIN(TestLanguageTables)
#include "tst_languagetables.moc"
