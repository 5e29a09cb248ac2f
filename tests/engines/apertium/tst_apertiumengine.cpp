// The Apertium engine, its installed directions and its whole path through a run.
#include "engines/apertium/apertiumdirections.h"
#include "engines/apertium/apertiumengine.h"
#include "engines/apertium/apertiumlanguages.h"
#include "engines/engineregistry.h"
#include "engines/languagetables.h"
#include "engines/translationrun.h"
#include "subtitles/cues.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"
#include "subtitles/subtitlefile.h"
#include "subtitles/tags.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// A stand-in apertium: lists `directions` for -l, and runs `body` (a shell
// script fragment reading standard input) for -u DIRECTION.
QString writeStandIn(
    const QTemporaryDir &dir, const QByteArray &body, const QByteArray &directions = "  eng-spa\n  spa-eng\n")
{
    // The script is named apertium inside the temporary directory, so tests point the engine at it
    // with setProgram.
    const QString path = dir.filePath(QStringLiteral("apertium"));
    // For -l the directions are printed unchanged inside single quotes, so they must hold no
    // single quote; any first argument other than -u exits 9 with the arguments on standard error;
    // otherwise body runs with all arguments in $* and the engine's input on standard input.
    writeBytes(path,
        "#!/bin/sh\n"
        "if [ \"$1\" = \"-l\" ]; then printf '%s' '"
            + directions
            + "'; exit 0; fi\n"
              "[ \"$1\" = \"-u\" ] || { echo \"bad arguments: $*\" >&2; exit 9; }\n"
            + body + "\n");
    // The owner's execute bit is what lets QProcess start the script directly; without it the
    // engine cannot start the program, as programThatCannotStart shows.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// What the real apertium answers for lines, run directly as a user would.
QStringList referenceTranslation(const QStringList &lines)
{
    // All lines go to one apertium process, one per input line, with a single line end after the
    // last.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // C.UTF-8 is forced so the reference run does not depend on the user's locale, which
    // Apertium's programs can abort on.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("apertium"), { QStringLiteral("-u"), QStringLiteral("eng-spa") });
    process.write((lines.join(u'\n') + u'\n').toUtf8());
    // Closing the write channel gives apertium end of input, without which it would not finish.
    process.closeWriteChannel();
    // A run taking over 120 seconds yields an empty list, which fails the size check of the
    // caller.
    if (!process.waitForFinished(120000))
        return {};
    return splitResponseLines(QString::fromUtf8(process.readAllStandardOutput()));
}

// Answers as a run writes them: blanks at both ends off and runs of them
// made one (none of the sources here has a run of blanks).
QStringList tidied(QStringList answers)
{
    // Ends are trimmed, then double blanks are replaced until none remain: four blanks become two
    // on the first pass and one on the second.
    for (QString &answer : answers) {
        answer = answer.trimmed();
        while (answer.contains(QStringLiteral("  ")))
            answer.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return answers;
}

bool realApertiumInstalled()
{
    // Asks the default program, so only a real apertium with eng-spa installed counts.
    return installedApertiumDirections().contains(QStringLiteral("eng-spa"));
}

// What the real apertium answers for each line alone, one run per line (all
// at once), run directly as a user would: with html, in its HTML format.
QStringList aloneTranslations(const QStringList &lines, bool html = false)
{
    // One process per line, so each answer comes from apertium seeing that line and nothing else;
    // C.UTF-8 is forced for the same reason as in referenceTranslation.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    std::vector<std::unique_ptr<QProcess>> processes;
    // Each pipeline keeps a core busy while it loads its dictionaries: more
    // at once only slow each other down.
    constexpr std::size_t AtOnce = 2;
    // waitForFinished returns false for a process that is no longer running, so the state is
    // checked first; otherwise it waits up to 120 seconds.
    const auto ended = [](QProcess &process) {
        return process.state() == QProcess::NotRunning || process.waitForFinished(120000);
    };
    for (const QString &line : lines) {
        // Before the third line starts, the first process must end; before the fourth, the second,
        // and so on, so at most two run at once. A process that does not end empties the whole
        // answer.
        if (processes.size() >= AtOnce && !ended(*processes[processes.size() - AtOnce]))
            return {};
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        QStringList arguments { QStringLiteral("-u"), QStringLiteral("eng-spa") };
        // The HTML form replaces the arguments outright, putting -f html-noent before -u.
        if (html)
            arguments = { QStringLiteral("-f"), QStringLiteral("html-noent"), QStringLiteral("-u"),
                QStringLiteral("eng-spa") };
        process->start(QStringLiteral("apertium"), arguments);
        process->write((line + u'\n').toUtf8());
        process->closeWriteChannel();
        processes.push_back(std::move(process));
    }
    QStringList answers;
    for (const auto &process : processes) {
        if (!ended(*process))
            return {};
        // Only the single final line end is cut; leading blanks and anything else are kept, so
        // callers tidy where they need to.
        QString answer = QString::fromUtf8(process->readAllStandardOutput());
        if (answer.endsWith(u'\n'))
            answer.chop(1);
        answers.append(answer);
    }
    return answers;
}

// Lines through one batch of engine, as it answers them.
QList<LineResult> translatedBatch(ApertiumEngine &engine, const QStringList &lines)
{
    // Results are gathered through lineFinished; the wait ends when there is one per line sent,
    // and after 60 seconds an empty list is returned instead.
    QList<LineResult> finished;
    QObject::connect(
        &engine, &TranslationEngine::lineFinished, &engine, [&](const LineResult &r) { finished.append(r); });
    engine.translateBatch(lines);
    if (!QTest::qWaitFor([&] { return finished.size() == lines.size(); }, 60000))
        return {};
    return finished;
}

// Lines with tags inside and, where fixed, what the engine answers.
QList<std::pair<QString, QString>> linesWithTags()
{
    // Each line comes with a fixed answer where one is known; an empty second half means the
    // answer is compared with apertium's own HTML answer for that line.
    return {
        { u"He said <font color=\"red\">stop</font> now."_qs,
            u" Dijo <font color=\"red\">par\u00f3n</font> ahora."_qs },
        { u"The dog <i>eats</i> the bread."_qs, QString() },
        { u"not <b>seen</b> it <u>here</u>"_qs, QString() },
        { u"Tom & Jerry <i>run</i> < 3 > 2 &amp; x<y"_qs, QString() },
        { u"She said {\\c&H00FFFF&}yellow{\\c} is <i>nice</i>."_qs, QString() },
        { u"The house is big."_qs, QString() },
    };
}

// Sentences cut over cues, as subtitles cut them.
QList<QStringList> splitSentences()
{
    // Each inner list is one sentence cut over consecutive lines, so a batch holding them all puts
    // parts of one sentence on neighbouring lines.
    return {
        { u"I have"_qs, u"not seen it"_qs, u"a red"_qs, u"car is here."_qs },
        { u"The big"_qs, u"dog eats"_qs, u"the red apple."_qs },
        { u"She did not"_qs, u"want to go"_qs, u"to the house."_qs },
        { u"My brother and I"_qs, u"have seen the old"_qs, u"man."_qs },
        { u"Where are"_qs, u"you going?"_qs },
        { u"I have a"_qs, u"very big"_qs, u"house."_qs },
        { u"You must"_qs, u"not eat the"_qs, u"green apples."_qs },
    };
}

// Settings for the eng-spa direction, the pair the real tests need installed.
EngineSettings engSpa()
{
    EngineSettings settings;
    settings.fromCode = QStringLiteral("eng");
    settings.toCode = QStringLiteral("spa");
    return settings;
}

// A run over model with an injected engine, waited for to its end.
struct RunResult
{
    // Whether start accepted the request; when false, nothing was waited for.
    bool started = false;
    // Set by finished; stays false if the run did not end within the wait.
    bool ended = false;
    RunOutcome outcome;
    // The text of each lineFailed signal, in the order they came.
    QStringList failureBoxes;
};

// Both signals are connected before start, so nothing emitted early is missed; onStart may connect
// more to the run before it starts.
RunResult runWith(LineListModel &model, std::unique_ptr<TranslationEngine> engine,
    const EngineSettings &settings = engSpa(), const std::function<void(TranslationRun &)> &onStart = {})
{
    TranslationRun run;
    RunResult result;
    QObject::connect(&run, &TranslationRun::finished, &run, [&](const RunOutcome &o) {
        result.outcome = o;
        result.ended = true;
    });
    QObject::connect(&run, &TranslationRun::lineFailed, &run,
        [&](const QString &box) { result.failureBoxes.append(box); });
    if (onStart)
        onStart(run);
    RunRequest request;
    request.model = &model;
    request.settings = settings;
    // The registered apertium entry gives the run its kind, while the injected engine does the
    // work, so tests can point it at a script.
    result.started = run.start(*engineById(u"apertium"), request, std::move(engine)).started();
    if (result.started)
        result.ended = QTest::qWaitFor([&] { return result.ended; }, 120000);
    return result;
}

QStringList textLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("Line %1 goes here.").arg(i));
    return lines;
}

} // namespace

