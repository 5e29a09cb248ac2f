// lumacue-cli and the translation memory: runs that share one, the memory
// commands, and a memory file that is damaged, as scripts meet them.
#include "clirun.h"
#include "fakeazureserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

namespace {

// A film with the repeats of a real one.
const QByteArray Film = "1\r\n00:00:01,000 --> 00:00:02,000\r\nYeah.\r\n\r\n"
                        "2\r\n00:00:03,000 --> 00:00:04,000\r\nWhat?\r\n\r\n"
                        "3\r\n00:00:05,000 --> 00:00:06,000\r\nYeah.\r\n\r\n"
                        "4\r\n00:00:07,000 --> 00:00:08,000\r\nTom & \"Jerry\" <3\r\n";

// Every text the stand-in service was sent, request after request.
QStringList sentTexts(const FakeAzureServer &server)
{
    // Concatenates the texts of all requests in the order they arrived, so a text sent twice
    // appears twice and the tests can tell a repeat that reached the service from one kept back.
    QStringList texts;
    for (const FakeAzureServer::Request &request : server.requests())
        texts += request.texts;
    return texts;
}

} // namespace

// Each test function runs in a fresh temporary folder set up by init(), and drives a copied
// lumacue-cli as a separate process against a FakeAzureServer living in this test process.
class TestCliMemory : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary folder; replacing it in init() destroys the previous test's folder, which
    // QTemporaryDir removes by default.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program; // a copy of lumacue-cli in a folder of its own: its data folder
    // Ends with a slash, so path() can join a name to it by plain concatenation.
    QString m_folder;

    // Names may contain subfolders, such as "tm/film.sqlite", and are not checked.
    QString path(const QString &name) const { return m_folder + name; }

    // Sets up the environment shared by every run. The key comes through the environment, so no
    // argument has to carry it. The session bus address points at a socket that does not exist and
    // DISPLAY is removed, keeping the program off any desktop session. The config home points into
    // the temporary folder, so settings written by a run stay inside the test.
    void prepare(QProcess &process) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMACUE_AZURE_KEY"), QStringLiteral("env-key"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=/nonexistent/lumacue-test-bus"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        // Relative names in arguments, such as film.srt or mem.sqlite, resolve inside the
        // temporary folder.
        process.setWorkingDirectory(m_folder);
    }

    // Runs the copy while this process keeps serving the stand-in service.
    CliResult run(const QStringList &arguments) const
    {
        // A fresh QProcess for each call, so runs share nothing but the folder, the environment
        // and the server.
        QProcess process;
        prepare(process);
        return runToEnd(process, m_program, arguments);
    }

    // Only builds the argument list and runs nothing. `more` goes after the fixed options. For
    // example, translate(server, "film.srt", "first.srt", {"--no-memory"}) gives: translate
    // film.srt -o first.srt --engine azure --from en --to de --endpoint URL --no-memory.
    QStringList translate(const FakeAzureServer &server, const QString &input, const QString &output,
        const QStringList &more = {}, const QString &toCode = QStringLiteral("de")) const
    {
        return QStringList { QStringLiteral("translate"), input, QStringLiteral("-o"), output,
            QStringLiteral("--engine"), QStringLiteral("azure"), QStringLiteral("--from"),
            QStringLiteral("en"), QStringLiteral("--to"), toCode, QStringLiteral("--endpoint"),
            server.endpoint() }
        + more;
    }

