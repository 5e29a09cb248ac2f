// The Argos worker program run with the real python3 against the stand-in
// package, its JSON lines, and the joining of its results.
#include "argosstandin.h"
#include "engines/argos/argosworker.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The worker program in the stand-in's data folder, started by hand.
class WorkerSession
{
public:
    explicit WorkerSession(const ArgosStandIn &standIn)
    {
        const QString program = argosWorkerPath(standIn.dataFolder());
        if (const auto failure = installArgosWorker(program)) {
            m_error = *failure;
            return;
        }
        m_process.start(standIn.prefix() + QStringLiteral("/bin/python3"), { program });
        if (!m_process.waitForStarted(10000))
            m_error = m_process.errorString();
    }

    // Kills a worker that is still running, such as one left by a failed check, and waits so no
    // python process outlives the test.
    ~WorkerSession()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QString error() const { return m_error; }

    // Sends one request line and gives back the one answer line, unparsed.
    QByteArray askRaw(const QByteArray &request)
    {
        m_process.write(request);
        // Waits in steps of up to 30 seconds until a whole line is buffered; a partial line is
        // never returned.
        while (!m_process.canReadLine()) {
            // On a timeout, "<no answer>" comes back, which parseArgosAnswer rejects, so ask then
            // returns nothing.
            if (!m_process.waitForReadyRead(30000))
                return "<no answer>";
        }
        return m_process.readLine();
    }

    std::optional<ArgosAnswer> ask(const QString &text, const QString &from = QStringLiteral("en"),
        const QString &to = QStringLiteral("ja"))
    {
        // The id is raised before each request, so the first ask of a session sends id 1, as
        // linesReachTheLibraryUnchanged checks.
        return parseArgosAnswer(askRaw(argosRequest(++m_id, from, to, text)).trimmed());
    }

    // Ends the worker by closing its input; its exit code.
    int close()
    {
        // Closing standard input is the worker's signal to end; a worker still running after 30
        // seconds gives -1.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            return -1;
        return m_process.exitCode();
    }

    // Standard output left over after close; the tests expect none, meaning no line beyond the
    // answers.
    QByteArray rest() { return m_process.readAllStandardOutput(); }
    // Standard error, where the library's console text is expected to go.
    QByteArray console() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QString m_error;
    // The last request id sent, starting from 0.
    qint64 m_id = 0;
};

QStringList callNames(const ArgosStandIn &standIn)
{
    QStringList names;
    for (const QJsonObject &call : standIn.calls()) {
        QString name = call.value(QStringLiteral("call")).toString();
        if (call.contains(QStringLiteral("from")))
            name += u' ' + call.value(QStringLiteral("from")).toString() + u'>'
                + call.value(QStringLiteral("to")).toString();
        names << name;
    }
    return names;
}

} // namespace

class TestArgosWorker : public QObject
{
    Q_OBJECT

private slots:
    void programIsWrittenOnlyWhenItDiffers()
    {
        QTemporaryDir dir;
        const QString path = argosWorkerPath(dir.path());
        // The program is "argos_worker.py" in the given folder, as an absolute path.
        QCOMPARE(path, QDir(dir.path()).absoluteFilePath(QStringLiteral("argos_worker.py")));
        // An empty optional means success; a missing file is written with exactly
        // argosWorkerProgram().
        QVERIFY(!installArgosWorker(path));
        QCOMPARE(readBytes(path), argosWorkerProgram());

        // The same content is left alone (no new file behind the name).
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
        QVERIFY(!installArgosWorker(path));
        QVERIFY(QFile::permissions(path) & QFileDevice::ExeOwner);

        // Any other content, shorter or of the same length, is replaced whole.
        writeBytes(path, "print('old')\n");
        QVERIFY(!installArgosWorker(path));
        QCOMPARE(readBytes(path), argosWorkerProgram());
        // Changing one byte near the end keeps the size the same, so only a content comparison
        // tells this file apart; it is replaced too.
        QByteArray sameLength = argosWorkerProgram();
        sameLength[sameLength.size() - 2] = 'X';
        writeBytes(path, sameLength);
        QVERIFY(!installArgosWorker(path));
        QCOMPARE(readBytes(path), argosWorkerProgram());
        // Listing hidden files as well shows that no temporary or backup file is left beside the
        // program.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("argos_worker.py") });
    }