class TestApertiumEngine : public QObject
{
    Q_OBJECT

private slots:
    // Directions come back sorted and each once, variants after an underscore kept, CR LF line
    // ends accepted, and lines that are not two codes joined by one dash left out.
    void parseDirections_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("directions");
        QTest::newRow("several pairs, sorted")
            << QStringLiteral("  spa-eng\n  eng-spa\n  eng-cat\n  cat-eng\n")
            << QStringList { QStringLiteral("cat-eng"), QStringLiteral("eng-cat"), QStringLiteral("eng-spa"),
                   QStringLiteral("spa-eng") };
        QTest::newRow("variants kept") << QStringLiteral("  spa-eng\n  spa-eng_US\n  spa-cat_valencia_uni\n")
                                       << QStringList { QStringLiteral("spa-cat_valencia_uni"),
                                              QStringLiteral("spa-eng"), QStringLiteral("spa-eng_US") };
        QTest::newRow("two-letter codes, CR LF") << QStringLiteral(
            "  en-es\r\n  es-en\r\n") << QStringList { QStringLiteral("en-es"), QStringLiteral("es-en") };
        // A mode with a second dash, a lone code, a half missing on either side and a warning line
        // are all dropped, leaving only eng-spa.
        QTest::newRow("modes without two halves left out")
            << QStringLiteral("  eng-spa-tagger\n  eng-spa\n  eng\n  -spa\n  eng-\n  Warning: something\n")
            << QStringList { QStringLiteral("eng-spa") };
        QTest::newRow("each once") << QStringLiteral("eng-spa\n  eng-spa\n")
                                   << QStringList { QStringLiteral("eng-spa") };
        QTest::newRow("empty output") << QString() << QStringList();
        QTest::newRow("only blank lines") << QStringLiteral("\n  \n") << QStringList();
    }

    void parseDirections()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, directions);
        QCOMPARE(parseApertiumDirections(output), directions);
    }

    // The entry is "From → To [direction]", a variant after the underscore is shown in parentheses
    // with underscores as blanks, and unknown codes are shown as they stand.
    void directionEntries_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("three-letter codes")
            << QStringLiteral("eng-spa") << QStringLiteral("English \u2192 Spanish [eng-spa]")
            << QStringLiteral("eng") << QStringLiteral("spa");
        QTest::newRow("two-letter codes")
            << QStringLiteral("es-pt") << QStringLiteral("Spanish \u2192 Portuguese [es-pt]")
            << QStringLiteral("es") << QStringLiteral("pt");
        QTest::newRow("variant") << QStringLiteral("spa-eng_US")
                                 << QStringLiteral("Spanish \u2192 English (US) [spa-eng_US]")
                                 << QStringLiteral("spa") << QStringLiteral("eng_US");
        QTest::newRow("long variant")
            << QStringLiteral("spa-cat_valencia_uni")
            << QStringLiteral("Spanish \u2192 Catalan (valencia uni) [spa-cat_valencia_uni]")
            << QStringLiteral("spa") << QStringLiteral("cat_valencia_uni");
        QTest::newRow("unknown codes keep the code")
            << QStringLiteral("xyz-abc") << QStringLiteral("xyz \u2192 abc [xyz-abc]")
            << QStringLiteral("xyz") << QStringLiteral("abc");
    }

    void directionEntries()
    {
        QFETCH(QString, direction);
        QFETCH(QString, entry);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QCOMPARE(apertiumDirectionEntry(direction), entry);
        // The picker's text leads back to the direction, and the direction to the run's codes.
        QCOMPARE(languageCode(entry), direction);
        // The direction splits at its first dash; the variant stays with the target code.
        QCOMPARE(splitDirection(direction), std::pair(from, to));
        QCOMPARE(ApertiumEngine::direction(from, to), direction);
    }

    void splitRejectsWhatIsNotFromTo()
    {
        // Each input that is not exactly two codes joined by one dash gives an empty pair.
        for (const QString &bad : { QString(), QStringLiteral("eng"), QStringLiteral("-spa"),
                 QStringLiteral("eng-"), QStringLiteral("eng-spa-tagger") })
            QCOMPARE(splitDirection(bad), (std::pair<QString, QString>()));
    }

    void installedDirectionsOfAStandIn()
    {
        QTemporaryDir dir;
        // The listed order is not kept: the result is sorted, with spa-eng before spa-eng_US.
        const QString program = writeStandIn(dir, "cat", "  eng-spa\n  spa-eng_US\n  spa-eng\n");
        QCOMPARE(installedApertiumDirections(program),
            (QStringList {
                QStringLiteral("eng-spa"), QStringLiteral("spa-eng"), QStringLiteral("spa-eng_US") }));
        // Missing, failing or hung: nothing is installed as far as the program can tell.
        QCOMPARE(installedApertiumDirections(dir.filePath(QStringLiteral("nothing-here"))), QStringList());
        // A valid line followed by exit status 1 still counts as nothing installed.
        writeBytes(program, "#!/bin/sh\necho '  eng-spa'\nexit 1\n");
        QCOMPARE(installedApertiumDirections(program), QStringList());
        // A program that outlasts the 300 ms limit also gives an empty list rather than blocking.
        writeBytes(program, "#!/bin/sh\nexec sleep 30\n");
        QCOMPARE(installedApertiumDirections(program, std::chrono::milliseconds(300)), QStringList());
    }

    void installedDirectionsOfTheRealApertium()
    {
        if (findApertiumProgram().isEmpty())
            QSKIP("apertium is not installed: apt install apertium apertium-eng-spa");
        const QStringList directions = installedApertiumDirections();
        QVERIFY2(directions.contains(QStringLiteral("eng-spa")), qPrintable(directions.join(u' ')));
        // Nothing missing for the installed directions yields an empty text.
        QVERIFY(apertiumMissingText(ApertiumProgramName, directions).isEmpty());
    }

    void settingsCheck_data()
    {
        QTest::addColumn<QByteArray>("directions"); // of the stand-in; "-" for no program at all
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("problem"); // empty: none
        const QString install = QStringLiteral("apt install apertium apertium-eng-spa");
        QTest::newRow("installed") << QByteArray("  eng-spa\n") << QStringLiteral("eng")
                                   << QStringLiteral("spa") << QString();
        QTest::newRow("program missing")
            << QByteArray("-") << QStringLiteral("eng") << QStringLiteral("spa")
            << QStringLiteral("Apertium is not installed. Install it with: ") + install;
        QTest::newRow("no pair installed")
            << QByteArray("") << QStringLiteral("eng") << QStringLiteral("spa")
            << QStringLiteral("No Apertium language pair is installed. Install one with: ") + install;
        QTest::newRow("direction not installed")
            << QByteArray("  eng-spa\n  spa-eng\n") << QStringLiteral("eng") << QStringLiteral("cat")
            << QStringLiteral(
                   "The Apertium direction \"eng-cat\" is not installed. Installed: eng-spa, spa-eng");
        QTest::newRow("no direction chosen")
            << QByteArray("  eng-spa\n") << QString() << QString()
            << QStringLiteral("The Apertium direction \"-\" is not installed. "
                              "Installed: eng-spa");
    }

    void settingsCheck()
    {
        QFETCH(QByteArray, directions);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        // For "-" the path points at a file that is never written, so the program is missing.
        const QString program = directions == "-" ? dir.filePath(QStringLiteral("apertium"))
                                                  : writeStandIn(dir, "cat", directions);
        auto engine = std::make_unique<ApertiumEngine>();
        engine->setProgram(program);
        EngineSettings settings;
        settings.fromCode = from;
        settings.toCode = to;
        const std::optional<SettingsProblem> found
            = TranslationRun::checkSettings(*engineById(u"apertium"), *engine, settings);
        if (problem.isEmpty()) {
            QVERIFY2(!found, qPrintable(found ? found->message : QString()));
            return;
        }
        QVERIFY(found);
        QCOMPARE(found->message, problem);
        QCOMPARE(found->captionKey, QStringLiteral("Apertium"));
        // The message has to fit on one line.
        QVERIFY(!found->message.contains(u'\n') && !found->message.contains(u'\r'));
        // A run refused by the check changes nothing.
        LineListModel model;
        model.setLines({ QStringLiteral("Hello") });
        // runWith returns at once here: the run did not start, so nothing is waited for and row 0
        // stays empty.
        const RunResult run = runWith(model, std::move(engine), settings);
        QVERIFY(!run.started);
        QCOMPARE(model.to(0), QString());
    }

    // The registered engine, the real apertium: from a loaded file to the
    // saved one, every text line as apertium itself translates it.
    void wholePathWithTheRealApertium()
    {
        if (!realApertiumInstalled())
            QSKIP("apertium with the eng-spa pair is not installed: apt install apertium apertium-eng-spa");
        // Sentences that end on their line, so that the batches' edges cannot
        // change a translation; more of them than the first batch holds.
        const QStringList sentences = {
            QStringLiteral("<i>Where are you going?</i>"),
            QStringLiteral("{\\an8}The dog eats the bread."),
            QStringLiteral("- I am here."),
            QStringLiteral("- We are going home."),
            QStringLiteral("Caf\u00e9 \u00e9 is not a word."),
            QStringLiteral("The house is big."),
            QStringLiteral("She has three cats."),
            QStringLiteral("My brother works in the city."),
            QStringLiteral("Tomorrow we will see the sea."),
            QStringLiteral("The children play in the garden."),
            QStringLiteral("This book is very good."),
            QStringLiteral("I want to eat now."),
        };
        // Twelve sentences make six cues of two lines each; cue n is timed 00:00:0n,000 -->
        // 00:00:0n,900 with CR LF line ends. The single-digit seconds and the i + 1 index hold
        // only for at most nine cues and an even count of sentences.
        QByteArray source;
        for (qsizetype i = 0; i < sentences.size(); i += 2) {
            const int cue = int(i / 2) + 1;
            source += QByteArray::number(cue) + "\r\n00:00:0" + QByteArray::number(cue) + ",000 --> 00:00:0"
                + QByteArray::number(cue) + ",900\r\n" + sentences[i].toUtf8() + "\r\n"
                + sentences[i + 1].toUtf8() + "\r\n\r\n";
        }
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.srt"));
        const QString out = dir.filePath(QStringLiteral("out.srt"));
        writeBytes(in, source);

        // The user's locale is one the machine does not have, which Apertium's
        // programs would abort on.
        const QByteArray oldLcAll = qgetenv("LC_ALL");
        const QByteArray oldLang = qgetenv("LANG");
        qputenv("LC_ALL", "xx_NOWHERE.UTF-8");
        qputenv("LANG", "xx_NOWHERE.UTF-8");
        LineListModel model;
        // legacyCodePageFor(QLocale::system()) gives the code page the reader falls back to.
        const Result<SubtitleReadResult> read = readSubtitleFile(in, legacyCodePageFor(QLocale::system()));
        QVERIFY(read.ok());
        model.setLines(read->lines);
        QStringList loaded;
        // The source column row by row, including cue numbers, timings and blank rows, for the
        // comparison after saving.
        for (int row = 0; row < model.count(); ++row)
            loaded.append(model.from(row));
        TranslationRun run;
        RunOutcome outcome;
        bool ended = false;
        int batches = 0;
        connect(&run, &TranslationRun::finished, &run, [&](const RunOutcome &o) {
            outcome = o;
            ended = true;
        });
        // Each lineStarted on a text row counts as one batch sent; the twelve sentences are more
        // than the first batch holds, so two are expected.
        connect(&run, &TranslationRun::lineStarted, &run, [&](int row, int) {
            if (!isPassThroughLine(model.from(row)))
                ++batches;
        });
        RunRequest request;
        request.model = &model;
        request.settings = engSpa();
        // No engine is injected: the registered engine starts the real apertium.
        QVERIFY(run.start(*engineById(u"apertium"), request).started());
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 120000));
        qputenv("LC_ALL", oldLcAll);
        qputenv("LANG", oldLang);
        QVERIFY2(outcome.kind == RunOutcome::Kind::Completed, qPrintable(outcome.message));
        QCOMPARE(batches, 2);
        // The model is written out and read back, so what is compared is what the saved file
        // holds.
        QVERIFY(writeSubtitleFile(out, model.toTexts()).ok());

        const Result<SubtitleReadResult> savedFile
            = readSubtitleFile(out, legacyCodePageFor(QLocale::system()));
        QVERIFY(savedFile.ok());
        const QStringList saved = savedFile->lines;
        QCOMPARE(saved.size(), loaded.size());
        // The reference is one apertium run over all sentences, tidied as the run tidies the lines
        // it writes.
        const QStringList reference = tidied(referenceTranslation(sentences));
        QCOMPARE(reference.size(), sentences.size());
        qsizetype next = 0;
        for (qsizetype row = 0; row < loaded.size(); ++row) {
            // Pass-through rows (numbers, timings, blanks) must come back unchanged; every other
            // row must be the next sentence and its reference answer.
            if (isPassThroughLine(loaded[row])) {
                QCOMPARE(saved[row], loaded[row]);
                continue;
            }
            QCOMPARE(loaded[row], sentences[next]);
            QCOMPARE(saved[row], reference[next]);
            // The answer must also differ from the source, so a run that copied lines through
            // would fail.
            QVERIFY2(saved[row] != loaded[row], qPrintable(saved[row]));
            ++next;
        }
        QCOMPARE(next, sentences.size());
        // Apertium's text format keeps the tags where they were.
        QVERIFY(
            reference[0].startsWith(QStringLiteral("<i>")) && reference[0].endsWith(QStringLiteral("</i>")));
        QVERIFY(reference[1].startsWith(QStringLiteral("{\\an8}")));
    }

    // Every line of a batch is a unit of its own for Apertium: no word of a
    // neighbouring cue moves into it, none of its own moves out.
    void splitSentencesStayInTheirCues_data()
    {
        QTest::addColumn<int>("sentence");
        const QList<QStringList> sentences = splitSentences();
        // One row per sentence, named by its parts joined with " / ".
        for (qsizetype i = 0; i < sentences.size(); ++i)
            QTest::newRow(qPrintable(sentences[i].join(u" / "))) << int(i);
    }

    void splitSentencesStayInTheirCues()
    {
        if (!realApertiumInstalled())
            QSKIP("apertium with the eng-spa pair is not installed: apt install apertium apertium-eng-spa");
        QFETCH(int, sentence);
        // All sentences in one batch, translated once for all rows.
        static QStringList lines;
        static QList<LineResult> answers;
        static QStringList alone;
        if (lines.isEmpty()) {
            for (const QStringList &halves : splitSentences())
                lines += halves;
            ApertiumEngine engine;
            QVERIFY(engine.setUp(engSpa()).ok());
            answers = translatedBatch(engine, lines);
            alone = aloneTranslations(lines);
        }
        QCOMPARE(answers.size(), lines.size());
        QCOMPARE(alone.size(), lines.size());
        qsizetype first = 0;
        // The sentence's first line in the flat list: for sentence 2 that is 4 + 3 = 7.
        for (int i = 0; i < sentence; ++i)
            first += splitSentences().at(i).size();
        for (qsizetype i = first; i < first + splitSentences().at(sentence).size(); ++i) {
            QCOMPARE(answers[i].status, LineResult::Status::Translated);
            // A line's answer in the shared batch must equal apertium's answer for that line
            // alone, so no word crossed to or from a neighbour.
            QCOMPARE(answers[i].text, alone[i]);
        }
    }

    // With whole cues a cue goes joined as one line: one unit, its neighbours others.
    void wholeCuesStayUnits()
    {
        if (!realApertiumInstalled())
            QSKIP("apertium with the eng-spa pair is not installed: apt install apertium apertium-eng-spa");
        const QList<QStringList> cues = {
            { u"I have a"_qs, u"red"_qs },
            { u"car is"_qs, u"here."_qs },
            { u"The big"_qs },
            { u"dog eats the"_qs, u"red apple."_qs },
            { u"She did not"_qs },
            { u"want to go"_qs },
        };
        QStringList lines;
        QStringList joined;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            // Each cue takes its number row, its timing row, its text rows and a blank row: 2 +
            // size + 1 rows in the model.
            lines += { QString::number(i + 1), u"00:00:01,000 --> 00:00:02,000"_qs };
            lines += cues[i];
            lines += QString();
            // What the run sends for the cue, joined the same way.
            joined.append(joinCueLines(cues[i]));
        }
        LineListModel model;
        model.setLines(lines);
        TranslationRun run;
        RunOutcome outcome;
        bool ended = false;
        connect(&run, &TranslationRun::finished, &run, [&](const RunOutcome &o) {
            outcome = o;
            ended = true;
        });
        RunRequest request;
        request.model = &model;
        request.settings = engSpa();
        request.wholeCues = true;
        QVERIFY(run.start(*engineById(u"apertium"), request).started());
        // The per-cue reference runs while the run goes on, with each joined cue as one apertium
        // input.
        const QStringList alone = aloneTranslations(joined);
        // Split first, tidied after: the run tidies each line it writes.
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 120000));
        QVERIFY2(outcome.kind == RunOutcome::Kind::Completed, qPrintable(outcome.message));
        int row = 0;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            // Skips the number and timing rows; the ++row after the loop skips the blank row.
            row += 2;
            // A cue of one line takes the answer as it stands.
            const QStringList expected = tidied(
                cues[i].size() == 1 ? QStringList { alone[i] } : splitCueText(alone[i], int(cues[i].size())));
            for (const QString &piece : expected)
                QCOMPARE(model.to(row++), piece);
            ++row;
        }
    }

    // The answer cut back into one text per line sent.
    void answerTexts_data()
    {
        // In text the answers are separated by a blank line, in HTML by a <p> line; blanks inside
        // a text are kept.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("text: blank lines between")
            << u" Tengo\n\nNo visto lo\n\nUn rojo\n"_qs << false
            << QStringList { u" Tengo"_qs, u"No visto lo"_qs, u"Un rojo"_qs };
        QTest::newRow("text: CR LF") << u"a\r\n\r\nb\r\n"_qs << false << QStringList { u"a"_qs, u"b"_qs };
        // Two blank lines in a row leave an empty answer between a and c.
        QTest::newRow("text: an empty answer between")
            << u"a\n\n\n\nc\n"_qs << false << QStringList { u"a"_qs, QString(), u"c"_qs };
        QTest::newRow("text: blanks at the ends stay")
            << u"  a \n\n b\n"_qs << false << QStringList { u"  a "_qs, u" b"_qs };
        QTest::newRow("text: no final line end") << u"a\n\nb"_qs << false << QStringList { u"a"_qs, u"b"_qs };
        // A single line end inside an answer is kept in that text, so a lost separator merges two
        // answers into one.
        QTest::newRow("text: a lost separator shows as a line break")
            << u"a\nb\n\nc\n"_qs << false << QStringList { u"a\nb"_qs, u"c"_qs };
        // A lone line end is one empty text; an empty answer is no text at all.
        QTest::newRow("text: one empty line") << u"\n"_qs << false << QStringList { QString() };
        QTest::newRow("nothing") << QString() << false << QStringList();
        QTest::newRow("html: paragraphs between") << u" Dijo <i>no</i>\n<p>\nY &amp; b\n"_qs << true
                                                  << QStringList { u" Dijo <i>no</i>"_qs, u"Y &amp; b"_qs };
        // In HTML only <p> separates, so a blank line stays inside the text.
        QTest::newRow("html: a blank line is no separator")
            << u"a\n\nb\n"_qs << true << QStringList { u"a\n\nb"_qs };
    }

    void answerTexts()
    {
        QFETCH(QString, answer);
        QFETCH(bool, markup);
        QFETCH(QStringList, texts);
        QCOMPARE(ApertiumEngine::answerTexts(answer, markup), texts);
    }

    // Tags kept inside a line go through Apertium's HTML format, which keeps
    // them in place; & and < of the text come back as they were.
    void tagsInsideALine_data()
    {
        QTest::addColumn<int>("index");
        const QList<std::pair<QString, QString>> lines = linesWithTags();
        for (qsizetype i = 0; i < lines.size(); ++i)
            QTest::newRow(qPrintable(lines[i].first)) << int(i);
    }

    void tagsInsideALine()
    {
        if (!realApertiumInstalled())
            QSKIP("apertium with the eng-spa pair is not installed: apt install apertium apertium-eng-spa");
        QFETCH(int, index);
        static QStringList lines;
        static QList<LineResult> answers;
        static QStringList alone;
        if (lines.isEmpty()) {
            for (const auto &row : linesWithTags())
                lines.append(row.first);
            // The HTML reference run gets the lines escaped, as apertium's HTML format would read
            // & and < of the text as markup.
            QStringList escaped;
            for (const QString &line : std::as_const(lines))
                escaped.append(escapeMarkupText(line));
            ApertiumEngine engine;
            // With tags kept and tags inside the lines, this batch goes to apertium as HTML.
            engine.setKeepsTags(true);
            QVERIFY(engine.setUp(engSpa()).ok());
            answers = translatedBatch(engine, lines);
            alone = aloneTranslations(escaped, true);
        }
        QCOMPARE(answers.size(), lines.size());
        QCOMPARE(alone.size(), lines.size());
        const QString &line = lines[index];
        const QString expected = linesWithTags().at(index).second;
        const LineResult &answer = answers[index];
        QCOMPARE(answer.status, LineResult::Status::Translated);
        // The reference is unescaped before comparing, since the engine's answer holds & and < as
        // plain text.
        QCOMPARE(answer.text, expected.isEmpty() ? unescapeMarkupText(alone[index]) : expected);
        // The tags must come back in the same order, and & and < as often as in the line sent.
        QCOMPARE(tagsOf(answer.text), tagsOf(line));
        QCOMPARE(answer.text.count(u'&'), line.count(u'&'));
        QCOMPARE(answer.text.count(u'<'), line.count(u'<'));
    }

    // Only a batch with tags inside a line, and only with tags kept, goes as HTML.
    void htmlOnlyForTagsKeptInsideALine_data()
    {
        QTest::addColumn<bool>("keepsTags");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("texts"); // as the engine answers
        // The expected arguments: plain text "-u eng-spa", HTML "-u -f html-noent eng-spa".
        const QString text = u"-u eng-spa"_qs;
        const QString html = u"-u -f html-noent eng-spa"_qs;
        // Lines without tags go as text even with tags kept, and & and < come back as sent.
        QTest::newRow("plain lines, tags kept") << true << QStringList { u"a & b"_qs, u"c < d"_qs } << text
                                                << QStringList { u"[es] a & b"_qs, u"[es] c < d"_qs };
        QTest::newRow("a tag inside, tags kept")
            << true << QStringList { u"a <i>b</i> & c"_qs, u"d < e"_qs } << html
            << QStringList { u"[es] a <i>b</i> & c"_qs, u"[es] d < e"_qs };
        // Tags inside a line go as text when tags are not kept.
        QTest::newRow("a tag inside, tags not kept")
            << false << QStringList { u"a <i>b</i> & c"_qs, u"d < e"_qs } << text
            << QStringList { u"[es] a <i>b</i> & c"_qs, u"[es] d < e"_qs };
    }

    void htmlOnlyForTagsKeptInsideALine()
    {
        QFETCH(bool, keepsTags);
        QFETCH(QStringList, lines);
        QFETCH(QString, arguments);
        QFETCH(QStringList, texts);
        QTemporaryDir dir;
        const QString called = dir.filePath(QStringLiteral("arguments"));
        // Marks each text, leaving the separators (blank lines or <p>) alone.
        ApertiumEngine engine;
        // The script writes its arguments to a file, then prefixes "[es] " to every non-empty line
        // other than a "<p>" separator line.
        engine.setProgram(
            writeStandIn(dir, "echo \"$*\" > '" + called.toUtf8() + "'; sed '/^<p>$/!s/./[es] &/'"));
        engine.setKeepsTags(keepsTags);
        QVERIFY(engine.setUp(engSpa()).ok());
        const QList<LineResult> answers = translatedBatch(engine, lines);
        QCOMPARE(answers.size(), lines.size());
        // The arguments of the single call, read back from the file.
        QCOMPARE(QString::fromUtf8(readBytes(called)).trimmed(), arguments);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(answers[i].status, LineResult::Status::Translated);
            QCOMPARE(answers[i].text, texts[i]);
            // sentText holds each line as it was given to the batch.
            QCOMPARE(answers[i].sentText, lines[i]);
        }
    }

    // Blank lines and those of control characters up to U+0020 are copied as
    // they stand, as with Azure; other control characters are text, sent as
    // they are, though the controls an answer holds never reach the list.
    void blankAndControlLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("translation");
        // Each row gives the line, whether it reaches apertium, and what the model holds for it
        // afterwards.
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("blanks") << u"   "_qs << false << u"   "_qs;
        const QString controls = u"\t"_qs + QChar(0x01) + QChar(0x1b) + u' ';
        QTest::newRow("tab and C0 controls") << controls << false << controls;
        QTest::newRow("form feed") << u"\f"_qs << false << u"\f"_qs;
        QTest::newRow("NUL") << QString(QChar(0)) << false << QString(QChar(0));
        // Sent, but the control in the answer is removed and the run tidies away the blank that is
        // left, leaving "[es]".
        QTest::newRow("delete") << QString(QChar(0x7f)) << true << u"[es]"_qs;
        QTest::newRow("C1 controls") << (QString(QChar(0x85)) + QChar(0x9f)) << true << u"[es]"_qs;
        // A no-break space counts as text, so it is sent and kept in the answer.
        QTest::newRow("no-break space") << u"\u00a0"_qs << true << u"[es] \u00a0"_qs;
    }

    void blankAndControlLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, sent);
        QFETCH(QString, translation);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("input"));
        auto engine = std::make_unique<ApertiumEngine>();
        // tee copies what the engine sends into a file, while sed prefixes "[es] " to each
        // non-empty line.
        engine->setProgram(writeStandIn(dir, "tee '" + input.toUtf8() + "' | sed '/^$/!s/^/[es] /'"));
        LineListModel model;
        model.setLines({ u"Hello."_qs, line, u"Bye."_qs });
        // A line copied as it stands replaces any translation the row held before.
        model.setTo(1, u"earlier"_qs);
        const RunResult run = runWith(model, std::move(engine));
        QCOMPARE(run.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(model.to(0), u"[es] Hello."_qs);
        QCOMPARE(model.to(1), translation);
        QCOMPARE(model.to(2), u"[es] Bye."_qs);
        const QByteArray expected
            = sent ? "Hello.\n\n" + line.toUtf8() + "\n\nBye.\n" : QByteArray("Hello.\n\nBye.\n");
        QCOMPARE(readBytes(input), expected);
    }

    void linesNeverCarryABreak()
    {
        QTemporaryDir dir;
        auto engine = std::make_unique<ApertiumEngine>();
        engine->setProgram(writeStandIn(dir, "sed '/./s/^/[es] /'"));
        QVERIFY(engine->setUp(engSpa()).ok());
        QList<LineResult> finished;
        connect(engine.get(), &TranslationEngine::lineFinished, this,
            [&](const LineResult &r) { finished.append(r); });
        // A line break (\n, \r\n or \r) or a NUL inside a line each come back as a single blank:
        // "one\ntwo" becomes "[es] one two".
        engine->translateBatch({ QStringLiteral("one\ntwo"), QStringLiteral("three\r\nfour"),
            QStringLiteral("five\rsix"), QStringLiteral("seven") + QChar(u'\0') + QStringLiteral("eight") });
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 4, 30000);
        const QStringList expected = { QStringLiteral("[es] one two"), QStringLiteral("[es] three four"),
            QStringLiteral("[es] five six"), QStringLiteral("[es] seven eight") };
        for (int i = 0; i < 4; ++i) {
            const auto result = finished.at(i);
            QCOMPARE(result.status, LineResult::Status::Translated);
            QCOMPARE(result.text, expected[i]);
        }
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<RunOutcome::Kind>("kind");
        QTest::addColumn<QStringList>("message"); // parts of the box or error text
        // head keeps only the first line: one answer for three lines, and the box shows the
        // response and the direction.
        QTest::newRow("fewer lines") << QByteArray("head -n 1 | sed '/./s/^/[es] /'") << 30000
                                     << RunOutcome::Kind::Failed
                                     << QStringList { QStringLiteral("Apertium Response:"),
                                            QStringLiteral("Apertium answered 1 lines for 3 lines sent."),
                                            QStringLiteral("[es] Line 0 goes here."),
                                            QStringLiteral("eng-spa") };
        // The last sed command adds a line end to every output line, so the answer no longer
        // matches the three lines sent and the batch fails.
        QTest::newRow("more lines") << QByteArray("sed '/./s/^/[es] /; s/$/\\n/'") << 30000
                                    << RunOutcome::Kind::Failed
                                    << QStringList { QStringLiteral(
                                           "Apertium answered 6 lines for 3 lines sent.") };
        // Input is drained, a message goes to standard error and nothing to output, with status 0:
        // a failure whose box holds the message.
        QTest::newRow("nothing, after a message")
            << QByteArray("cat >/dev/null; echo 'terminate called' >&2") << 30000 << RunOutcome::Kind::Failed
            << QStringList { QStringLiteral("answered 0 lines for 3"), QStringLiteral("terminate called") };
        // A non-zero exit status is an error of the whole run, with the code and standard error in
        // its message.
        QTest::newRow("exit status") << QByteArray(
            "cat >/dev/null; echo 'Mode eng-spa is broken' >&2; exit 3")
                                     << 30000 << RunOutcome::Kind::Error
                                     << QStringList { QStringLiteral(
                                                          "Apertium (eng-spa) ended with exit code 3."),
                                            QStringLiteral("Mode eng-spa is broken") };
        // The shell kills itself with SIGSEGV, which the engine reports as an unexpected end.
        QTest::newRow("crash") << QByteArray("kill -SEGV $$") << 30000 << RunOutcome::Kind::Error
                               << QStringList { QStringLiteral("Apertium (eng-spa) ended unexpectedly.") };
        // A 300 ms limit against a 30-second sleep; the message gives the limit in seconds, 0.3.
        QTest::newRow("timeout") << QByteArray("sleep 30") << 300 << RunOutcome::Kind::Error
                                 << QStringList { QStringLiteral(
                                        "Apertium (eng-spa) did not finish 3 lines within 0.3 seconds.") };
    }

    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, timeoutMs);
        QFETCH(RunOutcome::Kind, kind);
        QFETCH(QStringList, message);
        QTemporaryDir dir;
        auto engine = std::make_unique<ApertiumEngine>();
        engine->setProgram(writeStandIn(dir, body));
        engine->setBatchTimeout(std::chrono::milliseconds(timeoutMs));
        LineListModel model;
        model.setLines(textLines(3));
        const RunResult run = runWith(model, std::move(engine));
        QVERIFY(run.started && run.ended);
        QCOMPARE(run.outcome.kind, kind);
        const QString text
            = kind == RunOutcome::Kind::Failed ? run.failureBoxes.value(0) : run.outcome.message;
        QCOMPARE(run.failureBoxes.size(), kind == RunOutcome::Kind::Failed ? 1 : 0);
        for (const QString &part : message)
            QVERIFY2(text.contains(part), qPrintable(text));
        if (kind == RunOutcome::Kind::Failed)
            QVERIFY(text.startsWith(QStringLiteral("Line 0 goes here.\reng-spa")));
        // Nothing of a failed batch is written.
        for (int row = 0; row < model.count(); ++row)
            QCOMPARE(model.to(row), QString());
    }

    // A timeout ends the whole pipeline, not only the shell that started it.
    void timeoutEndsEveryProcessOfThePipeline()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        auto engine = std::make_unique<ApertiumEngine>();
        // The background sleep's process id goes to a file, and the shell waits on it, so the
        // sleep outlives the shell unless the whole pipeline is ended.
        engine->setProgram(writeStandIn(dir, "sleep 60 & echo $! > '" + pidFile.toUtf8() + "'; wait"));
        engine->setBatchTimeout(std::chrono::milliseconds(500));
        LineListModel model;
        model.setLines(textLines(1));
        const RunResult run = runWith(model, std::move(engine));
        QCOMPARE(run.outcome.kind, RunOutcome::Kind::Error);
        const QByteArray pid = readBytes(pidFile).trimmed();
        QVERIFY(!pid.isEmpty());
        // /proc/<pid> disappears once the sleep has ended; up to 5 seconds are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), 5000);
    }

    void programThatCannotStart()
    {
        QTemporaryDir dir;
        ApertiumEngine engine;
        engine.setProgram(dir.filePath(QStringLiteral("gone")));
        QVERIFY(engine.setUp(engSpa()).ok());
        QList<LineResult> finished;
        connect(&engine, &TranslationEngine::lineFinished, this,
            [&](const LineResult &r) { finished.append(r); });
        engine.translateBatch({ QStringLiteral("Hello") });
        // The failure arrives through the event loop after translateBatch returns, never from
        // inside it.
        QCOMPARE(finished.size(), 0); // never from inside the call
        QTRY_COMPARE(finished.size(), 1);
        const auto result = finished.at(0);
        QCOMPARE(result.status, LineResult::Status::Error);
        QVERIFY2(
            result.text.startsWith(QStringLiteral("Apertium could not be started")), qPrintable(result.text));
        // The error names the install command for the direction in use.
        QVERIFY(result.text.contains(QStringLiteral("apt install apertium apertium-eng-spa")));
    }

    void stopAfterTheFirstBatch()
    {
        QTemporaryDir dir;
        const QString calls = dir.filePath(QStringLiteral("calls"));
        auto engine = std::make_unique<ApertiumEngine>();
        engine->setProgram(writeStandIn(dir, "echo x >> '" + calls.toUtf8() + "'; sed '/./s/^/[es] /'"));
        LineListModel model;
        model.setLines(textLines(20));
        // The run is stopped when its first batch starts, while that batch is with apertium.
        const RunResult run = runWith(model, std::move(engine), engSpa(), [](TranslationRun &r) {
            QObject::connect(&r, &TranslationRun::lineStarted, &r, [&r](int row, int) {
                if (row == 0)
                    r.stop(); // the first batch is with Apertium
            });
        });
        QCOMPARE(run.outcome.kind, RunOutcome::Kind::Stopped);
        for (int row = 0; row < model.count(); ++row) {
            // The batch already sent is finished and written; no later batch is sent.
            if (row < ApertiumEngine::FirstBatchLines)
                QCOMPARE(model.to(row), QStringLiteral("[es] ") + model.from(row));
            else
                QCOMPARE(model.to(row), QString());
        }
        // One "x" in the calls file: the program ran once.
        QCOMPARE(readBytes(calls), QByteArray("x\n"));
    }

    void engineStopsBeforeAnotherBatch()
    {
        QTemporaryDir dir;
        ApertiumEngine engine;
        engine.setProgram(writeStandIn(dir, "sed '/./s/^/[es] /'"));
        QVERIFY(engine.setUp(engSpa()).ok());
        // Stopping before translateBatch makes the next batch come back Cancelled instead of being
        // sent.
        engine.stop();
        QList<LineResult> finished;
        connect(&engine, &TranslationEngine::lineFinished, this,
            [&](const LineResult &r) { finished.append(r); });
        engine.translateBatch({ QStringLiteral("Hello") });
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).status, LineResult::Status::Cancelled);
    }

    void batchesWithinTheLimits()
    {
        QTemporaryDir dir;
        const QString sizes = dir.filePath(QStringLiteral("sizes"));
        const QString input = dir.filePath(QStringLiteral("input"));
        auto engine = std::make_unique<ApertiumEngine>();
        // The script records each batch's size by counting the non-empty lines it received; the
        // blank separators are not counted.
        engine->setProgram(writeStandIn(dir,
            "tee '" + input.toUtf8() + "' | sed '/./s/^/[es] /'; grep -c . < '" + input.toUtf8() + "' >> '"
                + sizes.toUtf8() + "'"));
        LineListModel model;
        // Five lines more than the first two batches hold, so the sizes must be FirstBatchLines,
        // MaxBatchLines, then 5.
        model.setLines(textLines(ApertiumEngine::FirstBatchLines + ApertiumEngine::MaxBatchLines + 5));
        const RunResult run = runWith(model, std::move(engine));
        QCOMPARE(run.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(QString::fromLatin1(readBytes(sizes)).split(u'\n', Qt::SkipEmptyParts),
            (QStringList { QString::number(ApertiumEngine::FirstBatchLines),
                QString::number(ApertiumEngine::MaxBatchLines), QStringLiteral("5") }));
        // The last row is translated too, so the third batch's answers reach the model.
        QCOMPARE(model.to(model.count() - 1), QStringLiteral("[es] ") + model.from(model.count() - 1));
    }
};

LUMACUE_TEST_MAIN(TestApertiumEngine)
#include "tst_apertiumengine.moc"
