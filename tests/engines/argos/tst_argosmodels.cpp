// Naming a missing Argos Translate model, and finding it again in a
// failure text.
#include "engines/argos/argosmodels.h"
#include "engines/translationrun.h"
#include "i18n/textlookup.h"
#include "support/testsupport.h"

#include <QCoreApplication>

// Qt Test cases for ArgosModels: naming languages, building the record of a missing model, turning
// it into failure text, and reading the model back out of such text, including text that
// TranslationRun has wrapped in a failure box.
class TestArgosModels : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function; resetting TextLookup undoes the catalogue
    // loaded in theMessageIsTranslated, so the other tests see the English messages their rows
    // expect, whatever order they run in.
    void cleanup() { TextLookup::reset(); }

    // A known code gives its name, and a subtag adds a qualifier in parentheses, as "pt-pt" gives
    // "Portuguese (Portugal)". A code that is not matched comes back unchanged, including "EN"
    // written in another case and the empty string.
    void languageNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("en") << QStringLiteral("English");
        QTest::newRow("with a script") << QStringLiteral("mn-Cyrl") << QStringLiteral("Mongolian (Cyrillic)");
        QTest::newRow("with a region") << QStringLiteral("pt-pt") << QStringLiteral("Portuguese (Portugal)");
        QTest::newRow("other case") << QStringLiteral("EN") << QStringLiteral("EN");
        QTest::newRow("unknown") << QStringLiteral("xx") << QStringLiteral("xx");
        QTest::newRow("empty") << QString() << QString();
    }

    void languageNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(ArgosModels::languageName(code), name);
    }

    // Each row gives two codes and what missingModel should make of them. The package name is
    // "translate-" + from + "_" + to, so "en" and "de" give "translate-en_de"; rows whose codes
    // cannot stand in that name expect an empty one. The message is "No " + fromName + " → " +
    // toName + the suffix, and a code without a name is shown raw.
    void missingModels_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("packageName"); // empty: none can be named
        QTest::addColumn<QString>("message");
        const QString in = QStringLiteral(" model is installed in this Python environment");
        QTest::newRow("known codes") << QStringLiteral("en") << QStringLiteral("de")
                                     << QStringLiteral("translate-en_de")
                                     << QStringLiteral("No English → German") + in;
        // A hyphen inside a code is kept, giving "translate-pt-pt_zh".
        QTest::newRow("hyphenated code")
            << QStringLiteral("pt-pt") << QStringLiteral("zh") << QStringLiteral("translate-pt-pt_zh")
            << QStringLiteral("No Portuguese (Portugal) → Chinese") + in;
        // A code with no name still gets a package name; only its message shows "xx" raw.
        QTest::newRow("unknown code")
            << QStringLiteral("xx") << QStringLiteral("en") << QStringLiteral("translate-xx_en")
            << QStringLiteral("No xx → English") + in;
        // "_" separates the two codes in a package name, so a code that holds one gets no package
        // name.
        QTest::newRow("underscore") << QStringLiteral("en_US") << QStringLiteral("de") << QString()
                                    << QStringLiteral("No en_US → German") + in;
        // A code that starts with a hyphen gets no package name, though the message still shows
        // it.
        QTest::newRow("leading hyphen") << QStringLiteral("en") << QStringLiteral("-h") << QString()
                                        << QStringLiteral("No English → -h") + in;
        QTest::newRow("blank") << QStringLiteral("en") << QStringLiteral("d e") << QString()
                               << QStringLiteral("No English → d e") + in;
        // The empty name leaves two spaces after "No".
        QTest::newRow("empty") << QString() << QStringLiteral("de") << QString()
                               << QStringLiteral("No  → German") + in;
        // The target code carries a second line that reads like an install line. No package is
        // named, and because the message joins that line to the suffix, missingModelIn finds no
        // whole marker line in the text either.
        QTest::newRow("line break") << QStringLiteral("en")
                                    << QStringLiteral("de\nargospm install translate-en_fr") << QString()
                                    << QStringLiteral("No English → de\nargospm install translate-en_fr")
                + in;
    }

    // The failure text names the model; the model found in it again is the
    // same, and a text that names none gives nothing.
    void missingModels()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, packageName);
        QFETCH(QString, message);
        // missingModel fills the codes, both names, the package name and the message from the two
        // codes alone.
        const MissingArgosModel model = ArgosModels::missingModel(from, to);
        QCOMPARE(model.fromCode, from);
        QCOMPARE(model.toCode, to);
        QCOMPARE(model.packageName, packageName);
        QCOMPARE(model.message, message);
        // The names are those of languageName, so a code without a name carries the code itself.
        QCOMPARE(model.fromName, ArgosModels::languageName(from));
        QCOMPARE(model.toName, ArgosModels::languageName(to));

        // failureText is the message, followed by an "argospm install" line only when a package is
        // named, as the two branches below check.
        const QString text = ArgosModels::failureText(model);
        QVERIFY(text.startsWith(message));
        const std::optional<MissingArgosModel> found = ArgosModels::missingModelIn(text);
        // With no package, the text is the bare message and gives nothing back. For the "line
        // break" row, this also shows that a marker-like piece inside a longer line is not taken.
        if (packageName.isEmpty()) {
            QCOMPARE(text, message);
            QVERIFY(!found);
            return;
        }
        // The marker line comes last, e.g. "…environment\nargospm install translate-en_de", and
        // reading it back gives the same codes, package and message.
        QCOMPARE(text, message + QStringLiteral("\nargospm install ") + packageName);
        QVERIFY(found);
        QCOMPARE(found->fromCode, from);
        QCOMPARE(found->toCode, to);
        QCOMPARE(found->packageName, packageName);
        QCOMPARE(found->message, message);
    }

    // What the window holds when a run fails: the box text of the run.
    void foundInFailureTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("packageName"); // empty: none found
        // Failure text for English to German, used on its own and inside a failure box below.
        const QString lineText
            = ArgosModels::failureText(ArgosModels::missingModel(QStringLiteral("en"), QStringLiteral("de")));
        const QString heading = QStringLiteral("Response:");
        QTest::newRow("the line's text") << lineText << QStringLiteral("translate-en_de");
        // failureBoxText frames the line text with the source line, its codes and the heading; the
        // marker is still found in that larger text.
        QTest::newRow("the failure box") << TranslationRun::failureBoxText(
            QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("de"), heading, lineText)
                                         << QStringLiteral("translate-en_de");
        // CR LF line ends, including a trailing one, still let the marker line match whole.
        QTest::newRow("CR LF line ends") << QStringLiteral("No model\r\nargospm install translate-fr_es\r\n")
                                         << QStringLiteral("translate-fr_es");
        // A lone CR also counts as a line end.
        QTest::newRow("lone CR line ends")
            << QStringLiteral("x\rargospm install translate-fr_es\r") << QStringLiteral("translate-fr_es");
        // With two marker lines, the later one is taken: translate-en_es.
        QTest::newRow("the last of two")
            << QStringLiteral("argospm install translate-en_fr\nargospm install translate-en_es")
            << QStringLiteral("translate-en_es");
        // A subtitle line that reads like the marker is the box's first line;
        // the engine's answer below it counts.
        QTest::newRow("a line that looks like it") << TranslationRun::failureBoxText(
            QStringLiteral("argospm install translate-en_fr"), QStringLiteral("en"), QStringLiteral("de"),
            heading, lineText) << QStringLiteral("translate-en_de");
        // From here on, the rows expect nothing; this one has no marker line at all.
        QTest::newRow("a Python error")
            << QStringLiteral("ERROR Traceback (most recent call last): ...") << QString();
        // The marker must fill the whole line, so text before or after it, or blanks around it as
        // in the next row, stop the match.
        QTest::newRow("inside a longer line")
            << QStringLiteral("run argospm install translate-en_de now") << QString();
        QTest::newRow("with blanks around")
            << QStringLiteral(" argospm install translate-en_de ") << QString();
        // Only "translate-" packages count.
        QTest::newRow("another package kind") << QStringLiteral("argospm install sbd-en") << QString();
        // A package with one code and no "_" between two codes is not taken.
        QTest::newRow("no pair") << QStringLiteral("argospm install translate-en") << QString();
        // A code starting with "-" is refused here too, as in the "leading hyphen" row of
        // missingModels.
        QTest::newRow("options") << QStringLiteral("argospm install translate--x_de") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void foundInFailureTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, packageName);
        const std::optional<MissingArgosModel> found = ArgosModels::missingModelIn(text);
        // An absent result becomes an empty name, so one comparison covers both kinds of row.
        QCOMPARE(found ? found->packageName : QString(), packageName);
    }

    // The message follows the interface language; the marker does not, so
    // a text made in one language is found in any.
    void theMessageIsTranslated()
    {
        // Built before the catalogue is loaded, so this text is in English.
        const QString english
            = ArgosModels::failureText(ArgosModels::missingModel(QStringLiteral("en"), QStringLiteral("de")));
        // Loads the catalogue for 1031 from the Languages folder beside the test binary; cleanup
        // resets it afterwards.
        QVERIFY(TextLookup::load(QCoreApplication::applicationDirPath() + QStringLiteral("/Languages"), 1031)
                    .ok());
        const MissingArgosModel model = ArgosModels::missingModel(QStringLiteral("en"), QStringLiteral("de"));
        // The message now comes from the loaded catalogue, while the language names inside it stay
        // English.
        QCOMPARE(model.message,
            QStringLiteral("In dieser Python-Umgebung ist kein Modell für English → German installiert"));
        // Reading the English text yields the message in the current language, so missingModelIn
        // rebuilds the message from the codes instead of copying it from the text.
        const std::optional<MissingArgosModel> found = ArgosModels::missingModelIn(english);
        QVERIFY(found);
        QCOMPARE(found->message, model.message);
        QCOMPARE(found->packageName, QStringLiteral("translate-en_de"));
    }
};

LUMACUE_TEST_MAIN(TestArgosModels)
#include "tst_argosmodels.moc"