    void anUnwritableFolderIsAnError()
    {
        QTemporaryDir dir;
        // A plain file stands where the folder should be, so writing the program below it fails
        // and the error names the program file.
        writeBytes(dir.filePath(QStringLiteral("file")), "x");
        const std::optional<QString> failure
            = installArgosWorker(argosWorkerPath(dir.filePath(QStringLiteral("file"))));
        QVERIFY(failure);
        QVERIFY2(failure->contains(QStringLiteral("argos_worker.py")), qPrintable(*failure));
    }

    // argosRequest turns the text into one JSON line. After JSON parsing, line ends and control
    // characters come back unchanged, except a lone surrogate, which arrives as U+FFFD.
    void requestsAreOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent"); // what the program reads
        QTest::newRow("plain") << QStringLiteral("Hello") << QStringLiteral("Hello");
        QTest::newRow("quotes and backslashes")
            << QStringLiteral("\"a\" 'b' \\n \\") << QStringLiteral("\"a\" 'b' \\n \\");
        QTest::newRow("line ends") << QStringLiteral("a\r\nb\nc") << QStringLiteral("a\r\nb\nc");
        const QString controls = QStringLiteral("\t") + QChar(0) + QChar(0x1b) + QChar(0x7f) + QChar(0x85)
            + QChar(0x2028) + QChar(0x2029);
        QTest::newRow("controls and separators") << controls << controls;
        QTest::newRow("astral") << QStringLiteral("🎬 𝄞") << QStringLiteral("🎬 𝄞");
        QTest::newRow("lone surrogate")
            << (QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")) << QStringLiteral("a\uFFFDb");
        QTest::newRow("empty") << QString() << QString();
    }