private slots:
    // Qt calls this before each test function, so every test starts with an empty folder holding
    // only the program copy and film.srt.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->path() + u'/';
        m_program = path(QStringLiteral("lumacue-cli"));
        QVERIFY(
            QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"), m_program));
        // Adds the owner's execute bit so the copied file can be started.
        QVERIFY(QFile::setPermissions(m_program, QFile::permissions(m_program) | QFileDevice::ExeOwner));
        writeBytes(path(QStringLiteral("film.srt")), Film);
    }

    void secondRun_data()
    {
        QTest::addColumn<QStringList>("memoryOptions");
        // memoryFile names the file that must exist after both runs. If it is empty, memory.sqlite
        // must not exist in the folder.
        QTest::addColumn<QString>("memoryFile"); // where the memory must be; empty: nowhere
        QTest::addColumn<QStringList>("secondSent");
        QTest::addColumn<QString>("secondClosing");

        // The film's four cues hold only three distinct texts, because "Yeah." appears twice.
        const QStringList all { u"Yeah."_qs, u"What?"_qs, u"Tom & \"Jerry\" <3"_qs };
        QTest::newRow("the memory beside settings.ini")
            << QStringList() << u"memory.sqlite"_qs << QStringList()
            << u"Sent Characters: 0; 4 lines from the memory"_qs;
        QTest::newRow("--memory FILE")
            << QStringList { u"--memory"_qs, u"tm/film.sqlite"_qs } << u"tm/film.sqlite"_qs << QStringList()
            << u"Sent Characters: 0; 4 lines from the memory"_qs;
        QTest::newRow("--no-memory still sends a repeat once")
            << QStringList { u"--no-memory"_qs } << QString() << all << u"Sent Characters: 28\n"_qs;
    }

    // The first run must send each distinct text once, in film order, even with --no-memory. The
    // second run's requests are counted alone, and its output must match the first byte for byte.
    void secondRun()
    {
        QFETCH(QStringList, memoryOptions);
        QFETCH(QString, memoryFile);
        QFETCH(QStringList, secondSent);
        QFETCH(QString, secondClosing);

        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        const CliResult first = run(translate(server, u"film.srt"_qs, u"first.srt"_qs, memoryOptions));
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QCOMPARE(sentTexts(server), QStringList({ u"Yeah."_qs, u"What?"_qs, u"Tom & \"Jerry\" <3"_qs }));
        // Forgets the first run's requests, so sentTexts() below sees only the second run.
        server.clearRequests();

        const CliResult second = run(translate(server, u"film.srt"_qs, u"second.srt"_qs, memoryOptions));
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QCOMPARE(sentTexts(server), secondSent);
        QVERIFY2(second.err.contains(secondClosing), qPrintable(second.err));
        QCOMPARE(readBytes(path(u"second.srt"_qs)), readBytes(path(u"first.srt"_qs)));
        // With --no-memory the default memory.sqlite must not have been created. Otherwise the
        // named file must exist, including tm/film.sqlite inside a subfolder the program had to
        // create.
        if (memoryFile.isEmpty())
            QVERIFY(!QDir(m_folder).entryList().contains(u"memory.sqlite"_qs));
        else
            QVERIFY(QFileInfo::exists(path(memoryFile)));
    }

    // Two programs start at once on a memory that is not there yet, round
    // after round: each makes or opens the file while the other writes to
    // it, and every entry of both is kept (a memory set aside as damaged
    // would take the other program's entries with it).
    void twoAtOnceOnOneMemory()
    {
        // Twelve rounds, each on its own new memory file.
        constexpr int Rounds = 12;
        constexpr int Lines = 30;
        QByteArray one;
        QByteArray two;
        // The two files share no text ("first i" against "second i"), so a complete memory holds
        // 30 + 30 = 60 entries and neither run can take a line from the other's work.
        for (int i = 1; i <= Lines; ++i) {
            one += QByteArray::number(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\nfirst "
                + QByteArray::number(i) + "\r\n\r\n";
            two += QByteArray::number(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\nsecond "
                + QByteArray::number(i) + "\r\n\r\n";
        }
        writeBytes(path(u"one.srt"_qs), one);
        writeBytes(path(u"two.srt"_qs), two);
        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        // A 5 ms delay per request lengthens each run, so the two processes overlap while they
        // write.
        server.setLatency(std::chrono::milliseconds(5));

        for (int round = 1; round <= Rounds; ++round) {
            // A new file name each round means both programs start on a memory that does not exist
            // yet.
            const QStringList memory { u"--memory"_qs, u"round%1.sqlite"_qs.arg(round) };
            QProcess a;
            QProcess b;
            prepare(a);
            prepare(b);
            // The spies are attached before start() so that a fast finish cannot be missed.
            QSignalSpy aFinished(&a, &QProcess::finished);
            QSignalSpy bFinished(&b, &QProcess::finished);
            a.start(m_program, translate(server, u"one.srt"_qs, u"one.de.srt"_qs, memory));
            b.start(m_program, translate(server, u"two.srt"_qs, u"two.de.srt"_qs, memory));
            QVERIFY(a.waitForStarted(10000) && b.waitForStarted(10000));
            // QTRY_VERIFY_WITH_TIMEOUT spins the event loop while it waits, which lets the server
            // in this process answer both programs.
            QTRY_VERIFY_WITH_TIMEOUT(aFinished.size() == 1 && bFinished.size() == 1, 60000);
            QCOMPARE(a.exitCode(), 0);
            QCOMPARE(b.exitCode(), 0);
            // What each said about the memory, should one have lost its part.
            const QString said = QString::fromUtf8(a.readAllStandardError() + b.readAllStandardError());

            // 2 * Lines is 60. The failure message carries the round number and both programs'
            // stderr, to show which round lost entries.
            const CliResult stats = run(QStringList { u"memory"_qs, u"stats"_qs } + memory);
            QCOMPARE(stats.exitCode, 0);
            QVERIFY2(stats.out.contains(u"en -> de  azure: %1 entries"_qs.arg(2 * Lines)),
                qPrintable(u"round %1\n"_qs.arg(round) + stats.out + said));
            // Any mention of the memory on stderr counts as a failure, since it would mean one
            // program could not use or keep its part.
            QVERIFY2(!said.contains(u"memory"_qs), qPrintable(said));
            QCOMPARE(QDir(m_folder).entryList({ u"round*.damaged-*"_qs }), QStringList());
        }
        // 2 * 30 * 12 = 720. Each round both programs start from an empty memory, so every line is
        // sent exactly once per round.
        QCOMPARE(sentTexts(server).size(), 2 * Lines * Rounds);

        // A third run of both files on the last memory sends nothing.
        server.clearRequests();
        // Both files go to the same output name on purpose: only the requests are checked here.
        const QStringList last { u"--memory"_qs, u"round%1.sqlite"_qs.arg(Rounds) };
        QCOMPARE(run(translate(server, u"one.srt"_qs, u"again.srt"_qs, last)).exitCode, 0);
        QCOMPARE(run(translate(server, u"two.srt"_qs, u"again.srt"_qs, last)).exitCode, 0);
        QCOMPARE(sentTexts(server), QStringList());
    }

    // The memory in use is never written over: not by an export, not through
    // a link, and not as a translation's OUTPUT, which then waits in
    // OUTPUT.partial.
    void memoryInUseIsNeverWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Names the OUTPUT.partial file that must hold the refused translation. An empty value
        // means there is none to check.
        QTest::addColumn<QString>("kept"); // OUTPUT.partial that holds the translation; empty: none
        QTest::newRow("export over it")
            << QStringList { u"memory"_qs, u"export"_qs, u"mem.sqlite"_qs, u"--memory"_qs, u"mem.sqlite"_qs }
            << QString();
        // link.tmx is made in the test as a symbolic link to mem.sqlite, so the target's real file
        // is the memory in use.
        QTest::newRow("export through a link") << QStringList { u"memory"_qs, u"export"_qs, u"link.tmx"_qs,
            u"--memory"_qs, u"mem.sqlite"_qs } << QString();
        // Without --memory the default memory is in use, and the export names that same file.
        QTest::newRow("export over the memory beside settings.ini")
            << QStringList { u"memory"_qs, u"export"_qs, u"memory.sqlite"_qs } << QString();
        // The translation itself is written to mem.sqlite.partial, while mem.sqlite stays
        // untouched.
        QTest::newRow("translate to it") << QStringList { u"translate"_qs, u"film.srt"_qs, u"-o"_qs,
            u"mem.sqlite"_qs, u"--memory"_qs, u"mem.sqlite"_qs }
                                         << u"mem.sqlite.partial"_qs;
        QTest::newRow("translate to it through a link") << QStringList { u"translate"_qs, u"film.srt"_qs,
            u"-o"_qs, u"link.tmx"_qs, u"--memory"_qs, u"mem.sqlite"_qs }
                                                        << u"link.tmx.partial"_qs;
    }

    void memoryInUseIsNeverWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, kept);
        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        // Fills both mem.sqlite and the default memory.sqlite with the film's three en->de
        // entries. Later stats showing 3 entries in each prove that neither was overwritten.
        for (const QString &memory : { u"mem.sqlite"_qs, u"memory.sqlite"_qs }) {
            const CliResult first
                = run(translate(server, u"film.srt"_qs, u"first.srt"_qs, { u"--memory"_qs, memory }));
            QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        }
        // The relative target "mem.sqlite" is resolved from the link's own folder, so link.tmx
        // points at the memory in the temporary folder.
        QVERIFY(QFile::link(u"mem.sqlite"_qs, path(u"link.tmx"_qs)));
        // Translate rows get engine options with --to fr, a pair the memories hold nothing for.
        // The export rows need none.
        if (arguments.constFirst() == u"translate")
            arguments += QStringList { u"--engine"_qs, u"azure"_qs, u"--from"_qs, u"en"_qs, u"--to"_qs,
                u"fr"_qs, u"--endpoint"_qs, server.endpoint() };

        const CliResult r = run(arguments);
        // Exit code 3 is the refusal expected from every row. The message depends on which check
        // stops the run first.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(u"translation memory in use"_qs) || r.err.contains(u"not text"_qs),
            qPrintable(r.err));
        for (const QString &memory : { u"mem.sqlite"_qs, u"memory.sqlite"_qs }) {
            const CliResult stats = run({ u"memory"_qs, u"stats"_qs, u"--memory"_qs, memory });
            QVERIFY2(stats.exitCode == 0 && stats.err.isEmpty(), qPrintable(stats.err));
            QVERIFY2(stats.out.contains(u"en -> de  azure: 3 entries"_qs), qPrintable(stats.out));
        }
        QCOMPARE(QDir(m_folder).entryList({ u"*.damaged-*"_qs }), QStringList());
        // The link must still be a link, not replaced by a regular file.
        QVERIFY(QFileInfo(path(u"link.tmx"_qs)).isSymLink());
        if (!kept.isEmpty())
            QVERIFY(readBytes(path(kept)).contains("00:00:03,000 --> 00:00:04,000\r\n[ja] What?\r\n"));
    }

    // A translation the memory cannot keep (another program holds its write
    // lock past the wait) is said after the run; the translation itself is
    // written and the run succeeds, since the memory only saves work.
    void translationTheMemoryCannotKeepIsSaid()
    {
        const QString memory = path(u"held.sqlite"_qs);
        // Running stats first makes held.sqlite exist as the program's memory before the holder
        // opens it.
        QCOMPARE(run({ u"memory"_qs, u"stats"_qs, u"--memory"_qs, memory }).exitCode, 0);
        writeBytes(path(u"short.srt"_qs), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n");
        // BEGIN IMMEDIATE takes the database's write lock and keeps it for the 60 s sleep. "held"
        // is printed only after the lock is taken.
        QProcess holder;
        holder.start(u"python3"_qs,
            { u"-c"_qs,
                u"import sqlite3, sys, time\n"
                "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                "db.execute('BEGIN IMMEDIATE')\n"
                "print('held', flush=True)\n"
                "time.sleep(60)\n"_qs,
                memory });
        // Waiting for the holder's line makes sure the lock is held before the translation starts.
        QVERIFY(holder.waitForReadyRead(10000));
        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        const CliResult r
            = run(translate(server, u"short.srt"_qs, u"short.de.srt"_qs, { u"--memory"_qs, memory }));
        // The holder is killed only after the run, so the lock lasts for the whole translation.
        holder.kill();
        holder.waitForFinished();
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(readBytes(path(u"short.de.srt"_qs)).contains("Hello"));
        QVERIFY2(r.err.contains(u"could not be written"_qs), qPrintable(r.err));
        QVERIFY2(r.err.contains(u"Translations of this run may be missing from the memory."_qs),
            qPrintable(r.err));
    }

    // Non-database bytes under the default memory name, which a translate without --memory opens.
    void damagedMemoryIsSetAside()
    {
        const QByteArray damaged = "this was never a database";
        writeBytes(path(u"memory.sqlite"_qs), damaged);
        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        const CliResult r = run(translate(server, u"film.srt"_qs, u"out.srt"_qs));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(QFileInfo::exists(path(u"out.srt"_qs)));
        // Exactly one file is set aside, named after the memory. stderr names it, and its bytes
        // must be unchanged.
        const QStringList asides = QDir(m_folder).entryList({ u"memory.sqlite.damaged-*"_qs }, QDir::Files);
        QCOMPARE(asides.size(), 1);
        QVERIFY2(r.err.contains(asides.constFirst()), qPrintable(r.err));
        QCOMPARE(readBytes(path(asides.constFirst())), damaged);
        // The new memory took the run's lines.
        server.clearRequests();
        QCOMPARE(run(translate(server, u"film.srt"_qs, u"again.srt"_qs)).exitCode, 0);
        // Zero requests prove the replacement memory was created and filled during the damaged
        // run.
        QCOMPARE(server.requests().size(), 0);
    }

    void exportAndImport()
    {
        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        // Two runs fill the default memory with en->de and en->fr entries for the same three
        // texts.
        QCOMPARE(run(translate(server, u"film.srt"_qs, u"out.srt"_qs)).exitCode, 0);
        QCOMPARE(run(translate(server, u"film.srt"_qs, u"out.fr.srt"_qs, {}, u"fr"_qs)).exitCode, 0);

        const CliResult exported
            = run({ u"memory"_qs, u"export"_qs, u"de.tmx"_qs, u"--from"_qs, u"en"_qs, u"--to"_qs, u"de"_qs });
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
        QCOMPARE(exported.out, u"3 entries written to de.tmx\n"_qs);
        const QByteArray tmx = readBytes(path(u"de.tmx"_qs));
        QVERIFY(tmx.contains("<tmx version=\"1.4\">"));
        // Both escapings are accepted. The & and < must be escaped either way, and the quotes may
        // or may not be.
        QVERIFY(
            tmx.contains("Tom &amp; \"Jerry\" &lt;3") || tmx.contains("Tom &amp; &quot;Jerry&quot; &lt;3"));
        QVERIFY(!tmx.contains("xml:lang=\"fr\""));

        // Another memory takes them as they were written: the engine's own.
        const CliResult imported
            = run({ u"memory"_qs, u"import"_qs, u"de.tmx"_qs, u"--memory"_qs, u"other.sqlite"_qs });
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        QCOMPARE(imported.out, u"3 entries read from de.tmx: 3 new, 0 changed, 0 already in the memory\n"_qs);
        const CliResult stats = run({ u"memory"_qs, u"stats"_qs, u"--memory"_qs, u"other.sqlite"_qs });
        QVERIFY2(stats.out.contains(u"en -> de  azure: 3 entries"_qs), qPrintable(stats.out));
        QVERIFY2(stats.out.endsWith(u"3 entries in all\n"_qs), qPrintable(stats.out));
        // The memory's own export brings it nothing new.
        const CliResult again = run({ u"memory"_qs, u"import"_qs, u"de.tmx"_qs });
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(again.out, u"3 entries read from de.tmx: 0 new, 0 changed, 3 already in the memory\n"_qs);

        server.clearRequests();
        const CliResult fromCopy
            = run(translate(server, u"film.srt"_qs, u"again.srt"_qs, { u"--memory"_qs, u"other.sqlite"_qs }));
        QCOMPARE(fromCopy.exitCode, 0);
        QCOMPARE(server.requests().size(), 0);
        // Output from the imported copy must equal the output from the engine run.
        QCOMPARE(readBytes(path(u"again.srt"_qs)), readBytes(path(u"out.srt"_qs)));
    }

    // The TMX names another creation tool, and stats lists its entry under "a person" rather than
    // an engine.
    void importedEntriesOfAnotherToolServeEveryEngine()
    {
        // Written by another tool: a person's translations, for any engine.
        writeBytes(path(u"glossary.tmx"_qs),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\">\n"
            "<header creationtool=\"OtherTool\" creationtoolversion=\"1\" srclang=\"en\" "
            "datatype=\"plaintext\" "
            "segtype=\"sentence\" adminlang=\"en\" o-tmf=\"x\"/>\n<body>\n"
            "<tu><tuv xml:lang=\"en\"><seg>Yeah.</seg></tuv><tuv xml:lang=\"de\"><seg>Ja, "
            "klar.</seg></tuv></tu>\n"
            "</body>\n</tmx>\n");
        const CliResult imported = run({ u"memory"_qs, u"import"_qs, u"glossary.tmx"_qs });
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        const CliResult stats = run({ u"memory"_qs, u"stats"_qs });
        QVERIFY2(stats.out.contains(u"en -> de  a person: 1 entry"_qs), qPrintable(stats.out));

        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        // With --engine azure the imported "Yeah." still serves both of its cues: only the other
        // two texts are sent, and "2 lines from the memory" counts those two cues.
        const CliResult r = run(translate(server, u"film.srt"_qs, u"out.srt"_qs));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(sentTexts(server), QStringList({ u"What?"_qs, u"Tom & \"Jerry\" <3"_qs }));
        QVERIFY2(r.err.contains(u"; 2 lines from the memory"_qs), qPrintable(r.err));
        // Two occurrences, one for each "Yeah." cue of the film.
        QCOMPARE(readBytes(path(u"out.srt"_qs)).count("\r\nJa, klar.\r\n"), 2);
    }

    // The second tu and the tmx element are never closed, so the XML is malformed. The first,
    // complete tu must not be imported either: 0 entries in all.
    void brokenTmxImportsNothing()
    {
        writeBytes(path(u"broken.tmx"_qs),
            "<?xml version=\"1.0\"?>\n<tmx version=\"1.4\">\n<header srclang=\"en\"/>\n<body>\n"
            "<tu><tuv xml:lang=\"en\"><seg>Yes</seg></tuv><tuv xml:lang=\"de\"><seg>Ja</seg></tuv></tu>\n"
            "<tu><tuv xml:lang=\"en\"><seg>No</seg></tuv>\n</body>\n");
        const CliResult r = run({ u"memory"_qs, u"import"_qs, u"broken.tmx"_qs });
        QCOMPARE(r.exitCode, 3);
        // The error has to point at a line in the file.
        QVERIFY2(r.err.contains(u"line"_qs), qPrintable(r.err));
        const CliResult stats = run({ u"memory"_qs, u"stats"_qs });
        QCOMPARE(stats.exitCode, 0);
        QVERIFY2(stats.out.endsWith(u"0 entries in all\n"_qs), qPrintable(stats.out));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("no memory command") << QStringList { u"memory"_qs } << u"missing memory command"_qs;
        QTest::newRow("unknown memory command")
            << QStringList { u"memory"_qs, u"purge"_qs } << u"unknown memory command \"purge\""_qs;
        QTest::newRow("export without a file")
            << QStringList { u"memory"_qs, u"export"_qs } << u"missing FILE.tmx after memory export"_qs;
        QTest::newRow("export with --from alone") << QStringList { u"memory"_qs, u"export"_qs, u"a.tmx"_qs,
            u"--from"_qs, u"en"_qs } << u"--from and --to together"_qs;
        QTest::newRow("stats with --to") << QStringList { u"memory"_qs, u"stats"_qs, u"--to"_qs, u"de"_qs }
                                         << u"--from and --to belong"_qs;
        QTest::newRow("memory with --engine") << QStringList { u"memory"_qs, u"stats"_qs, u"--engine"_qs,
            u"azure"_qs } << u"--engine belongs to translate"_qs;
        QTest::newRow("--memory and --no-memory") << QStringList { u"translate"_qs, u"film.srt"_qs, u"-o"_qs,
            u"o.srt"_qs, u"--memory"_qs, u"m"_qs, u"--no-memory"_qs }
                                                  << u"--memory FILE and --no-memory do not go together"_qs;
        // An empty string is passed as the FILE argument, not a missing one.
        QTest::newRow("--memory without a name") << QStringList { u"memory"_qs, u"stats"_qs, u"--memory"_qs,
            QString() } << u"--memory needs a FILE name"_qs;
        QTest::newRow("convert with --no-memory") << QStringList { u"convert"_qs, u"film.srt"_qs, u"-o"_qs,
            u"o.srt"_qs, u"--no-memory"_qs } << u"--no-memory belongs to translate"_qs;
    }

    // Exit code 2 marks a usage error. A refused command must also leave no default memory.sqlite
    // behind.
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const CliResult r = run(arguments);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refused command makes no memory.
        QVERIFY(!QFileInfo::exists(path(u"memory.sqlite"_qs)));
    }
};

LUMACUE_TEST_MAIN(TestCliMemory)
#include "tst_climemory.moc"