    void requestsAreOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        const QByteArray request = argosRequest(42, QStringLiteral("en"), QStringLiteral("pt-pt"), text);
        // One LF, at the end, and no CR: the text's own line ends are escaped inside the JSON, so
        // the worker can read one request per line.
        QVERIFY(request.endsWith('\n'));
        QCOMPARE(request.count('\n'), 1);
        QVERIFY(!request.contains('\r'));
        const QJsonObject object = QJsonDocument::fromJson(request).object();
        // The id goes out as a JSON integer, here 42.
        QCOMPARE(object.value(QStringLiteral("id")).toInteger(), 42);
        QCOMPARE(object.value(QStringLiteral("from")).toString(), QStringLiteral("en"));
        QCOMPARE(object.value(QStringLiteral("to")).toString(), QStringLiteral("pt-pt"));
        QCOMPARE(object.value(QStringLiteral("text")).toString(), sent);
    }

    // For parseArgosAnswer, an object with an integer id and a string "translation" is translated
    // text, and a string "error" is untranslated text. A "missingModel" object with both codes
    // names the pair and leaves the text empty. Anything else gives no answer, and the id -1 and
    // other columns of those rows are not read.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("translated");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("missingPair"); // "from>to", empty for none
        QTest::newRow("missing model")
            << QByteArray(R"({"id": 6, "missingModel": {"from": "en", "to": "pt-pt"}})") << true << qint64(6)
            << false << QString() << QStringLiteral("en>pt-pt");
        // A missing model that lacks its "to" code is rejected whole.
        QTest::newRow("missing model without codes")
            << QByteArray(R"({"id": 6, "missingModel": {"from": "en"}})") << false << qint64(-1) << false
            << QString() << QString();
        QTest::newRow("missing model not an object")
            << QByteArray(R"({"id": 6, "missingModel": "en>de"})") << false << qint64(-1) << false
            << QString() << QString();
        // JSON escapes, including a surrogate pair, are decoded, giving "[de] ü 🎬".
        QTest::newRow("translation") << QByteArray(R"({"id": 3, "translation": "[de] \u00fc \ud83c\udfac"})")
                                     << true << qint64(3) << true << QStringLiteral("[de] ü 🎬") << QString();
        QTest::newRow("error") << QByteArray(R"({"id": 4, "error": "Traceback\nValueError: x\n"})") << true
                               << qint64(4) << false << QStringLiteral("Traceback\nValueError: x\n")
                               << QString();
        // An empty translation is still a valid, translated answer.
        QTest::newRow("empty translation") << QByteArray(R"({"id": 5, "translation": ""})") << true
                                           << qint64(5) << true << QString() << QString();
        // A null id makes the line invalid even though it carries an error text.
        QTest::newRow("no id") << QByteArray(R"({"id": null, "error": "x"})") << false << qint64(-1) << false
                               << QString() << QString();
        QTest::newRow("neither") << QByteArray(R"({"id": 1})") << false << qint64(-1) << false << QString()
                                 << QString();
        QTest::newRow("translation not text") << QByteArray(R"({"id": 1, "translation": 7})") << false
                                              << qint64(-1) << false << QString() << QString();
        QTest::newRow("console noise")
            << QByteArray("console noise") << false << qint64(-1) << false << QString() << QString();
        QTest::newRow("array") << QByteArray("[1]") << false << qint64(-1) << false << QString() << QString();
    }

    void answers()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(qint64, id);
        QFETCH(bool, translated);
        QFETCH(QString, text);
        QFETCH(QString, missingPair);
        const std::optional<ArgosAnswer> answer = parseArgosAnswer(line);
        QCOMPARE(bool(answer), valid);
        // Invalid rows stop here, so their other columns are not checked.
        if (!answer)
            return;
        QCOMPARE(answer->id, id);
        QCOMPARE(answer->translated, translated);
        QCOMPARE(answer->text, text);
        // The pair is compared as "from>to", or as empty when no model is named.
        QCOMPARE(answer->missingModel ? answer->missingModel->fromCode + u'>' + answer->missingModel->toCode
                                      : QString(),
            missingPair);
    }

    // Whatever a line holds, the program hands exactly that line to the
    // library and gives back exactly its translation.
    void linesReachTheLibraryUnchanged_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("double quotes") << QStringLiteral("He said \"hi\"");
        QTest::newRow("single quotes") << QStringLiteral("it's 'quoted'");
        QTest::newRow("backslashes") << QStringLiteral("C:\\temp\\n \\x41 \\u0041 \\N{BULLET} \\");
        // Text shaped to close a Python literal and run a command; the test checks that no
        // INJECTED file appears.
        QTest::newRow("code injection")
            << QStringLiteral("\"); import os; os.system(\"touch INJECTED\"); (\"");
        // The text holds a quote, a closing brace and a newline that would form a second answer
        // line with id 99 if written raw. The test expects one answer, with id 1, and nothing more
        // on standard output.
        QTest::newRow("json injection") << QStringLiteral(
            "\", \"id\": 99, \"translation\": \"forged\"}\n{\"id\": 1, \"translation\": \"x");
        QTest::newRow("triple quotes") << QStringLiteral("\"\"\" ''' \"\"\"");
        QTest::newRow("nul and controls") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b\x0c\x1b")
            + QChar(0x7f) + QStringLiteral("\t"));
        QTest::newRow("separators") << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")
            + QChar(0x2029) + QChar(0x85) + QStringLiteral("c"));
        QTest::newRow("non-BMP") << QStringLiteral("🎬 𝄞 𠜎");
        QTest::newRow("unicode") << QStringLiteral("Grüße, 日本語 ‘curly’ “quotes”");
        // An empty text is still one request with one answer.
        QTest::newRow("empty") << QString();
    }

    void linesReachTheLibraryUnchanged()
    {
        QFETCH(QString, line);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));
        // The first ask of the session, so it sends id 1.
        const std::optional<ArgosAnswer> answer = worker.ask(line);
        QVERIFY(answer);
        QVERIFY2(answer->translated, qPrintable(answer->text));
        QCOMPARE(answer->id, 1);
        QCOMPARE(answer->text, QStringLiteral("[ja] ") + line);
        const QList<QJsonObject> calls = standIn.translateCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(QStringLiteral("text")).toString(), line);
        // Exit code 0 and no leftover output show that the worker ended on closed input with no
        // stray lines.
        QCOMPARE(worker.close(), 0);
        QCOMPARE(worker.rest(), QByteArray());
        QVERIFY(!QFileInfo::exists(standIn.dataFolder() + QStringLiteral("INJECTED")));
    }

    // Standard output carries answers only, whatever the library prints or reads.
    void standardOutputCarriesOnlyAnswers()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));
        const QStringList texts { QStringLiteral("__noisy__"), QStringLiteral("__noisy_fd__"),
            QStringLiteral("__stdin__"), QStringLiteral("after") };
        QStringList answers;
        for (const QString &text : texts) {
            // All four requests use id 7; askRaw keeps the raw line for the failure message.
            const QByteArray raw
                = worker.askRaw(argosRequest(7, QStringLiteral("en"), QStringLiteral("de"), text));
            const std::optional<ArgosAnswer> answer = parseArgosAnswer(raw.trimmed());
            QVERIFY2(answer, raw.constData());
            answers << answer->text;
        }
        // The "__stdin__" answer has nothing after "read:", and "after" is still answered in turn,
        // so the library's read took no request line.
        QCOMPARE(answers,
            (QStringList { QStringLiteral("[de] __noisy__"), QStringLiteral("[de] __noisy_fd__"),
                QStringLiteral("read:"), QStringLiteral("[de] after") }));
        QCOMPARE(worker.close(), 0);
        QCOMPARE(worker.rest(), QByteArray());
        const QByteArray console = worker.console();
        // Both noise lines reached standard error instead of standard output.
        QVERIFY2(console.contains("console noise\n") && console.contains("raw noise\n"), console.constData());
    }

    // One import and one translation object per pair, however many lines
    // and pairs come; installed models are used as they are.
    void theLibraryIsSetUpOncePerPair()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));
        // ask defaults to en and ja.
        QCOMPARE(worker.ask(QStringLiteral("a"))->text, QStringLiteral("[ja] a"));
        QCOMPARE(worker.ask(QStringLiteral("b"))->text, QStringLiteral("[ja] b"));
        QCOMPARE(worker.ask(QStringLiteral("c"), QStringLiteral("de"), QStringLiteral("fr"))->text,
            QStringLiteral("[fr] c"));
        QCOMPARE(worker.ask(QStringLiteral("d"))->text, QStringLiteral("[ja] d"));
        QCOMPARE(worker.close(), 0);
        // The log holds one import, plus one "translation" per pair made on that pair's first
        // request; going back to en>ja makes no new one.
        QCOMPARE(callNames(standIn),
            (QStringList { QStringLiteral("import"), QStringLiteral("translation en>ja"),
                QStringLiteral("translate en>ja"), QStringLiteral("translate en>ja"),
                QStringLiteral("translation de>fr"), QStringLiteral("translate de>fr"),
                QStringLiteral("translate en>ja") }));

        // Another worker makes its own.
        standIn.clearCalls();
        // A second worker process starts with nothing set up, so it imports and sets up en>ja
        // again.
        WorkerSession second(standIn);
        QCOMPARE(second.ask(QStringLiteral("e"))->text, QStringLiteral("[ja] e"));
        QCOMPARE(second.close(), 0);
        QCOMPARE(callNames(standIn),
            (QStringList { QStringLiteral("import"), QStringLiteral("translation en>ja"),
                QStringLiteral("translate en>ja") }));
    }

    // Whether a pair can be translated is the installed models' answer
    // alone: a missing one is named, and nothing is fetched for it.
    void missingModelsAreNamed_data()
    {
        // Each installed pair is written as "from_to".
        QTest::addColumn<QStringList>("installed"); // "from_to"
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("translated");
        const QString en = QStringLiteral("en");
        const QString de = QStringLiteral("de");
        QTest::newRow("installed") << QStringList { QStringLiteral("en_de") } << en << de << true;
        QTest::newRow("nothing installed") << QStringList {} << en << de << false;
        QTest::newRow("no source language") << QStringList { QStringLiteral("ja_de") } << en << de << false;
        QTest::newRow("no target language") << QStringList { QStringLiteral("en_ja") } << en << de << false;
        QTest::newRow("both languages, not that pair")
            << QStringList { QStringLiteral("en_ja"), QStringLiteral("fr_de") } << en << de << false;
        // Having de to en does not serve en to de.
        QTest::newRow("the other direction only")
            << QStringList { QStringLiteral("de_en") } << en << de << false;
        // A target code that no package uses, "xx", is named as missing like any other.
        QTest::newRow("a code no package has")
            << QStringList { QStringLiteral("en_de") } << en << QStringLiteral("xx") << false;
    }

    void missingModelsAreNamed()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, translated);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        QList<ArgosStandIn::LanguagePair> pairs;
        // Each "from_to" splits at its first "_": "en_de" gives "en" and "de".
        for (const QString &pair : std::as_const(installed))
            pairs.append({ pair.section(u'_', 0, 0), pair.section(u'_', 1) });
        standIn.setInstalledPairs(pairs);
        // The package index is made unreachable, and the loop at the end checks that no index,
        // download or install call was made at all.
        standIn.setPackageIndexReachable(false);
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));

        // Asked twice: a missing model is not taken for an error of the pair.
        for (int i = 0; i < 2; ++i) {
            const std::optional<ArgosAnswer> answer = worker.ask(QStringLiteral("Hello"), from, to);
            QVERIFY(answer);
            QCOMPARE(answer->translated, translated);
            if (translated) {
                QCOMPARE(answer->text, u'[' + to + QStringLiteral("] Hello"));
                QVERIFY(!answer->missingModel);
            } else {
                QVERIFY2(answer->missingModel, qPrintable(answer->text));
                // The named pair is exactly the requested one, and the text is empty.
                QCOMPARE(*answer->missingModel, (ArgosLanguagePair { from, to }));
                QCOMPARE(answer->text, QString());
            }
        }
        QCOMPARE(worker.close(), 0);
        // Both asks translate when the pair is installed; a missing model makes no translate call.
        QCOMPARE(standIn.translateCalls().size(), translated ? 2 : 0);
        for (const QString &call :
            { QStringLiteral("index"), QStringLiteral("download"), QStringLiteral("install") })
            QVERIFY2(standIn.calls(call).isEmpty(), qPrintable(call));
        // A missing model prints nothing to standard error either.
        QCOMPARE(worker.console(), QByteArray());
    }

    // The worker goes on after a missing model, and finds one installed
    // while it runs.
    void aModelInstalledWhileTheWorkerRuns()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // Only en to ja is installed at the start.
        standIn.setInstalledPairs({ { QStringLiteral("en"), QStringLiteral("ja") } });
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));
        // A missing en to de model does not stop the worker; the next request translates.
        QVERIFY(worker.ask(QStringLiteral("a"), QStringLiteral("en"), QStringLiteral("de"))->missingModel);
        QCOMPARE(worker.ask(QStringLiteral("b"))->text, QStringLiteral("[ja] b"));
        standIn.setInstalledPairs({ { QStringLiteral("en"), QStringLiteral("ja") },
            { QStringLiteral("en"), QStringLiteral("de") } });
        // The earlier missing answer is not kept, so en to de now translates.
        const std::optional<ArgosAnswer> answer
            = worker.ask(QStringLiteral("c"), QStringLiteral("en"), QStringLiteral("de"));
        QVERIFY(answer && answer->translated);
        QCOMPARE(answer->text, QStringLiteral("[de] c"));
        QCOMPARE(worker.close(), 0);
        // A single import still serves the whole session.
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), 1);
    }

    // A library that fails while listing its languages: the Python error is
    // the pair's answer, line after line, not a missing model.
    void aFailingLanguageListIsAnError()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // Not a pair the stand-in can read.
        writeBytes(standIn.prefix() + QStringLiteral("/installed.txt"), "en_de_fr\n");
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));
        // Both requests get the Python traceback as error text; neither is marked translated nor
        // taken for a missing model.
        for (int i = 0; i < 2; ++i) {
            const std::optional<ArgosAnswer> answer
                = worker.ask(QStringLiteral("a"), QStringLiteral("en"), QStringLiteral("de"));
            QVERIFY(answer && !answer->translated && !answer->missingModel);
            QVERIFY2(answer->text.startsWith(QStringLiteral("Traceback")), qPrintable(answer->text));
        }
        QCOMPARE(worker.close(), 0);
    }

    void errorsAreAnswersAndTheWorkerGoesOn()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));

        std::optional<ArgosAnswer> answer = worker.ask(QStringLiteral("__raise__"));
        QVERIFY(answer && !answer->translated);
        QVERIFY2(answer->text.startsWith(QStringLiteral("Traceback (most recent call last):\n")),
            qPrintable(answer->text));
        QVERIFY2(answer->text.endsWith(QStringLiteral("RuntimeError: stand-in failure\n")),
            qPrintable(answer->text));

        // A request that is not JSON.
        const std::optional<ArgosAnswer> broken = parseArgosAnswer(worker.askRaw("{not json\n").trimmed());
        QVERIFY(!broken); // its id is null: no line of Lumacue's waits for it

        // The worker goes on after both the raised error and the broken request.
        answer = worker.ask(QStringLiteral("fine"));
        QVERIFY(answer && answer->translated);
        QCOMPARE(answer->text, QStringLiteral("[ja] fine"));
        QCOMPARE(worker.close(), 0);
        // The error did not make the worker import the library again.
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), 1);
    }

    void aLibraryThatCannotBeImportedAnswersEveryRequest()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        QVERIFY(QFile::remove(standIn.prefix() + QStringLiteral("/standin/argostranslate/translate.py")));
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));
        // Each request, the second one too, gets the ModuleNotFoundError as its error text, and
        // the worker still ends with code 0.
        for (int i = 0; i < 2; ++i) {
            const std::optional<ArgosAnswer> answer = worker.ask(QStringLiteral("a"));
            QVERIFY(answer && !answer->translated);
            QVERIFY2(answer->text.contains(QStringLiteral("ModuleNotFoundError")), qPrintable(answer->text));
        }
        QCOMPARE(worker.close(), 0);
    }

    void aModuleBesideTheProgramIsNotImported()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // The data folder is where the program lies; a module there must not
        // shadow the library.
        writeBytes(standIn.dataFolder() + QStringLiteral("argostranslate.py"), "raise SystemExit(5)\n");
        // A json.py is placed there as well, so a module of that name is not taken from the
        // program's folder either; importing either file would end the process with code 5 or 6.
        writeBytes(standIn.dataFolder() + QStringLiteral("json.py"), "raise SystemExit(6)\n");
        WorkerSession worker(standIn);
        QVERIFY2(worker.error().isEmpty(), qPrintable(worker.error()));
        const std::optional<ArgosAnswer> answer = worker.ask(QStringLiteral("a"));
        QVERIFY(answer);
        QCOMPARE(answer->text, QStringLiteral("[ja] a"));
        QCOMPARE(worker.close(), 0);
    }

    // joinResultLines again, with worker texts whose last line may lack a line end:
    // "first\nsecond" still gives "first second".
    void joining_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("joined");
        QTest::newRow("one line") << QStringLiteral("[ja] Hello") << QStringLiteral("[ja] Hello");
        QTest::newRow("two lines") << QStringLiteral("first\nsecond") << QStringLiteral("first second");
        QTest::newRow("trimmed") << QStringLiteral("  first \t\r\n\tsecond  \r\n")
                                 << QStringLiteral("first second");
        QTest::newRow("leading empty lines")
            << QStringLiteral("\r\n  \r\nfirst\r\n") << QStringLiteral("first");
        QTest::newRow("inner empty line")
            << QStringLiteral("first\r\n\r\nsecond\r\n") << QStringLiteral("first  second");
        QTest::newRow("trailing empty line") << QStringLiteral("first\r\n\r\n") << QStringLiteral("first ");
        QTest::newRow("error with output")
            << QStringLiteral("ERROR a\nb\nc\n") << QStringLiteral("ERROR a b c");
        QTest::newRow("error without output") << QStringLiteral("ERROR ") << QStringLiteral("ERROR");
        QTest::newRow("lone cr") << QStringLiteral("a\rb") << QStringLiteral("a b");
        // The escape and next-line characters at the ends are removed like blanks.
        QTest::newRow("controls") << (QChar(0x1b) + QStringLiteral("x") + QChar(0x85)) << QStringLiteral("x");
        QTest::newRow("inner spaces kept") << QStringLiteral("a  b") << QStringLiteral("a  b");
        QTest::newRow("empty") << QString() << QString();
    }

    void joining()
    {
        QFETCH(QString, raw);
        QFETCH(QString, joined);
        QCOMPARE(joinResultLines(raw), joined);
    }
};

LUMACUE_TEST_MAIN(TestArgosWorker)
#include "tst_argosworker.moc"
