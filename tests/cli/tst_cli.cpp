// lumacue-cli as scripts call it: the built program against a stand-in Azure on 127.0.0.1.
#include "cli/clicommand.h"
#include "cli/inputfiles.h"
#include "clirun.h"
#include "engines/apertium/apertiumdirections.h"
#include "fakeazureserver.h"
#include "fakedeeplserver.h"
#include "fakelibretranslateserver.h"
#include "fakellmserver.h"
#include "standinhttpserver.h"
#include "subtitles/tags.h"
#include "support/testsupport.h"

#ifdef LUMACUE_HAVE_ARGOS_STANDIN
#include "argosstandin.h"
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Timing lines of a first and a second SubRip cue. Each sits on the second line of its cue.
const QByteArray Timing1 = "00:00:01,000 --> 00:00:02,000";
const QByteArray Timing2 = "00:00:03,000 --> 00:00:04,000";

// count text lines "line 1" ... : the Azure client's first batch takes eight.
QByteArray numberedLines(int count)
{
    QByteArray lines;
    for (int i = 1; i <= count; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    return lines;
}

QByteArray tenLines()
{
    return numberedLines(10);
}

// A SubRip file of count cues, cue i from i to i + 0.5 seconds saying
// "<word> i": the Azure client's first batch takes the first eight.
QByteArray subRipCues(int count, const QByteArray &word)
{
    // For example, i = 3 gives "3\r\n00:00:03,000 --> 00:00:03,500\r\n<word> 3\r\n\r\n". The
    // seconds field holds i itself, so counts up to 59 give valid timings. The tests use 10.
    QByteArray cues;
    for (int i = 1; i <= count; ++i) {
        const QByteArray second = QByteArray::number(i).rightJustified(2, '0');
        cues += QByteArray::number(i) + "\r\n00:00:" + second + ",000 --> 00:00:" + second + ",500\r\n" + word
            + ' ' + QByteArray::number(i) + "\r\n\r\n";
    }
    return cues;
}

FakeAzureServer::Response silence()
{
    FakeAzureServer::Response response;
    // A silent response is never sent. The client waits until its own deadline or until it gets a
    // signal, which is what the signal tests rely on.
    response.action = FakeAzureServer::Response::Action::Silent;
    return response;
}

// A file whose name is the given bytes, which need not be UTF-8.
bool writeRawName(const QByteArray &path, const QByteArray &bytes)
{
    // POSIX open takes the bytes as they are. A path passed through QString would be encoded and
    // could not hold a byte that is not UTF-8.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A failed write returns -1, which never equals a size. A short write is also caught as a
    // failure.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The descriptor is closed even after a failed write. The result is true only when both the
    // write and the close succeeded.
    return ::close(fd) == 0 && written;
}

} // namespace

// Each test function gets a fresh copy of the built lumacue-cli in its own temporary folder and
// runs it as a child process. The fake servers live in this test process and answer while the test
// waits for the child. init() resets the folder, PATH and extra variables before every function.
class TestCli : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() for every test function. The old folder and everything a test left in it
    // are removed along with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program; // a copy of lumacue-cli in a folder of its own: its data folder
    QString m_folder;
    QString m_pathVariable; // PATH of the program when not null
    QHash<QString, QString> m_environment; // more variables of the program

    // m_folder ends in '/', so path("in.srt") is the folder plus that name, and path(QString()) is
    // the folder itself.
    QString path(const QString &name) const { return m_folder + name; }

    // What `apertium -u DIRECTION` answers for each line alone, tidied: a
    // blank line between them keeps each a paragraph of its own.
    static QList<QByteArray> apertiumAnswers(const QString &direction, const QList<QByteArray> &lines)
    {
        // The real apertium is run on the given lines. The result is an empty list if it does not
        // finish within 60 s, which makes the callers' size checks fail.
        QProcess reference;
        reference.start(QStringLiteral("apertium"), { QStringLiteral("-u"), direction });
        QByteArray input;
        for (const QByteArray &line : lines)
            input += line + "\n\n";
        reference.write(input);
        reference.closeWriteChannel();
        if (!reference.waitForFinished(60000))
            return {};
        // Splitting on '\n' gives the paragraph answers and blank pieces between them. Trimming,
        // collapsing runs of spaces and dropping empty pieces leaves one entry per input line.
        QList<QByteArray> answers = reference.readAllStandardOutput().split('\n');
        // As a run writes them: blanks at both ends off, runs of them made one.
        for (QByteArray &answer : answers) {
            answer = answer.trimmed();
            while (answer.contains("  "))
                answer.replace("  ", " ");
        }
        answers.removeAll(QByteArray());
        return answers;
    }

    void writeSettings(const QByteArray &lines)
    {
        // The file goes beside the program copy, under a [Settings] section. The caller's lines
        // must carry their own CR LF ends.
        writeBytes(path(QStringLiteral("settings.ini")), "[Settings]\r\n" + lines);
    }

    // Runs the copy while this process keeps serving the stand-in service.
    CliResult run(const QStringList &arguments, const QByteArray &key = "env-key")
    {
        QProcess process;
        // The environment is prepared before runToEnd starts the program, since QProcess reads it
        // at start.
        prepare(process, key);
        return runToEnd(process, m_program, arguments);
    }

    void prepare(QProcess &process, const QByteArray &key = "env-key")
    {
        // The child gets the system environment minus any inherited Azure key. Its session bus
        // points at a path that does not exist, its config folder sits inside the test folder, and
        // DISPLAY is removed. m_environment is applied last, so a test's own variables override
        // all of these.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LUMACUE_AZURE_KEY"));
        // A null key leaves the variable out, which the missing-key and stored-key tests need. An
        // empty but non-null key would set it to an empty string.
        if (!key.isNull())
            env.insert(QStringLiteral("LUMACUE_AZURE_KEY"), QString::fromUtf8(key));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=/nonexistent/lumacue-test-bus"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.remove(QStringLiteral("DISPLAY"));
        if (!m_pathVariable.isNull())
            env.insert(QStringLiteral("PATH"), m_pathVariable);
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        // Relative names in the arguments, such as in.srt or films, resolve in the test folder.
        process.setWorkingDirectory(m_folder);
    }

    QStringList jobArguments(const FakeAzureServer &server, const QStringList &more) const
    {
        // Inputs and options from more come right after "translate". Azure, --from en and the
        // endpoint follow. No -o is added, so more must carry -d OUTDIR or its own output.
        return QStringList { QStringLiteral("translate") } + more
            + QStringList { QStringLiteral("--engine"), QStringLiteral("azure"), QStringLiteral("--from"),
                  QStringLiteral("en"), QStringLiteral("--endpoint"), server.endpoint() };
    }

    // The entries of a folder, hidden ones too, sorted.
    QStringList entriesOf(const QString &folder) const
    {
        // Hidden entries are included and sorted by name, so a leftover temporary or dot file
        // shows up in a comparison.
        return QDir(path(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QStringList translateArguments(const FakeAzureServer &server, const QStringList &more = {}) const
    {
        // in.srt is translated to out.srt through Azure with no --from or --to. The settings or
        // the defaults choose the languages, and the fake server's answers carry "[ja]".
        return QStringList { QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--endpoint"), server.endpoint() }
        + more;
    }

private slots:
    void init()
    {
        // Runs before every test function. Each starts with a new folder, PATH taken from the
        // system, and no extra variables.
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->path() + u'/';
        m_program = path(QStringLiteral("lumacue-cli"));
        m_pathVariable = QString();
        m_environment.clear();
        // The program is copied from beside the test binary into the temporary folder. That folder
        // then serves as its data folder, which is where argos_worker.py is expected to land.
        QVERIFY(
            QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"), m_program));
        // The owner's execute bit is added so the copy can be started.
        QVERIFY(QFile::setPermissions(m_program, QFile::permissions(m_program) | QFileDevice::ExeOwner));
    }

    void versionAndHelp()
    {
        const CliResult version = run({ QStringLiteral("--version") });
        QCOMPARE(version.exitCode, 0);
        // The whole of standard output is compared, trailing newline included.
        QCOMPARE(version.out, QStringLiteral("Lumacue 2.6\n"));
        const CliResult help = run({ QStringLiteral("--help") });
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(QStringLiteral("lumacue-cli translate INPUT -o OUTPUT --engine ENGINE")));
        // Every registered engine is offered, with its own options.
        QVERIFY(help.out.contains(QStringLiteral("  --engine argos|azure|apertium")));
        QVERIFY(help.out.contains(QStringLiteral("  --region REGION        Azure region")));
        QVERIFY(help.out.contains(QStringLiteral("  --python DIR           the Python environment")));
        QVERIFY(help.out.contains(QStringLiteral("LUMACUE_AZURE_KEY")));
        QVERIFY(help.out.contains(QStringLiteral("lumacue-cli convert INPUT -o OUTPUT")));
        QVERIFY(help.out.contains(QStringLiteral("  4  OUTPUT was written")));
        QVERIFY(help.out.contains(
            QStringLiteral("  --jobs N               with -d: translate up to N files at once")));
    }

    void usageErrors_data()
    {
        // For every row, usageErrors expects exit status 2, the reason on standard error after
        // "lumacue-cli: ", and no out.srt.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        const QString in = QStringLiteral("in.srt");
        const QString o = QStringLiteral("-o");
        const QString out = QStringLiteral("out.srt");
        const QString engine = QStringLiteral("--engine");
        const QString azure = QStringLiteral("azure");
        QTest::newRow("nothing") << QStringList() << QStringLiteral("missing command");
        QTest::newRow("unknown command")
            << QStringList { QStringLiteral("transform"), in } << QStringLiteral("unknown command");
        QTest::newRow("convert without output")
            << QStringList { QStringLiteral("convert"), in } << QStringLiteral("-o OUTPUT");
        QTest::newRow("convert with an engine") << QStringList { QStringLiteral("convert"), in, o, out,
            engine, azure } << QStringLiteral("--engine belongs to translate");
        QTest::newRow("convert continues nothing") << QStringList { QStringLiteral("convert"), in, o, out,
            QStringLiteral("--continue") } << QStringLiteral("--continue belongs to translate");
        QTest::newRow("convert keeps no tags") << QStringList { QStringLiteral("convert"), in, o, out,
            QStringLiteral("--keep-tags") } << QStringLiteral("--keep-tags belongs to translate");
        QTest::newRow("tags kept and not")
            << QStringList { QStringLiteral("translate"), in, o, out, engine, azure,
                   QStringLiteral("--keep-tags"), QStringLiteral("--no-keep-tags") }
            << QStringLiteral("--keep-tags and --no-keep-tags do not go together");
        QTest::newRow("styles without names") << QStringList { QStringLiteral("translate"), in, o, out,
            engine, azure, QStringLiteral("--skip-styles"), QStringLiteral(" , ") }
                                              << QStringLiteral("--skip-styles takes style names");
        QTest::newRow("unknown option") << QStringList { QStringLiteral("translate"), in, o, out, engine,
            azure, QStringLiteral("--key"), QStringLiteral("k") }
                                        << QStringLiteral("Unknown option");
        QTest::newRow("no output") << QStringList { QStringLiteral("translate"), in, engine, azure }
                                   << QStringLiteral("-o OUTPUT");
        QTest::newRow("no engine") << QStringList { QStringLiteral("translate"), in, o, out }
                                   << QStringLiteral("--engine");
        QTest::newRow("unknown engine") << QStringList { QStringLiteral("translate"), in, o, out, engine,
            QStringLiteral("systran") } << QStringLiteral("unknown engine \"systran\": use argos, azure");
        QTest::newRow("unknown code") << QStringList { QStringLiteral("translate"), in, o, out, engine, azure,
            QStringLiteral("--from"), QStringLiteral("xx") }
                                      << QStringLiteral("unknown language code \"xx\"");
        QTest::newRow("argos code not in table") << QStringList { QStringLiteral("translate"), in, o, out,
            engine, QStringLiteral("argos"), QStringLiteral("--to"), QStringLiteral("af") }
                                                 << QStringLiteral("unknown language code \"af\"");
        QTest::newRow("two inputs") << QStringList { QStringLiteral("translate"), in, in, o, out, engine,
            azure } << QStringLiteral("unexpected argument");
        const QString d = QStringLiteral("-d");
        const QString folder = QStringLiteral("outdir");
        QTest::newRow("both -o and -d") << QStringList { QStringLiteral("translate"), in, o, out, d, folder,
            engine, azure } << QStringLiteral("do not go together");
        // An empty string after -d counts as no OUTDIR.
        QTest::newRow("-d without a folder") << QStringList { QStringLiteral("translate"), in, d, QString(),
            engine, azure } << QStringLiteral("missing OUTDIR");
        QTest::newRow("overwrite without -d") << QStringList { QStringLiteral("translate"), in, o, out,
            engine, azure, QStringLiteral("--overwrite") }
                                              << QStringLiteral("--overwrite belongs to -d OUTDIR");
        QTest::newRow("recursive without -d")
            << QStringList { QStringLiteral("translate"), in, o, out, engine, azure, QStringLiteral("-r") }
            << QStringLiteral("--recursive belongs to -d OUTDIR");
        const QString jobs = QStringLiteral("--jobs");
        const QString jobsRange = QStringLiteral("--jobs takes a number of files from 1 to 16, not ");
        // 0, 17 and "four" all fall outside 1 to 16 or are not numbers. Each gets the same message
        // with the value quoted.
        QTest::newRow("no jobs") << QStringList { QStringLiteral("translate"), in, d, folder, engine, azure,
            jobs, QStringLiteral("0") }
                                 << jobsRange + u"\"0\""_qs;
        QTest::newRow("too many jobs") << QStringList { QStringLiteral("translate"), in, d, folder, engine,
            azure, jobs, QStringLiteral("17") }
                                       << jobsRange + u"\"17\""_qs;
        QTest::newRow("jobs not a number") << QStringList { QStringLiteral("translate"), in, d, folder,
            engine, azure, jobs, QStringLiteral("four") }
                                           << jobsRange + u"\"four\""_qs;
        QTest::newRow("jobs without -d") << QStringList { QStringLiteral("translate"), in, o, out, engine,
            azure, jobs, QStringLiteral("2") }
                                         << QStringLiteral("--jobs belongs to -d OUTDIR");
        // --max-line and --max-lines share one range, 1 to 1000. The message names the option and
        // quotes the value.
        const QString readingRange = QStringLiteral(" takes a number from 1 to 1000, not ");
        QTest::newRow("line length not a number") << QStringList { QStringLiteral("translate"), in, o, out,
            engine, azure, QStringLiteral("--max-line"), QStringLiteral("wide") }
                                                  << u"--max-line"_qs + readingRange + u"\"wide\""_qs;
        QTest::newRow("no lines a cue") << QStringList { QStringLiteral("translate"), in, o, out, engine,
            azure, QStringLiteral("--max-lines"), QStringLiteral("0") }
                                        << u"--max-lines"_qs + readingRange + u"\"0\""_qs;
        QTest::newRow("report of a folder job") << QStringList { QStringLiteral("translate"), in, d, folder,
            engine, azure, QStringLiteral("--report"), QStringLiteral("r.csv") }
                                                << QStringLiteral("--report belongs to -o OUTPUT");
        QTest::newRow("convert fits nothing") << QStringList { QStringLiteral("convert"), in, o, out,
            QStringLiteral("--no-fit") } << QStringLiteral("--no-fit belongs to translate");
        QTest::newRow("convert into a folder") << QStringList { QStringLiteral("convert"), in, d, folder }
                                               << QStringLiteral("--output-dir belongs to translate");
        // A file: address is refused as an endpoint. Only the option's name is checked here.
        QTest::newRow("bad endpoint") << QStringList { QStringLiteral("translate"), in, o, out, engine, azure,
            QStringLiteral("--endpoint"), QStringLiteral("file:///etc") }
                                      << QStringLiteral("--endpoint");
        // Every engine that takes an address takes it as --endpoint, by the
        // one rule: a query would swallow the path put after it.
        for (const char *id : { "azure", "deepl", "libretranslate", "llm" })
            QTest::newRow(qPrintable(u"endpoint with a query, "_qs + QLatin1StringView(id)))
                << QStringList { QStringLiteral("translate"), in, o, out, engine, QString::fromLatin1(id),
                       QStringLiteral("--endpoint"), QStringLiteral("https://example.org/?x=1") }
                << QStringLiteral("--endpoint \"https://example.org/?x=1\" is not an http or https address");
        const QString libre = QStringLiteral("libretranslate");
        // --server is checked by the same rule as --endpoint, and the message names the option
        // that was given.
        QTest::newRow("--server, the older name, by the same rule")
            << QStringList { QStringLiteral("translate"), in, o, out, engine, libre,
                   QStringLiteral("--server"), QStringLiteral("ftp://example.org") }
            << QStringLiteral("--server \"ftp://example.org\" is not");
        QTest::newRow("--server and --endpoint")
            << QStringList { QStringLiteral("translate"), in, o, out, engine, libre,
                   QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9"),
                   QStringLiteral("--endpoint"), QStringLiteral("http://127.0.0.1:9") }
            << QStringLiteral("--endpoint and --server name the same setting: give one");
        QTest::newRow("--server of another engine")
            << QStringList { QStringLiteral("translate"), in, o, out, engine, azure,
                   QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9") }
            << QStringLiteral("--server belongs to --engine libretranslate");
        // A region of blank characters is treated as no region.
        QTest::newRow("empty region") << QStringList { QStringLiteral("translate"), in, o, out, engine, azure,
            QStringLiteral("--region"), QStringLiteral(" ") }
                                      << QStringLiteral("no Azure region");
        // The Python folder is checked for existence before anything runs.
        QTest::newRow("missing python folder") << QStringList { QStringLiteral("translate"), in, o, out,
            engine, QStringLiteral("argos"), QStringLiteral("--python"), QStringLiteral("/nonexistent/venv") }
                                               << QStringLiteral("File not found");
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        // in.srt exists, so every refusal comes from the arguments and not from a missing input.
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        const CliResult r = run(arguments);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QVERIFY(r.err.startsWith(QStringLiteral("lumacue-cli: ")));
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
    }

    void missingKey()
    {
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        // The key is null, so the environment has no Azure key, and no settings file holds one.
        const CliResult r
            = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
                      QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("azure") },
                QByteArray());
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("LUMACUE_AZURE_KEY")), qPrintable(r.err));
        // Exactly one newline: the whole message is a single line.
        QCOMPARE(r.err.count(u'\n'), 1); // one line that says what to do
    }

    void wholePathWithStoredSettings()
    {
        // No key is passed in the environment, so the stored key and region must be used. The
        // input mixes a legacy code-page byte with CR LF and LF-only ends.
        FakeAzureServer server;
        // Loaded as Load does: a legacy code page line, CR LF and LF mixed.
        writeBytes(path(QStringLiteral("in.srt")),
            "1\r\n00:00:01,000 --> 00:00:02,000\r\nIt's \"caf\xE9\"\n\r\n2\r\n00:00:03,000 --> "
            "00:00:04,000\r\nBye\\now\r\n");
        writeSettings(
            "KeyAzure=stored-key\r\nRegion=westeurope\r\nAzureFrom=French [fr]\r\nAzureTo=German [de]\r\n");
        const CliResult r
            = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
                      QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
                      QStringLiteral("--endpoint"), server.endpoint() },
                QByteArray());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Both text lines go in one request.
        QCOMPARE(server.requests().size(), 1);
        const FakeAzureServer::Request first = server.requests().constFirst();
        QCOMPARE(first.texts.size(), 2);
        // "French [fr]" and "German [de]" give from=fr and to=de, the codes inside the brackets.
        QCOMPARE(first.target, QByteArray("/translate?api-version=3.0&from=fr&to=de"));
        QCOMPARE(first.headers.value("ocp-apim-subscription-key"), QByteArray("stored-key"));
        QCOMPARE(first.headers.value("ocp-apim-subscription-region"), QByteArray("westeurope"));
        // The legacy byte arrives decoded in the request text as é.
        QCOMPARE(first.text, QStringLiteral("It's \"café\""));
        // Output is UTF-8 with a byte-order mark and CR LF throughout. The LF-only line is written
        // with CR LF, and the backslash in "Bye\now" is kept as written.
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            Bom
                + "1\r\n00:00:01,000 --> 00:00:02,000\r\n[ja] It's \"caf\xC3\xA9\"\r\n\r\n2\r\n"
                  "00:00:03,000 --> 00:00:04,000\r\n[ja] Bye\\now\r\n");
        QVERIFY(r.err.contains(QStringLiteral("Sent Characters: ")));
        // The stored key must not be printed.
        QVERIFY(!r.err.contains(QStringLiteral("stored-key")));
    }

    void argumentsOverStoredSettings()
    {
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("in.txt")), "Hello\r\n");
        writeSettings("Region=westeurope\r\nAzureFrom=French [fr]\r\n");
        // --from, --to and --region override the stored region and source, and the key comes from
        // the environment.
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.txt"), QStringLiteral("-o"),
            QStringLiteral("out.txt"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--from"), QStringLiteral("pt-pt"), QStringLiteral("--to"),
            QStringLiteral("zh-Hans"), QStringLiteral("--region"), QStringLiteral("japaneast"),
            QStringLiteral("--endpoint"), server.endpoint() });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(server.requests().constFirst().target,
            QByteArray("/translate?api-version=3.0&from=pt-pt&to=zh-Hans"));
        QCOMPARE(
            server.requests().constFirst().headers.value("ocp-apim-subscription-key"), QByteArray("env-key"));
        QCOMPARE(server.requests().constFirst().headers.value("ocp-apim-subscription-region"),
            QByteArray("japaneast"));
    }

    // A settings file that would hang or exhaust the reader is neither read
    // nor written: the job runs on the defaults and says so once.
    void unusableSettingsFileIsLeftAlone()
    {
        // A FIFO named settings.ini would block a reader that opens it. The run must still succeed
        // on the defaults and say so once.
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        const QByteArray settingsPath = QFile::encodeName(path(QStringLiteral("settings.ini")));
        QCOMPARE(::mkfifo(settingsPath.constData(), 0600), 0);
        const CliResult r = run(translateArguments(server));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err.count(QStringLiteral("The default settings are used.")), 1);
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), Bom + "[ja] Hello\r\n");
        struct stat info;
        QCOMPARE(::stat(settingsPath.constData(), &info), 0);
        // It is still a FIFO afterwards, so nothing was written over it.
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    void runFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        // requests is the number the server must see. For 400: the batch of three lines, then
        // "one" alone, which passes, then "two" alone, which fails and ends the run before "three"
        // is sent.
        QTest::addColumn<int>("requests");
        // The batch fails, then its lines go alone: "one" passes, "two" fails.
        QTest::newRow("error object")
            << 400 << QStringLiteral("two\nen-ja\n\nAzure Response:\n{\"error\"") << 3;
        QTest::newRow("key refused") << 401 << QStringLiteral("Check the API key") << 1;
        // 500, 502, 504, 408 and 529 are asked again first.
        QTest::newRow("server error") << 501 << QStringLiteral("501") << 1;
    }

    void runFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        FakeAzureServer server;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            // Only a request holding exactly the text "one" is answered. Everything else gets the
            // row's status with an error code of status times 1000, for example 400000.
            if (request.texts == QStringList { QStringLiteral("one") })
                return FakeAzureServer::echo(request);
            FakeAzureServer::Response r;
            r.status = status;
            r.body
                = "{\"error\":{\"code\":" + QByteArray::number(status * 1000) + ",\"message\":\"denied\"}}";
            return r;
        });
        writeBytes(path(QStringLiteral("in.srt")), "one\r\ntwo\r\nthree\r\n");
        // An existing out.srt must come through a failed run unchanged.
        writeBytes(path(QStringLiteral("out.srt")), "untouched");
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--endpoint"), server.endpoint() });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        // The key from the environment must not be printed.
        QVERIFY(!r.err.contains(QStringLiteral("env-key")));
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), QByteArray("untouched"));
    }

    void refusedAnswerSaysWhyAndWhatItCost_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("an id not asked for")
            << QStringLiteral("extra") << QStringLiteral("The answer has an id 999 that was not asked for.");
        QTest::newRow("a cut answer") << QStringLiteral("cut") << QStringLiteral("cut off at the token limit");
    }
    void refusedAnswerSaysWhyAndWhatItCost()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        // The model never answers the second line as asked.
        FakeLlmServer server;
        server.setHandler([&](const FakeLlmServer::Request &r) {
            // Requests without "two" are answered normally. For "two", "cut" drops the last four
            // characters of the JSON and reports a length stop, while "extra" adds an id 999 that
            // was never asked for.
            if (!r.texts.contains(QStringLiteral("two")))
                return FakeLlmServer::translate(r);
            auto members = FakeLlmServer::translations(r);
            if (fault == u"cut")
                return FakeLlmServer::chat(FakeLlmServer::jsonObject(members).chopped(4), r, QStringLiteral("length"));
            members.append({ QStringLiteral("999"), QStringLiteral("[es] nobody asked") });
            return FakeLlmServer::chat(FakeLlmServer::jsonObject(members), r);
        });
        writeBytes(path(QStringLiteral("in.srt")), "one\r\ntwo\r\nthree\r\n");
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("llm"), QStringLiteral("--endpoint"),
            server.baseAddress(), QStringLiteral("--model"), QStringLiteral("m"), QStringLiteral("--from"),
            QStringLiteral("en"), QStringLiteral("--to"), QStringLiteral("es") });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        // What the server counted is said on failure too.
        QVERIFY2(r.err.contains(QRegularExpression(QStringLiteral("Tokens: [0-9,]+ sent, [0-9,]+ received"))),
            qPrintable(r.err));
        // Line one was done before the refusal, so it is kept with empty lines for two and three.
        QCOMPARE(readBytes(path(QStringLiteral("out.srt.partial"))), Bom + "[es] one\r\n\r\n\r\n");
    }

    void failureLeavesPartialAndContinueFinishes()
    {
        FakeAzureServer server;
        bool failing = true;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            // The request being handled is already in requests(). size() > 1 therefore fails the
            // second request onward, and the first batch of eight comes back.
            if (failing && server.requests().size() > 1) {
                FakeAzureServer::Response r;
                r.status = 501; // not asked again
                return r;
            }
            return FakeAzureServer::echo(request);
        });
        writeBytes(path(QStringLiteral("in.srt")), tenLines());
        CliResult r = run(translateArguments(server));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("out.srt.partial")), qPrintable(r.err));
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
        QByteArray partial = Bom;
        for (int i = 1; i <= 10; ++i)
            partial += (i <= 8 ? "[ja] line " + QByteArray::number(i) : QByteArray()) + "\r\n";
        QCOMPARE(readBytes(path(QStringLiteral("out.srt.partial"))), partial);

        failing = false;
        server.clearRequests();
        // With --continue only the two missing lines are sent, in one request, and the .partial is
        // removed once out.srt is written.
        r = run(translateArguments(server, { QStringLiteral("--continue") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().texts, QStringList({ u"line 9"_qs, u"line 10"_qs }));
        QByteArray whole = Bom;
        for (int i = 1; i <= 10; ++i)
            whole += "[ja] line " + QByteArray::number(i) + "\r\n";
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), whole);
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt.partial"))));
    }

    void continueChecksThePartial_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("sent");

        // INPUT has seven lines: 1, Timing1, Hello, a blank, 2, Timing2, World. Every partial
        // below is read against them line by line.
        const QByteArray cueOne = "1\r\n" + Timing1 + "\r\n";
        QTest::newRow("matching, second cue not reached") << Bom + cueOne + "[ja] Hello\r\n\r\n\r\n\r\n\r\n"
                                                          << 0 << QString() << QStringList { u"World"_qs };
        // Seven empty lines without a byte-order mark are accepted, and both texts are sent.
        QTest::newRow("matching, nothing done") << QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\n") << 0
                                                << QString() << QStringList { u"Hello"_qs, u"World"_qs };
        QTest::newRow("matching, all done")
            << Bom + cueOne + "[ja] Hello\r\n\r\n2\r\n" + Timing2 + "\r\nDone\r\n"
            << 0 << QString() << QStringList();
        // Six lines against INPUT's seven is refused with both counts.
        QTest::newRow("a line fewer") << Bom + cueOne + "[ja] Hello\r\n\r\n\r\n\r\n"
                                      << 2 << u"it has 6 lines where INPUT has 7"_qs << QStringList();
        QTest::newRow("another file's timing")
            << Bom + "1\r\n00:09:00,000 --> 00:09:02,000\r\n[ja] Hello\r\n\r\n\r\n\r\n\r\n"
            << 2 << u"line 2 is \"00:09:00,000 --> 00:09:02,000\""_qs << QStringList();
        QTest::newRow("a timing line where INPUT has text") << Bom + cueOne + Timing1 + "\r\n\r\n\r\n\r\n\r\n"
                                                            << 2 << u"line 3 is"_qs << QStringList();
    }

    void continueChecksThePartial()
    {
        QFETCH(QByteArray, partial);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QStringList, sent);
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("in.srt")),
            "1\r\n" + Timing1 + "\r\nHello\r\n\r\n2\r\n" + Timing2 + "\r\nWorld\r\n");
        writeBytes(path(QStringLiteral("out.srt.partial")), partial);
        const CliResult r = run(translateArguments(server, { QStringLiteral("--continue") }));
        // 0 for an accepted partial, 2 for a refused one.
        QVERIFY2(r.exitCode == status, qPrintable(r.err));
        QStringList sentTexts;
        for (const FakeAzureServer::Request &request : server.requests())
            sentTexts += request.texts;
        QCOMPARE(sentTexts, sent);
        if (status != 0) {
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
            // Refused: nothing written, nothing lost.
            QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
            QCOMPARE(readBytes(path(QStringLiteral("out.srt.partial"))), partial);
            return;
        }
        const QByteArray out = readBytes(path(QStringLiteral("out.srt")));
        QVERIFY2(out.startsWith(Bom + "1\r\n" + Timing1 + "\r\n[ja] Hello\r\n\r\n2\r\n" + Timing2 + "\r\n"),
            out.constData());
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt.partial"))));
    }

    void continueWithoutPartialTranslatesEverything()
    {
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        const CliResult r = run(translateArguments(server, { QStringLiteral("--continue") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("not found")));
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), Bom + "[ja] Hello\r\n");
    }

    // Saved part way, a file stays one a player reads: every cue number,
    // timing and header line is there, only the texts not reached are empty.
    void partialIsASubtitleFileAndContinues_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<QByteArray>("format"); // as ffprobe names it
        QTest::addColumn<QStringList>("cueStarts"); // of the cues ffprobe finds in the partial

        // The partial is the full translation with the texts of cues 9 and 10 emptied. Their
        // numbers and timings stay.
        QByteArray partial = Bom + subRipCues(10, "[ja] line");
        for (const QByteArray text : { "[ja] line 9", "[ja] line 10" })
            partial.replace(text + "\r\n", "\r\n");
        // ffprobe prints start times as seconds with six decimals, for example "3.000000".
        QStringList starts;
        for (int i = 1; i <= 8; ++i)
            starts.append(QStringLiteral("%1.000000").arg(i));
        // In the SubRip row only the eight cues that have text are expected as packets.
        QTest::newRow("SubRip") << subRipCues(10, "line") << partial << QByteArray("srt") << starts;

        const QByteArray head
            = "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
              "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
              "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
              "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,"
              "10,10,10,1\r\n\r\n[Events]\r\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
        QByteArray script = head;
        partial = Bom + head;
        starts.clear();
        for (int i = 1; i <= 10; ++i) {
            const QByteArray fields
                = "Dialogue: 0,0:00:" + QByteArray::number(i).rightJustified(2, '0') + ".00,0:00:"
                + QByteArray::number(i).rightJustified(2, '0') + ".50,Default,,0,0,0,,";
            script += fields + "line " + QByteArray::number(i) + "\r\n";
            partial += fields + (i <= 8 ? "[ja] line " + QByteArray::number(i) : QByteArray()) + "\r\n";
            starts.append(QStringLiteral("%1.000000").arg(i));
        }
        QTest::newRow("SubStation script") << script << partial << QByteArray("ass") << starts;
    }

    void partialIsASubtitleFileAndContinues()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, partial);
        QFETCH(QByteArray, format);
        QFETCH(QStringList, cueStarts);
        FakeAzureServer server;
        bool failing = true;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            if (failing && server.requests().size() > 1) {
                FakeAzureServer::Response r;
                r.status = 501; // not asked again
                return r;
            }
            return FakeAzureServer::echo(request);
        });
        writeBytes(path(QStringLiteral("in.srt")), input);
        // --no-memory on both runs means that what is sent depends on the partial alone.
        CliResult r = run(translateArguments(server, { QStringLiteral("--no-memory") }));
        QVERIFY2(r.exitCode == 1, qPrintable(r.err));
        const QString partialPath = path(QStringLiteral("out.srt.partial"));
        QCOMPARE(readBytes(partialPath), partial);

        // With csv=p=0 the code reads the last line as the format name and every line before it as
        // a packet's start time.
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=format_name:packet=pts_time"), QStringLiteral("-of"),
                QStringLiteral("csv=p=0"), partialPath });
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        QList<QByteArray> probed = probe.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(probed.takeLast().trimmed(), format);
        QStringList starts;
        for (const QByteArray &line : probed)
            starts.append(QString::fromLatin1(line.trimmed()));
        QCOMPARE(starts, cueStarts);

        failing = false;
        server.clearRequests();
        r = run(translateArguments(server, { QStringLiteral("--continue"), QStringLiteral("--no-memory") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList sent;
        for (const FakeAzureServer::Request &request : server.requests())
            sent += request.texts;
        QCOMPARE(sent, QStringList({ u"line 9"_qs, u"line 10"_qs }));
        QByteArray whole = Bom + input;
        // Every "line N" of INPUT gets the "[ja] " prefix, giving the whole file as translated.
        for (int i = 10; i >= 1; --i)
            whole.replace("line " + QByteArray::number(i) + "\r\n", "[ja] line " + QByteArray::number(i) + "\r\n");
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), whole);
        // Only out.srt is left: no .partial, no .source and no temporary.
        QCOMPARE(entriesOf(QString()).filter(QStringLiteral("out.srt")), QStringList { u"out.srt"_qs });
    }

    // OUTPUT.partial keeps which INPUT it was made from: two episodes with
    // the same timings pass the line checks, so only that record tells them
    // apart. What is refused is kept as it was, and nothing is sent.
    void continueTakesOnlyItsOwnPartial_data()
    {
        QTest::addColumn<QString>("input"); // the INPUT of the --continue run
        QTest::addColumn<QByteArray>("content"); // written there first; empty: ep0.srt as it is
        // OUTPUT.partial.source written over; null: as saved; empty: removed
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("reason"); // empty: accepted

        // ep1.srt has the same timings but other words. The line checks alone would pass it, so
        // the record must refuse it.
        QTest::newRow("another file with the same timings")
            << u"ep1.srt"_qs << subRipCues(10, "other") << QByteArray()
            << u"it was made from %1ep0.srt, not from %1ep1.srt"_qs;
        // One word of ep0.srt is changed after the first run, and the record must notice.
        QTest::newRow("INPUT changed since") << u"ep0.srt"_qs << subRipCues(10, "line").replace("line 3", "lime 3")
                                             << QByteArray() << u"it was made from %1ep0.srt, which has changed since"_qs;
        // The same content under another name is accepted, so the record does not hold the file to
        // its name.
        QTest::newRow("the same file under another name")
            << u"renamed.srt"_qs << subRipCues(10, "line") << QByteArray() << QString();
        // A JSON object that is not a record is refused and named as such.
        QTest::newRow("a record that is none") << u"ep0.srt"_qs << QByteArray() << QByteArray("{\"size\":1}")
                                               << u"ep.es.srt.partial.source is no record"_qs;
        // An older version kept no record: its .partial goes on the line checks alone.
        QTest::newRow("no record") << u"ep1.srt"_qs << subRipCues(10, "other") << QByteArray("") << QString();
    }

    void continueTakesOnlyItsOwnPartial()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, record);
        QFETCH(QString, reason);
        FakeAzureServer server;
        bool failing = true;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            // The same handler as in the other continue tests: the first batch of eight is
            // answered and the rest fails with 501.
            if (failing && server.requests().size() > 1) {
                FakeAzureServer::Response r;
                r.status = 501; // not asked again
                return r;
            }
            return FakeAzureServer::echo(request);
        });
        const auto arguments = [&](const QString &in) {
            return QStringList { QStringLiteral("translate"), in, QStringLiteral("-o"), QStringLiteral("ep.es.srt"),
                QStringLiteral("--engine"), QStringLiteral("azure"), QStringLiteral("--endpoint"),
                server.endpoint(), QStringLiteral("--no-memory") };
        };
        writeBytes(path(QStringLiteral("ep0.srt")), subRipCues(10, "line"));
        CliResult r = run(arguments(QStringLiteral("ep0.srt")));
        QVERIFY2(r.exitCode == 1, qPrintable(r.err));
        const QString partialPath = path(QStringLiteral("ep.es.srt.partial"));
        const QString recordPath = partialPath + QStringLiteral(".source");
        QVERIFY(QFile::exists(recordPath));
        // An empty content leaves ep0.srt as the first run read it.
        if (!content.isEmpty())
            writeBytes(path(input), content);
        // record: null leaves the saved record as it is, an empty non-null array removes it, and
        // anything else is written over it.
        if (!record.isNull() && record.isEmpty())
            QVERIFY(QFile::remove(recordPath));
        else if (!record.isNull())
            writeBytes(recordPath, record);
        const QByteArray partial = readBytes(partialPath);
        // Kept so a refused run can be shown to leave the record byte for byte.
        const QByteArray recordBefore = QFile::exists(recordPath) ? readBytes(recordPath) : QByteArray();

        failing = false;
        server.clearRequests();
        r = run(arguments(input) << QStringLiteral("--continue"));
        if (!reason.isEmpty()) {
            QVERIFY2(r.exitCode == 2, qPrintable(r.err));
            // The messages name full paths, so %1 is filled with the test folder, which ends in
            // '/'.
            const QString named = reason.contains(u"%1"_qs) ? reason.arg(m_folder) : reason;
            QVERIFY2(r.err.contains(u"cannot continue from ep.es.srt.partial: "_qs + named), qPrintable(r.err));
            QCOMPARE(server.requests().size(), 0);
            QCOMPARE(readBytes(partialPath), partial);
            QCOMPARE(readBytes(recordPath), recordBefore);
            QVERIFY(!QFile::exists(path(QStringLiteral("ep.es.srt"))));
            return;
        }
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList sent;
        for (const FakeAzureServer::Request &request : server.requests())
            sent += request.texts;
        const QByteArray word = input == u"ep1.srt"_qs ? "other" : "line";
        QCOMPARE(sent, QStringList({ QString::fromLatin1(word + " 9"), QString::fromLatin1(word + " 10") }));
        QByteArray translated = Bom + subRipCues(10, "[ja] line");
        for (const QByteArray rest : { "9", "10" })
            translated.replace("[ja] line " + rest + "\r\n", "[ja] " + word + ' ' + rest + "\r\n");
        QCOMPARE(readBytes(path(QStringLiteral("ep.es.srt"))), translated);
        QVERIFY(!QFile::exists(partialPath));
        QVERIFY(!QFile::exists(recordPath));
    }

    void signalDuringABatch_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("status");
        // 130 is 128 plus SIGINT's 2, and 143 is 128 plus SIGTERM's 15.
        QTest::newRow("Ctrl-C") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    // The batch on the wire is given up at once, whatever the server does:
    // this one never answers, and the request's deadline is far off.
    void signalDuringABatch()
    {
        QFETCH(int, signalNumber);
        QFETCH(int, status);
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &) { return silence(); });
        // Eight lines: the most that go together as one cue.
        writeBytes(path(QStringLiteral("in.srt")), numberedLines(8));
        writeBytes(path(QStringLiteral("out.srt")), "untouched");
        QProcess process;
        prepare(process);
        QSignalSpy finished(&process, &QProcess::finished);
        QSignalSpy received(&server, &FakeAzureServer::requestReceived);
        // With --whole-cues the eight lines go as one request, so the signal comes while the only
        // batch is on the wire.
        process.start(m_program, translateArguments(server, { QStringLiteral("--whole-cues") }));
        QVERIFY(process.waitForStarted(10000));
        // Waiting for the request means the signal lands only once the batch is in flight.
        QVERIFY(received.wait(10000));
        QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
        QVERIFY(finished.wait(10000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // A normal exit with a status means the program handled the signal. It did not die by it.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == status, qPrintable(err));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), QByteArray("untouched"));
        // Nothing came back, so no .partial is written.
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt.partial"))));
        QVERIFY2(err.contains(QStringLiteral("nothing was translated")), qPrintable(err));
    }

    // The first batch came back; the second is on the wire and never will.
    void signalDuringTheSecondBatchKeepsWhatWasDone()
    {
        FakeAzureServer server;
        server.setHandler([&server](const FakeAzureServer::Request &request) {
            return server.requests().size() == 1 ? FakeAzureServer::echo(request) : silence();
        });
        writeBytes(path(QStringLiteral("in.srt")), tenLines());
        QProcess process;
        prepare(process);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program, translateArguments(server));
        QVERIFY(process.waitForStarted(10000));
        // QTRY polls with the event loop running, so the server in this process keeps answering
        // while the test waits.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        QVERIFY(finished.wait(10000));
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(server.requests().size(), 2);
        QByteArray partial = Bom;
        for (int i = 1; i <= 10; ++i)
            partial += (i <= 8 ? "[ja] line " + QByteArray::number(i) : QByteArray()) + "\r\n";
        QCOMPARE(readBytes(path(QStringLiteral("out.srt.partial"))), partial);
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
    }

    void outputThatIsInputIsRefused_data()
    {
        QTest::addColumn<QString>("output");
        // Four names of the same file: the name itself, a path through sub/.., a symbolic link and
        // a hard link. The hard link shares no path with in.srt and must still be refused.
        QTest::newRow("the same name") << QStringLiteral("in.srt");
        QTest::newRow("another spelling") << QStringLiteral("./sub/../in.srt");
        QTest::newRow("a symbolic link") << QStringLiteral("link.srt");
        QTest::newRow("a hard link") << QStringLiteral("hard.srt");
    }

    void outputThatIsInputIsRefused()
    {
        QFETCH(QString, output);
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        // sub must exist for "./sub/../in.srt" to resolve.
        QDir().mkpath(path(QStringLiteral("sub")));
        QVERIFY(QFile::link(path(QStringLiteral("in.srt")), path(QStringLiteral("link.srt"))));
        QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("in.srt"))).constData(),
                     QFile::encodeName(path(QStringLiteral("hard.srt"))).constData()),
            0);
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            output, QStringLiteral("--engine"), QStringLiteral("azure"), QStringLiteral("--endpoint"),
            server.endpoint() });
        QVERIFY2(r.exitCode == 2, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("is INPUT")), qPrintable(r.err));
        QCOMPARE(server.requests().size(), 0);
        // Nothing is sent and INPUT is untouched.
        QCOMPARE(readBytes(path(QStringLiteral("in.srt"))), QByteArray("Hello\r\n"));
        QVERIFY(!QFile::exists(path(output + QStringLiteral(".partial"))));
    }

    // A kill -9 or a power loss keeps what the last periodic save held, and
    // --continue sends only the rest.
    void partialIsSavedDuringTheRun()
    {
        FakeAzureServer server;
        constexpr int Lines = 600;
        bool answerAll = false;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            // The batch with the last line never comes back in the first run.
            if (!answerAll && request.texts.contains(u"line 600"_qs))
                return silence();
            return FakeAzureServer::echo(request);
        });
        writeBytes(path(QStringLiteral("in.srt")), numberedLines(Lines));
        QProcess process;
        prepare(process);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program, translateArguments(server));
        QVERIFY(process.waitForStarted(10000));
        const QString partialPath = path(QStringLiteral("out.srt.partial"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(partialPath), 20000);
        // SIGKILL cannot be handled, so the partial holds only what a periodic save wrote before
        // the kill.
        process.kill();
        QVERIFY(finished.wait(10000));

        const QList<QByteArray> kept = readBytes(partialPath).split('\n');
        // 600 lines ending in CR LF split on '\n' give 601 pieces, the last one empty.
        QCOMPARE(kept.size(), Lines + 1);
        int done = 0;
        // done counts the leading lines that are translated in order. The first piece also carries
        // the byte-order mark, which contains() passes over.
        while (done < Lines && kept.at(done).contains("[ja] line " + QByteArray::number(done + 1) + '\r'))
            ++done;
        // The test expects the save it caught to hold at least 500 lines, and never all 600.
        QVERIFY2(done >= 500 && done < Lines, qPrintable(QString::number(done)));
        for (int i = done; i < Lines; ++i)
            QCOMPARE(kept.at(i), QByteArray("\r"));

        answerAll = true;
        server.clearRequests();
        const CliResult r = run(translateArguments(server, { QStringLiteral("--continue") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList sent;
        for (const FakeAzureServer::Request &request : server.requests())
            sent += request.texts;
        QStringList rest;
        for (int i = done + 1; i <= Lines; ++i)
            rest.append(QStringLiteral("line %1").arg(i));
        // --continue sends exactly lines done + 1 to 600, in order.
        QCOMPARE(sent, rest);
        const QByteArray out = readBytes(path(QStringLiteral("out.srt")));
        QCOMPARE(out.count("[ja] line "), Lines);
        QCOMPARE(entriesOf(QString()).filter(QStringLiteral("out.srt")), QStringList { u"out.srt"_qs });
    }

    // A SubStation script: only the pieces of its Dialogue Texts go, and a
    // script saved part way goes on from its Dialogue lines as saved.
    void scriptTranslatesDialogueTextsAndContinues()
    {
        // The Comment line is never sent. Only the pieces of the Dialogue Texts are.
        const QByteArray head
            = "[Script Info]\r\nTitle: Clip\r\n[Events]\r\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
              "Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,Note\r\n";
        const QByteArray first = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
        const QByteArray second = "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,";
        // The override block stays in the line. \N splits the first Text into two pieces, and the
        // last line ends in LF alone.
        writeBytes(path(QStringLiteral("in.srt")),
            head + first + "{\\an8}Hello, you\\NThere\r\n" + second + "Bye\n");
        FakeAzureServer server;
        server.setHandler(&FakeAzureServer::echo);
        CliResult r = run(translateArguments(server));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList sent;
        for (const FakeAzureServer::Request &request : server.requests())
            sent += request.texts;
        // Three texts: the two pieces of the first Dialogue and the second Dialogue's one.
        QCOMPARE(sent, QStringList({ u"Hello, you"_qs, u"There"_qs, u"Bye"_qs }));
        // Two lines that fit in one of 13 full-width characters (26 narrow) are written as one.
        const QByteArray translated = "\xEF\xBB\xBF" + head + first + "{\\an8}[ja] Hello, you [ja] There\r\n"
            + second + "[ja] Bye\r\n";
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), translated);

        // Saved part way, line for line with INPUT: the second Dialogue line with its fields and no Text.
        QVERIFY(QFile::remove(path(QStringLiteral("out.srt"))));
        // The second Dialogue keeps its fields with an empty Text, so only "Bye" is left to send.
        writeBytes(path(QStringLiteral("out.srt.partial")),
            "\xEF\xBB\xBF" + head + first + "{\\an8}[ja] Hello, you\\N[ja] There\r\n" + second + "\r\n");
        server.clearRequests();
        // Without the memory, which knows every line by now.
        r = run(translateArguments(server, { QStringLiteral("--continue"), QStringLiteral("--no-memory") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        sent.clear();
        for (const FakeAzureServer::Request &request : server.requests())
            sent += request.texts;
        QCOMPARE(sent, QStringList { u"Bye"_qs });
        // The output matches the full run. The two pieces kept in the partial with \N are joined
        // by the fit, just as they were in the first run.
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), translated);

        // A partial file of another script is refused.
        QVERIFY(QFile::remove(path(QStringLiteral("out.srt"))));
        writeBytes(path(QStringLiteral("out.srt.partial")),
            "\xEF\xBB\xBF" + head + first + "\r\nDialogue: 0,0:09:00.00,0:09:01.00,Default,,0,0,0,,\r\n");
        r = run(translateArguments(server, { QStringLiteral("--continue") }));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("line 7 is")), qPrintable(r.err));
    }

    // OUTPUT's cues are fitted to the target's reading profile, the closing
    // line and --report count those that break it; --no-fit writes the
    // lines as the run made them, measured against the profile given.
    void outputCuesFitTheReadingProfile()
    {
        writeBytes(path(QStringLiteral("in.srt")),
            "1\r\n00:00:01,000 --> 00:00:03,000\r\nShort line\r\nand more\r\n\r\n"
            "2\r\n00:00:04,000 --> 00:00:05,000\r\nThis line is long enough to need a break\r\n");
        FakeAzureServer server; // its answers say [ja] whatever the target
        // The target is Spanish, so its reading profile applies: 17 characters a second and lines
        // of at most 22 characters, going by the report below.
        const QStringList arguments = translateArguments(server, { u"--to"_qs, u"es"_qs });
        CliResult r = run(arguments + QStringList { u"--report"_qs, u"report.csv"_qs });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Cue 1 is joined into one line of 29 characters over 2 s, 14.5 a second. Cue 2 is split
        // into "[ja] This line is long" and "enough to need a break", 22 characters each.
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            Bom
                + "1\r\n00:00:01,000 --> 00:00:03,000\r\n[ja] Short line [ja] and more\r\n\r\n"
                  "2\r\n00:00:04,000 --> 00:00:05,000\r\n[ja] This line is long\r\nenough to need a "
                  "break\r\n");
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out.srt.partial"))));
        QVERIFY2(
            r.err.trimmed().endsWith(u"saved out.srt; 1 cue reads faster than 17 characters a second"_qs),
            qPrintable(r.err));
        // Cue 2: 44 characters, without the space at the break, over 1.000 s gives 44.0 a second,
        // above 17. Its longest line has 22 characters.
        QCOMPARE(readBytes(path(QStringLiteral("report.csv"))),
            QByteArray("cue,start,end,cps,characters,lines,longest line\n"
                       "2,00:00:04.000,00:00:05.000,44.0,44,2,22\n"));

        r = run(arguments
            + QStringList { u"--no-fit"_qs, u"--max-line"_qs, u"20"_qs, u"--max-cps"_qs, u"50"_qs });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            Bom
                + "1\r\n00:00:01,000 --> 00:00:03,000\r\n[ja] Short line\r\n[ja] and more\r\n\r\n"
                  "2\r\n00:00:04,000 --> 00:00:05,000\r\n[ja] This line is long enough to need a break\r\n");
        QVERIFY2(r.err.trimmed().endsWith(u"saved out.srt; 1 cue does not fit in 2 lines of 20"_qs),
            qPrintable(r.err));

        // A report that cannot be written is found before the first request.
        server.clearRequests();
        // exit 3 and not one request: the report's folder is checked at the start.
        r = run(arguments + QStringList { u"--report"_qs, u"no/such/folder/report.csv"_qs });
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(u"no/such/folder/report.csv"_qs), qPrintable(r.err));
        QVERIFY(server.requests().isEmpty());
    }

    // --bilingual: each cue the translation, then the source in italics;
    // the .partial stays the translation alone, for --continue.
    void bilingualOutput()
    {
        writeBytes(path(QStringLiteral("in.srt")),
            "1\r\n00:00:01,000 --> 00:00:03,000\r\nShort line\r\nand more\r\n\r\n"
            "2\r\n00:00:04,000 --> 00:00:06,000\r\n<b>Bye</b>\r\n");
        FakeAzureServer server;
        // Each cue gets the fitted translation, then its source lines each in <i>.
        const QStringList arguments = translateArguments(server, { u"--to"_qs, u"es"_qs, u"--bilingual"_qs });
        CliResult r = run(arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Cue 2's <b> tags stay around the translation. Its source comes out as <i><b>Bye</b></i>.
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            Bom
                + "1\r\n00:00:01,000 --> 00:00:03,000\r\n[ja] Short line [ja] and more\r\n<i>Short "
                  "line</i>\r\n"
                  "<i>and more</i>\r\n\r\n"
                  "2\r\n00:00:04,000 --> 00:00:06,000\r\n<b>[ja] Bye</b>\r\n<i><b>Bye</b></i>\r\n");

        // A file that has no cues gets the translation alone, and says so.
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        // A .txt file has no cues, so the run writes the translation alone and adds a note.
        r = run({ u"translate"_qs, u"in.srt"_qs, u"-o"_qs, u"out.txt"_qs, u"--engine"_qs, u"azure"_qs,
            u"--endpoint"_qs, server.endpoint(), u"--to"_qs, u"es"_qs, u"--bilingual"_qs });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readBytes(path(QStringLiteral("out.txt"))), Bom + "[ja] Hello\r\n");
        QVERIFY2(r.err.contains(u"--bilingual writes .srt, .vtt, .ass and .ssa files"_qs), qPrintable(r.err));

        // It belongs to translate.
        r = run({ u"convert"_qs, u"in.srt"_qs, u"-o"_qs, u"copy.srt"_qs, u"--bilingual"_qs });
        // Exit 2, a usage error.
        QCOMPARE(r.exitCode, 2);
    }

    void outputThatCannotBeCreatedStopsBeforeTheFirstRequest_data()
    {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<bool>("exists"); // an OUTPUT of that name is there already
        QTest::addColumn<int>("status");
        // NAME_MAX is 255: OUTPUT.partial is written through "OUTPUT.partial.XXXXXX".
        QTest::newRow("251 characters") << 251 << false << 3;
        // 245 + 15 = 260. The earlier file must stay.
        QTest::newRow("245 characters, OUTPUT there") << 245 << true << 3;
        // 241 + 15 = 256, one too many, although both OUTPUT and OUTPUT.partial fit.
        QTest::newRow("241 characters: only the partial's temporary is too long") << 241 << false << 3;
        // 240 + 15 = 255 fits. The run replaces the earlier translation.
        QTest::newRow("240 characters") << 240 << true << 0;
    }

    void outputThatCannotBeCreatedStopsBeforeTheFirstRequest()
    {
        QFETCH(int, nameLength);
        QFETCH(bool, exists);
        QFETCH(int, status);
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("films/in.srt")), "Hello\r\n");
        // nameLength - 4 x's plus ".srt" makes a name of exactly nameLength characters.
        const QString name = QString(nameLength - 4, u'x') + QStringLiteral(".srt");
        if (exists)
            writeBytes(path(QStringLiteral("films/") + name), "an earlier translation");
        const QStringList before = entriesOf(QStringLiteral("films"));
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("films/in.srt"),
            QStringLiteral("-o"), QStringLiteral("films/") + name, QStringLiteral("--engine"),
            QStringLiteral("azure"), QStringLiteral("--endpoint"), server.endpoint() });
        QVERIFY2(r.exitCode == status, qPrintable(r.err));
        if (status == 0) {
            QCOMPARE(readBytes(path(QStringLiteral("films/") + name)), Bom + "[ja] Hello\r\n");
            // The list before the run already held the file, so an equal list means no probe or
            // temporary is left behind.
            QCOMPARE(entriesOf(QStringLiteral("films")), before); // no probe left behind
            return;
        }
        QVERIFY2(r.err.contains(QStringLiteral("File name too long")), qPrintable(r.err));
        QCOMPARE(server.requests().size(), 0);
        // A refused run also leaves films as it was.
        QCOMPARE(entriesOf(QStringLiteral("films")), before);
        if (exists)
            QCOMPARE(readBytes(path(QStringLiteral("films/") + name)), QByteArray("an earlier translation"));
    }

    // What was translated is kept when OUTPUT cannot be written at the end;
    // when OUTPUT.partial cannot be written either, that is said.
    void writeFailureKeepsTheTranslation_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("partialKept");
        QTest::newRow("OUTPUT became a folder")
            << u"folder"_qs
            << u"the translation is saved to sub/out.srt.partial; run the same command with --continue"_qs
            << true;
        QTest::newRow("the folder was removed")
            << u"removed"_qs << u"the translation could not be kept either: "_qs << false;
        QTest::newRow("no room for the file")
            << u"size limit"_qs << u"the translation could not be kept either: "_qs << false;
    }

    void writeFailureKeepsTheTranslation()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, said);
        QFETCH(bool, partialKept);
        FakeAzureServer server;
        // Broken once the run has begun, after every check at its start.
        server.setHandler([&](const FakeAzureServer::Request &request) {
            if (breakage == u"folder")
                QDir().mkpath(path(QStringLiteral("sub/out.srt")));
            else if (breakage == u"removed")
                QDir(path(QStringLiteral("sub"))).removeRecursively();
            return FakeAzureServer::echo(request);
        });
        // Thirty lines take several requests, so the handler runs more than once.
        writeBytes(path(QStringLiteral("in.srt")), tenLines() + tenLines() + tenLines());
        QDir().mkpath(path(QStringLiteral("sub")));
        QProcess process;
        prepare(process);
        if (breakage == u"size limit") {
            // As a full disk does: the empty probe passes, the writes fail.
            process.setChildProcessModifier([] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit { 100, 100 };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program,
            { QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
                QStringLiteral("sub/out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
                QStringLiteral("--endpoint"), server.endpoint() });
        QVERIFY(process.waitForStarted(10000));
        QVERIFY(finished.wait(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Exit 3 in all three rows. The text on standard error tells whether the translation was
        // kept.
        QVERIFY2(process.exitCode() == 3, qPrintable(err));
        QVERIFY2(err.contains(said), qPrintable(err));
        QVERIFY(server.requests().size() > 0);
        if (!partialKept)
            return;
        QVERIFY(readBytes(path(QStringLiteral("sub/out.srt.partial"))).startsWith(Bom + "[ja] line 1\r\n"));
        // Once OUTPUT can be written, --continue writes it without a request.
        QVERIFY(QDir(path(QStringLiteral("sub/out.srt"))).removeRecursively());
        server.clearRequests();
        breakage.clear();
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("sub/out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--endpoint"), server.endpoint(), QStringLiteral("--continue") });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(readBytes(path(QStringLiteral("sub/out.srt"))).count("[ja] line "), 30);
    }

    // A second run into an OUTDIR inside the folder it walks, with another
    // --to, leaves the first run's translations alone.
    void folderJobNeverWalksOutdir()
    {
        FakeAzureServer server;
        // OUTDIR films/out sits inside films, and -r walks subfolders.
        writeBytes(path(QStringLiteral("films/a.srt")), "Hello\r\n");
        writeBytes(path(QStringLiteral("films/S1/b.srt")), "Hello\r\n");
        for (const QString &to : { QStringLiteral("es"), QStringLiteral("de") }) {
            const CliResult r = run(jobArguments(server,
                { QStringLiteral("films"), QStringLiteral("-r"), QStringLiteral("-d"),
                    QStringLiteral("films/out"), QStringLiteral("--to"), to }));
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            // Both runs count 2 files. The second does not take the first run's a.es.srt or
            // S1/b.es.srt as inputs.
            QVERIFY2(
                r.err.contains(QStringLiteral("2 files: 2 done, 0 skipped, 0 failed")), qPrintable(r.err));
        }
        // OUTDIR holds S1 and both a.*.srt files. The first run's translations stay beside the
        // second's.
        QCOMPARE(entriesOf(QStringLiteral("films/out")),
            QStringList({ u"S1"_qs, u"a.de.srt"_qs, u"a.es.srt"_qs }));
    }

    // Which files of a folder a job takes, and how it counts those it cannot.
    void folderJobSelection_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("names"); // in films/
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("written"); // in out/
        // With the target es, z.es-ES.srt and y.spa_MX.srt are regional or long forms of the
        // target. They are left out of the count, so the job has 1 file.
        QTest::newRow("a regional form of the target")
            << u"es"_qs << QStringList { u"a.srt"_qs, u"z.es-ES.srt"_qs, u"y.spa_MX.srt"_qs }
            << u"1 files: 1 done"_qs << QStringList { u"a.es.srt"_qs };
        // With the target pt-pt, z.pt-BR.srt counts as another language and is translated into
        // z.pt-BR.pt-pt.srt, while y.pt.srt is left out.
        QTest::newRow("another region of a regional target")
            << u"pt-pt"_qs << QStringList { u"a.srt"_qs, u"z.pt-BR.srt"_qs, u"y.pt.srt"_qs }
            << u"2 files: 2 done"_qs << QStringList { u"a.pt-pt.srt"_qs, u"z.pt-BR.pt-pt.srt"_qs };
        QTest::newRow("scripts as well")
            << u"ja"_qs << QStringList { u"a.ass"_qs, u"b.ssa"_qs, u"c.vtt"_qs } << u"3 files: 3 done"_qs
            << QStringList { u"a.ja.ass"_qs, u"b.ja.ssa"_qs, u"c.ja.vtt"_qs };
        // The name that is not UTF-8 is counted as a file and reported failed. It is not silently
        // left out.
        QTest::newRow("a name that is not UTF-8")
            << u"ja"_qs << QStringList { u"a.srt"_qs, u"caf\\351.srt"_qs }
            << u"2 files: 1 done, 0 skipped, 1 failed"_qs << QStringList { u"a.ja.srt"_qs };
    }

    void folderJobSelection()
    {
        QFETCH(QString, to);
        QFETCH(QStringList, names);
        QFETCH(QString, summary);
        QFETCH(QStringList, written);
        FakeAzureServer server;
        QDir().mkpath(path(QStringLiteral("films")));
        QList<QByteArray> rawNames;
        // QTemporaryDir cannot remove a name that does not decode.
        const auto removeNames = qScopeGuard([&] {
            // Each name is removed through its own bytes when the function ends, even after a
            // failed check.
            for (const QByteArray &name : std::as_const(rawNames))
                ::unlink(name.constData());
        });
        for (QString name : names) {
            // "\351" is the byte 0xE9 alone: Latin-1's é, not UTF-8.
            QByteArray bytes = QFile::encodeName(path(QStringLiteral("films/")));
            // The marker is swapped for \x01 before toUtf8 and for the byte 0xE9 after it, so that
            // byte stays unencoded in the name.
            bytes += name.replace(u"\\351"_qs, u"\x01"_qs).toUtf8().replace('\x01', '\xE9');
            QVERIFY(writeRawName(bytes, "Hello\r\n"));
            rawNames.append(bytes);
        }
        const CliResult r = run(jobArguments(server,
            { QStringLiteral("films"), QStringLiteral("-d"), QStringLiteral("out"), QStringLiteral("--to"),
                to }));
        QVERIFY2(r.err.contains(summary), qPrintable(r.err));
        QCOMPARE(entriesOf(QStringLiteral("out")), written);
        if (summary.contains(u"1 failed")) {
            // The failing file makes the job's status 3, and its line names the file with U+FFFD
            // in place of the byte.
            QVERIFY2(r.exitCode == 3, qPrintable(r.err));
            QVERIFY2(r.err.contains(
                         u"films/caf\uFFFD.srt: failed: the file name is not valid UTF-8; rename it"_qs),
                qPrintable(r.err));
        }
    }

    // Named as an argument, such a file is reported the same way.
    void fileNamedInAnotherEncoding()
    {
        FakeAzureServer server;
        // The name's last bytes are "\xE9.srt", written through writeRawName so the byte is kept.
        const QByteArray name = QFile::encodeName(path(QStringLiteral("caf"))) + "\xE9.srt";
        QVERIFY(writeRawName(name, "Hello\r\n"));
        // QTemporaryDir cannot remove a name that does not decode.
        const auto removeName = qScopeGuard([&] { ::unlink(name.constData()); });
        for (const QString &target : { QStringLiteral("-d out"), QStringLiteral("-o out.srt") }) {
            // A shell's printf hands the byte on as it is; QProcess would encode it.
            QProcess process;
            prepare(process);
            QSignalSpy finished(&process, &QProcess::finished);
            // $0 is the program's path and exec replaces the shell, so the exit code is the
            // program's. %1 goes in unquoted, so the shell splits "-d out" into two words.
            process.start(QStringLiteral("/bin/sh"),
                { QStringLiteral("-c"),
                    QStringLiteral("exec \"$0\" translate \"$(printf 'caf\\351.srt')\" %1 --engine azure "
                                   "--endpoint %2")
                        .arg(target, server.endpoint()),
                    m_program });
            QVERIFY(process.waitForStarted(10000));
            QVERIFY(finished.wait(30000));
            const QString err = QString::fromUtf8(process.readAllStandardError());
            QVERIFY2(process.exitCode() == 3, qPrintable(err));
            QVERIFY2(
                err.contains(QStringLiteral("the file name is not valid UTF-8; rename it")), qPrintable(err));
        }
    }

    // Two jobs into one OUTDIR: a translation that another made while this
    // one ran is kept, and this one's waits beside it.
    void folderJobKeepsAnOutputMadeMeanwhile()
    {
        FakeAzureServer server;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            // Every request writes out/a.ja.srt first, so the file appears while the job
            // translates a.srt.
            writeBytes(path(QStringLiteral("out/a.ja.srt")), "the other job's");
            return FakeAzureServer::echo(request);
        });
        writeBytes(path(QStringLiteral("a.srt")), "Hello\r\n");
        const QStringList arguments
            = jobArguments(server, { QStringLiteral("a.srt"), QStringLiteral("-d"), QStringLiteral("out") });
        const CliResult r = run(arguments);
        QVERIFY2(r.exitCode == 3, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("1 files: 0 done, 0 skipped, 1 failed")), qPrintable(r.err));
        // The file counts as failed with status 3, and the message names the options that would
        // use the partial and replace the other file.
        QVERIFY2(r.err.contains(QStringLiteral("--continue --overwrite")), qPrintable(r.err));
        QCOMPARE(readBytes(path(QStringLiteral("out/a.ja.srt"))), QByteArray("the other job's"));
        // The finished translation is kept in a.ja.srt.partial, beside its .source record.
        QCOMPARE(readBytes(path(QStringLiteral("out/a.ja.srt.partial"))), Bom + "[ja] Hello\r\n");
        QCOMPARE(entriesOf(QStringLiteral("out")),
            QStringList({ u"a.ja.srt"_qs, u"a.ja.srt.partial"_qs, u"a.ja.srt.partial.source"_qs }));
    }

    // Whatever the network engine, a signal gives up the request on the wire
    // at once (the server never answers, the request's deadline is far off)
    // and what was done stays in OUTPUT.partial.
    void signalEndsEveryNetworkEngineAtOnce_data()
    {
        QTest::addColumn<QString>("engine");
        for (const char *engine : { "azure", "deepl", "libretranslate", "llm" })
            QTest::newRow(engine) << QString::fromLatin1(engine);
    }

    void signalEndsEveryNetworkEngineAtOnce()
    {
        QFETCH(QString, engine);
        int translationRequests = 0;
        StandInHttpServer server([&translationRequests](QTcpSocket *, const HttpRequest &request) {
            // Only the translation request is counted, whatever else an engine asks first.
            // Returning false sends no answer, so the request stays on the wire.
            if (request.target.contains("translate") || request.target.contains("/chat/completions"))
                ++translationRequests;
            return false;
        });
        writeBytes(path(u"in.srt"_qs), numberedLines(3));
        const QByteArray done = Bom + "[de] line 1\r\n\r\n\r\n";
        writeBytes(path(u"out.srt.partial"_qs), done);
        // The DeepL row needs a key. The other engines are given it too and go on without it.
        m_environment.insert(u"LUMACUE_DEEPL_KEY"_qs, u"deepl-key"_qs);
        QStringList arguments { u"translate"_qs, u"in.srt"_qs, u"-o"_qs, u"out.srt"_qs, u"--engine"_qs, engine,
            u"--from"_qs, u"en"_qs, u"--to"_qs, u"de"_qs, u"--no-memory"_qs, u"--continue"_qs };
        // The llm engine takes a base address ending in /v1 and a model name. The others take the
        // server's address as it is.
        if (engine == u"llm")
            arguments += { u"--endpoint"_qs, server.address() + u"/v1"_qs, u"--model"_qs, u"tiny"_qs };
        else
            arguments += { u"--endpoint"_qs, server.address() };
        QProcess process;
        prepare(process);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program, arguments);
        QVERIFY(process.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(translationRequests, 1, 10000);
        QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
        // Every engine's deadline is 30 s or more.
        QVERIFY(finished.wait(10000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 143, qPrintable(err));
        QCOMPARE(readBytes(path(u"out.srt.partial"_qs)), done);
        QVERIFY(!QFile::exists(path(u"out.srt"_qs)));
    }

    // A second signal ends the process in its handler, before the event loop
    // hears of the first (which would say it is stopping). Both come while
    // the process is stopped (SIGSTOP), so the second surely finds the first
    // unhandled; the kernel holds one of each kind, and which of the two its
    // threads take first is theirs to choose: the status is the second's.
    void secondSignalEndsAtOnce()
    {
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &) { return silence(); });
        writeBytes(path(QStringLiteral("in.srt")), tenLines());
        QProcess process;
        prepare(process);
        QSignalSpy finished(&process, &QProcess::finished);
        QSignalSpy received(&server, &FakeAzureServer::requestReceived);
        process.start(m_program, translateArguments(server));
        QVERIFY(process.waitForStarted(10000));
        QVERIFY(received.wait(10000));
        const auto pid = pid_t(process.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QCOMPARE(::kill(pid, SIGINT), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY(finished.wait(10000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Either status can be the second signal's, as the comment above this function explains.
        QVERIFY2(process.exitCode() == 130 || process.exitCode() == 143, qPrintable(err));
        // The first signal's stopping message never appears.
        QVERIFY2(!err.contains(u"stopping"_qs), qPrintable(err));
        // Nothing was written after the second signal.
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt.partial"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
    }

    void subtitleFlags()
    {
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("in.srt")),
            "1\r\n" + Timing1 + "\r\n<i>I don't think that you</i>\r\n<i>should go there alone.</i>\r\n");
        const CliResult r = run(
            translateArguments(server, { QStringLiteral("--whole-cues"), QStringLiteral("--keep-tags") }));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().texts,
            QStringList({ u"I don't think that you should go there alone."_qs }));
        // The translation is split into two lines at a place of its own, not at the source's
        // break, and each line gets the <i>.
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            Bom + "1\r\n" + Timing1
                + "\r\n<i>[ja] I don't think that</i>\r\n<i>you should go there alone.</i>\r\n");
    }

    // Signs and karaoke are the user's choice; template output never goes.
    void scriptStyles_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("sent");
        // With no option both Dialogue texts go. The third line, with Effect fx, is never sent.
        QTest::newRow("every style") << QStringList() << QStringList { u"Hello"_qs, u"EXIT"_qs };
        // Style names are matched regardless of case and separated by commas with spaces. "Other"
        // names no style in the script and is still accepted.
        QTest::newRow("--skip-styles")
            << QStringList { u"--skip-styles"_qs, u"signs, Other"_qs } << QStringList { u"Hello"_qs };
        QTest::newRow("--styles") << QStringList { u"--styles"_qs, u"Signs"_qs }
                                  << QStringList { u"EXIT"_qs };
    }

    void scriptStyles()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, sent);
        FakeAzureServer server;
        const QByteArray script
            = "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
              "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello\r\n"
              "Dialogue: 0,0:00:01.00,0:00:02.00,Signs,,0,0,0,,{\\an8}EXIT\r\n"
              "Dialogue: 2,0:00:01.00,0:00:02.00,Default,,0,0,0,fx,{\\pos(1,2)}ka\r\n";
        writeBytes(path(QStringLiteral("in.ass")), script);
        QStringList arguments = translateArguments(server, options);
        // Indexes 1 and 3 are the input and output names in translateArguments' order.
        arguments.replace(1, QStringLiteral("in.ass"));
        arguments.replace(3, QStringLiteral("out.ass"));
        const CliResult r = run(arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList went;
        for (const FakeAzureServer::Request &request : server.requests())
            went += request.texts;
        QCOMPARE(went, sent);
        QByteArray expected = script;
        for (const QString &text : sent)
            expected.replace(text.toUtf8() + "\r\n", "[ja] " + text.toUtf8() + "\r\n");
        QCOMPARE(readBytes(path(QStringLiteral("out.ass"))), Bom + expected);
    }

    void argos_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("package missing") << false;
    }

    void argos()
    {
#ifdef LUMACUE_HAVE_ARGOS_STANDIN
        QFETCH(bool, installed);
        ArgosStandIn standIn;
        // The test is skipped when the Python environment cannot be set up, rather than failed.
        if (!standIn.isValid())
            QSKIP(qPrintable(standIn.errorString()));
        if (!installed)
            standIn.removeArgosTranslate();
        writeBytes(path(QStringLiteral("in.srt")), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n");
        // The target comes from the stored ArgosTo setting, so no --to is given.
        writeSettings("ArgosTo=Turkish [tr]\r\n");
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("argos"),
            QStringLiteral("--python"), standIn.prefix() });
        if (!installed) {
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.contains(QStringLiteral("pip install argostranslate")), qPrintable(r.err));
            QCOMPARE(r.err.count(u'\n'), 1);
            return;
        }
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            QByteArray("\xEF\xBB\xBF"
                       "1\r\n00:00:01,000 --> 00:00:02,000\r\n[tr] Hello\r\n\r\n"));
        // The worker program goes to the program's data folder.
        QVERIFY(QFile::exists(path(QStringLiteral("argos_worker.py"))));
#else
        QSKIP("Argos Translate is not part of this build");
#endif
    }

    void convert_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // Every input row must become the same UTF-8 file with a byte-order mark and CR LF ends.
        const QByteArray expected
            = Bom + "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xC3\xA9 \xE2\x82\xAC\r\n\r\n";
        QTest::newRow("UTF-8, LF") << QByteArray(
            "1\n00:00:01,000 --> 00:00:02,000\nCaf\xC3\xA9 \xE2\x82\xAC\n\n")
                                   << expected;
        QTest::newRow("legacy code page")
            << QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9 \x80\r\n\r\n") << expected;
        const QString text = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\nCafé €\r\n\r\n");
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        // UTF-16LE text led by its byte-order mark is read as UTF-16.
        QTest::newRow("UTF-16LE with its mark")
            << QByteArray("\xFF\xFE") + QByteArray(utf16(text)) << expected;
        // An empty file is written as the byte-order mark alone.
        QTest::newRow("empty file") << QByteArray() << Bom;
    }

    void convert()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        writeBytes(path(QStringLiteral("in.srt")), input);
        const CliResult r = run({ QStringLiteral("convert"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt") });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))), output);
        // A successful convert prints nothing on standard error.
        QVERIFY(r.err.isEmpty());
    }

    void convertFileErrors_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("missing input") << QStringLiteral("nothere.srt") << QStringLiteral("out.srt");
        QTest::newRow("output folder missing")
            << QStringLiteral("in.srt") << QStringLiteral("no/such/out.srt");
        // config is created as a folder by the test, so writing to it fails.
        QTest::newRow("output is a folder") << QStringLiteral("in.srt") << QStringLiteral("config");
    }

    void convertFileErrors()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QDir().mkpath(path(QStringLiteral("config")));
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        const CliResult r = run({ QStringLiteral("convert"), input, QStringLiteral("-o"), output });
        // Every row is a file error, status 3.
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.err.startsWith(QStringLiteral("lumacue-cli: ")));
    }

    void progressIsProportionate()
    {
        // A long film's structure: 30,000 lines that pass through, then one of text.
        QByteArray film;
        for (int cue = 1; cue <= 10000; ++cue)
            film += QByteArray::number(cue) + "\r\n00:00:01,000 --> 00:00:02,000\r\n\r\n";
        film += "The end\r\n";
        writeBytes(path(QStringLiteral("in.srt")), film);
        FakeAzureServer server;
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--endpoint"), server.endpoint() });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        // One line for the start and one per 1,000 lines (or second) at most.
        QVERIFY2(lines.size() >= 2 && lines.size() <= 34, qPrintable(r.err));
        // Nothing is sent before the last line: the start has no text to name.
        QCOMPARE(lines.constFirst(), QStringLiteral("[1/30001]"));
        QVERIFY2(
            lines.contains(QStringLiteral("[30001/30001] Translating \"The end\"...")), qPrintable(r.err));
        // The single text line goes in one request.
        QCOMPARE(server.requests().size(), 1);
    }

    // Progress names the line being sent, not the cue number or blank line
    // where a stretch copied unchanged begins.
    void progressNamesTheLineSent()
    {
        writeBytes(path(QStringLiteral("in.srt")),
            "0\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n1\r\n00:00:03,000 --> 00:00:04,000\r\n"
            "World\r\n");
        FakeAzureServer server;
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--endpoint"), server.endpoint() });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(
            r.err.startsWith(QStringLiteral("[1/7]\n[3/7] Translating \"Hello\"...\n")), qPrintable(r.err));
        // The cue number "0" is never named as the text being translated, and no empty quotes are
        // printed.
        QVERIFY2(
            !r.err.contains(QStringLiteral("Translating \"0\"")) && !r.err.contains(QStringLiteral("\"\"")),
            qPrintable(r.err));
    }

    void controlCharactersReachNoTerminal()
    {
        // A line that would retitle the terminal, and an answer that would
        // write its clipboard.
        writeBytes(path(QStringLiteral("in.srt")), "\x1B]0;owned\x07Hello\r\n");
        FakeAzureServer server;
        // Every request gets a 400 answer whose body holds ESC, BEL and a C1 control. The body
        // reaches standard error in the failure message.
        server.setHandler([](const FakeAzureServer::Request &) {
            return FakeAzureServer::Response { FakeAzureServer::Response::Action::Answer, 400,
                QByteArray("\x1B]52;c;b3duZWQ=\x07 \xC2\x9B"
                           "31m") };
        });
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--endpoint"), server.endpoint() });
        QCOMPARE(r.exitCode, 1);
        // None of the raw control characters may reach standard error.
        QVERIFY2(!r.err.contains(QChar(0x1B)) && !r.err.contains(QChar(0x07)) && !r.err.contains(QChar(0x9B)),
            qPrintable(r.err));
        QVERIFY2(
            r.err.contains(QStringLiteral("Translating \"\\x1b]0;owned\\x07Hello\"...")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("\\x1b]52;c;b3duZWQ=\\x07 \\u009b31m")), qPrintable(r.err));
    }

    void escapeControlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Grüße, 世界") << QStringLiteral("Grüße, 世界");
        // Line feed is the one control character kept as it is.
        QTest::newRow("line feed stays") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
        QTest::newRow("escape and bell") << QStringLiteral("\x1B[2J\x07") << QStringLiteral("\\x1b[2J\\x07");
        // Tab and carriage return are escaped as well, as \x09 and \x0d.
        QTest::newRow("tab and CR") << QStringLiteral("a\tb\r") << QStringLiteral("a\\x09b\\x0d");
        QTest::newRow("DEL and C1") << QStringLiteral("\x7F\u0085\u009B")
                                    << QStringLiteral("\\x7f\\u0085\\u009b");
        QTest::newRow("NUL") << QString(QChar(0)) << QStringLiteral("\\x00");
    }

    void escapeControlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(::escapeControlCharacters(text), shown);
    }

    void argosErrorTextsEndWithStatus4()
    {
#ifdef LUMACUE_HAVE_ARGOS_STANDIN
        ArgosStandIn standIn;
        if (!standIn.isValid())
            QSKIP(qPrintable(standIn.errorString()));
        // "__raise__" lines get the engine's error text in place of a translation.
        writeBytes(path(QStringLiteral("in.srt")), "1\r\nHello\r\n__raise__\r\n2\r\n__raise__\r\n");
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
            QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("argos"),
            QStringLiteral("--python"), standIn.prefix() });
        // Status 4: OUTPUT was written, with error texts in it.
        QCOMPARE(r.exitCode, 4);
        // Written as Save would write it, the error texts included.
        const QStringList saved
            = QString::fromUtf8(readBytes(path(QStringLiteral("out.srt")))).split(QStringLiteral("\r\n"));
        // Five lines ending in CR LF split into six pieces. Pieces 2 and 4 are the "__raise__"
        // lines.
        QCOMPARE(saved.size(), 6);
        QVERIFY(saved[1].endsWith(QStringLiteral("Hello")));
        QVERIFY2(saved[2].startsWith(QStringLiteral("ERROR ")), qPrintable(saved[2]));
        QVERIFY(saved[4].startsWith(QStringLiteral("ERROR ")));
        const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).constLast();
        QVERIFY2(last.startsWith(QStringLiteral("lumacue-cli: 2 of the lines got the engine's error text")),
            qPrintable(r.err));
        QVERIFY2(last.contains(QStringLiteral("line 3: ERROR ")), qPrintable(last));
#else
        QSKIP("Argos Translate is not part of this build");
#endif
    }

    void fileErrors_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("missing input") << QStringLiteral("nothere.srt") << QStringLiteral("out.srt");
        QTest::newRow("input is a folder") << QStringLiteral("config") << QStringLiteral("out.srt");
        QTest::newRow("output folder missing")
            << QStringLiteral("in.srt") << QStringLiteral("no/such/out.srt");
        QTest::newRow("output is a folder") << QStringLiteral("in.srt") << QStringLiteral("config");
    }

    void fileErrors()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        FakeAzureServer server;
        // config exists as a folder for the rows that use it as INPUT or OUTPUT.
        QDir().mkpath(path(QStringLiteral("config")));
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        const CliResult r = run(
            { QStringLiteral("translate"), input, QStringLiteral("-o"), output, QStringLiteral("--engine"),
                QStringLiteral("azure"), QStringLiteral("--endpoint"), server.endpoint() });
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.err.startsWith(QStringLiteral("lumacue-cli: ")));
        if (input == u"config")
            QVERIFY2(r.err.contains(QStringLiteral("config is a folder: -d OUTDIR")), qPrintable(r.err));
        QCOMPARE(server.requests().size(), 0); // nothing sent for a run that cannot end well
    }

    void apertium_data()
    {
        QTest::addColumn<QStringList>("options");
        // false sets the child's PATH to a folder that does not exist, so apertium cannot be
        // found.
        QTest::addColumn<bool>("onPath"); // apertium reachable through PATH
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason"); // on standard error
        const QString from = QStringLiteral("--from");
        const QString to = QStringLiteral("--to");
        const QString eng = QStringLiteral("eng");
        QTest::newRow("eng-spa") << QStringList { from, eng, to, QStringLiteral("spa") } << true << 0
                                 << QString();
        QTest::newRow("eng-spa by default") << QStringList() << true << 0 << QString();
        QTest::newRow("two-letter codes")
            << QStringList { from, QStringLiteral("en"), to, QStringLiteral("es") } << true << 0 << QString();
        QTest::newRow("direction not installed")
            << QStringList { from, eng, to, QStringLiteral("xyz") } << true << 2
            << QStringLiteral(
                   "lumacue-cli: The Apertium direction \"eng-xyz\" is not installed. Installed: ");
        QTest::newRow("apertium missing")
            << QStringList { from, eng, to, QStringLiteral("spa") } << false << 2
            << QStringLiteral("lumacue-cli: Apertium is not installed. Install it with: apt install apertium "
                              "apertium-eng-spa\n");
        QTest::newRow("python option") << QStringList { QStringLiteral("--python"), QStringLiteral("/tmp") }
                                       << true << 2 << QStringLiteral("--python belongs to --engine argos");
        QTest::newRow("region option") << QStringList { QStringLiteral("--region"), QStringLiteral("eastus") }
                                       << true << 2 << QStringLiteral("--region belongs to --engine azure");
    }

    void apertium()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, onPath);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        QProcess list;
        list.start(QStringLiteral("apertium"), { QStringLiteral("-l") });
        // The test is skipped unless apertium lists eng-spa.
        if (!list.waitForFinished(10000) || !list.readAllStandardOutput().contains("eng-spa"))
            QSKIP("apertium with the eng-spa pair is not installed: apt install apertium apertium-eng-spa");
        // Only the child's environment is changed. empty-bin is never created.
        if (!onPath)
            m_pathVariable = path(QStringLiteral("empty-bin"));
        // Two text lines in one cue, led by an italic tag and by an override block.
        const QByteArray text = "<i>The dog eats the bread.</i>\r\n{\\an8}Where are you going?";
        writeBytes(path(QStringLiteral("in.srt")),
            "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + text + "\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n"
                + "We are going home.\r\n");
        // Line for line as apertium answered: the fit would join the first cue's lines.
        const CliResult r
            = run(QStringList { QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
                      QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("apertium"),
                      QStringLiteral("--no-fit") }
                + options);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        if (exitCode != 0) {
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
            QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
            return;
        }
        // What apertium itself answers for each text line alone.
        const QList<QByteArray> expected = apertiumAnswers(QStringLiteral("eng-spa"),
            QByteArray(text).replace("\r\n", "\n").split('\n') + QList<QByteArray> { "We are going home." });
        QCOMPARE(expected.size(), 3);
        QCOMPARE(readBytes(path(QStringLiteral("out.srt"))),
            Bom + "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + expected[0] + "\r\n" + expected[1]
                + "\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n" + expected[2] + "\r\n");
        // The tags at the start of each line come back in place.
        QVERIFY(expected[0].startsWith("<i>") && expected[1].startsWith("{\\an8}"));
        // The last line came back translated, not copied.
        QVERIFY(expected[2] != "We are going home.");
    }

    // Apertium took <font color=...> for words: with the default settings a
    // film's colour lines came back with fake tags hiding the translation.
    // Every line keeps its tags, and the words stay visible.
    void apertiumKeepsTagsSafe_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("by default") << QStringList();
        QTest::newRow("--keep-tags") << QStringList { QStringLiteral("--keep-tags") };
        QTest::newRow("--no-keep-tags") << QStringList { QStringLiteral("--no-keep-tags") };
    }

    void apertiumKeepsTagsSafe()
    {
        QFETCH(QStringList, options);
        QProcess list;
        list.start(QStringLiteral("apertium"), { QStringLiteral("-l") });
        if (!list.waitForFinished(10000) || !list.readAllStandardOutput().contains("eng-spa"))
            QSKIP("apertium with the eng-spa pair is not installed: apt install apertium apertium-eng-spa");
        // Two lines have font tags with a quoted colour, and one has italics.
        const QStringList texts { QStringLiteral("hi<font color=\"#E5E5E5\"> I'm putting together a special "
                                                 "team</font>"),
            QStringLiteral("<font color=\"#E5E5E5\">We need the best people we can find.</font>"),
            QStringLiteral("<i>The dog eats the bread.</i>") };
        QByteArray source;
        for (qsizetype i = 0; i < texts.size(); ++i)
            source += QByteArray::number(i + 1) + "\r\n00:00:0" + QByteArray::number(i + 1)
                + ",000 --> 00:00:0" + QByteArray::number(i + 2) + ",000\r\n" + texts[i].toUtf8()
                + "\r\n\r\n";
        writeBytes(path(QStringLiteral("in.srt")), source);
        const CliResult r
            = run(QStringList { QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
                      QStringLiteral("out.srt"), QStringLiteral("--engine"), QStringLiteral("apertium"),
                      // The lines as the engine gave them, not fitted to a cue's width.
                      QStringLiteral("--no-fit") }
                + options);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList out
            = QString::fromUtf8(readBytes(path(QStringLiteral("out.srt"))).sliced(Bom.size()))
                  .split(QStringLiteral("\r\n"));
        // Each cue is four pieces (number, timing, text, blank), plus one after the last CR LF: 4
        // × 3 + 1 = 13.
        QCOMPARE(out.size(), 4 * texts.size() + 1);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // The text of cue i is piece 4i + 2, after its number and timing.
            const QString &line = out[4 * i + 2];
            QVERIFY2(line != texts[i], qPrintable(line));
            // The line keeps the source's tags, and its visible text has no angle brackets left
            // from a tag.
            QCOMPARE(tagsOf(line), tagsOf(texts[i]));
            const QString visible = withoutTags(line);
            QVERIFY2(!visible.contains(u'<') && !visible.contains(u'>'), qPrintable(line));
        }
        // The words inside the font tag came back translated.
        QVERIFY2(out[2].contains(QStringLiteral("equipo especial")), qPrintable(out[2]));
    }

    // Without --from and --to, the direction the window stored.
    void apertiumStoredDirection_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("direction");
        QTest::newRow("stored direction")
            << QByteArray("ApertiumDirection=Spanish \xE2\x86\x92 English [spa-eng]\r\n")
            << QByteArray("El perro come el pan.") << QStringLiteral("spa-eng");
        // Two-letter codes in the stored direction are read as spa-eng.
        QTest::newRow("stored with two-letter codes")
            << QByteArray("ApertiumDirection=Spanish \xE2\x86\x92 English [es-en]\r\n")
            << QByteArray("El perro come el pan.") << QStringLiteral("spa-eng");
        QTest::newRow("none stored") << QByteArray() << QByteArray("The dog eats the bread.")
                                     << QStringLiteral("eng-spa");
        // A stored value without a bracketed direction falls back to eng-spa.
        QTest::newRow("no direction in it")
            << QByteArray("ApertiumDirection=Spanish\r\n") << QByteArray("The dog eats the bread.")
            << QStringLiteral("eng-spa");
    }

    void apertiumStoredDirection()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, text);
        QFETCH(QString, direction);
        // The test is skipped unless the row's direction is installed.
        if (!installedApertiumDirections().contains(direction))
            QSKIP("apertium with the eng-spa pair is not installed: apt install apertium apertium-eng-spa");
        writeSettings(stored);
        writeBytes(path(QStringLiteral("in.txt")), text + "\r\n");
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("in.txt"), QStringLiteral("-o"),
            QStringLiteral("out.txt"), QStringLiteral("--engine"), QStringLiteral("apertium") });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QList<QByteArray> expected = apertiumAnswers(direction, { text });
        QCOMPARE(expected.size(), 1);
        // A text that came back unchanged would show no translation at all.
        QVERIFY(expected.constFirst() != text);
        QCOMPARE(readBytes(path(QStringLiteral("out.txt"))), Bom + expected.constFirst() + "\r\n");
    }

    // translate with -d: the files a folder gives, their names in OUTDIR,
    // translations that exist, and one line per file when not on a terminal.
    void folderJob()
    {
        FakeAzureServer server;
        // Each file's one cue holds its own path as text, so a file written under another's name
        // would show.
        const QByteArray cue = "1\r\n" + Timing1 + "\r\n";
        for (const char *name : { "films/ep10.srt", "films/ep2.srt", "films/movie.en.srt", "films/S1/a.vtt" })
            writeBytes(path(QString::fromLatin1(name)), cue + name + "\r\n");
        // Left out: not a subtitle, hidden, and a translation already.
        for (const char *name : { "films/notes.md", "films/.draft.srt", "films/movie.ja.srt" })
            writeBytes(path(QString::fromLatin1(name)), "not to be sent\r\n");
        writeBytes(path(QStringLiteral("out/ep2.ja.srt")), "an earlier translation");
        const QStringList arguments { QStringLiteral("translate"), QStringLiteral("films"),
            QStringLiteral("-d"), QStringLiteral("out"), QStringLiteral("--engine"), QStringLiteral("azure"),
            QStringLiteral("--from"), QStringLiteral("en"), QStringLiteral("--to"), QStringLiteral("ja"),
            QStringLiteral("--endpoint"), server.endpoint() };
        CliResult r = run(arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // ep2 comes before ep10, numbers are taken by value, and the skipped file is counted
        // first. movie.en.srt loses its .en in OUTDIR. Sent Characters 32 is "films/ep10.srt" (14)
        // plus "films/movie.en.srt" (18).
        QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts),
            QStringList({
                u"[1/3] films/ep2.srt: skipped: out/ep2.ja.srt exists (--overwrite replaces it)"_qs,
                u"[2/3] films/ep10.srt -> out/ep10.ja.srt: done; 1 cue reads faster than 4 characters a second"_qs,
                u"[3/3] films/movie.en.srt -> out/movie.ja.srt: done; 1 cue reads faster than 4 characters a "
                "second"_qs,
                u"lumacue-cli: 3 files: 2 done, 1 skipped, 0 failed; Sent Characters: 32"_qs,
            }));
        QCOMPARE(readBytes(path(QStringLiteral("out/ep10.ja.srt"))), Bom + cue + "[ja] films/ep10.srt\r\n");
        QCOMPARE(
            readBytes(path(QStringLiteral("out/movie.ja.srt"))), Bom + cue + "[ja] films/movie.en.srt\r\n");
        QCOMPARE(readBytes(path(QStringLiteral("out/ep2.ja.srt"))), QByteArray("an earlier translation"));
        // Without -r, S1 is not walked.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out/S1"))));
        for (const FakeAzureServer::Request &request : server.requests())
            QVERIFY2(!request.texts.contains(u"not to be sent"_qs), qPrintable(request.text));

        // -r takes the subfolder into the same subfolder of OUTDIR.
        r = run(arguments + QStringList { QStringLiteral("-r"), QStringLiteral("--overwrite") });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(u"[4/4] films/S1/a.vtt -> out/S1/a.ja.vtt: done;"_qs), qPrintable(r.err));
        QVERIFY2(r.err.contains(u"lumacue-cli: 4 files: 4 done, 0 skipped, 0 failed"_qs), qPrintable(r.err));
        QCOMPARE(readBytes(path(QStringLiteral("out/ep2.ja.srt"))), Bom + cue + "[ja] films/ep2.srt\r\n");
        QCOMPARE(readBytes(path(QStringLiteral("out/S1/a.ja.vtt"))), Bom + cue + "[ja] films/S1/a.vtt\r\n");
    }

    // --overwrite replaces what is in OUTDIR: a link there is replaced by
    // the translation, and the file it names elsewhere is left as it is.
    void overwriteReplacesALinkNotItsTarget()
    {
        FakeAzureServer server;
        const QByteArray cue = "1\r\n" + Timing1 + "\r\nHello\r\n";
        writeBytes(path(QStringLiteral("films/ep1.srt")), cue);
        writeBytes(path(QStringLiteral("elsewhere/keep.srt")), "someone else's file");
        QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
        // out/ep1.ja.srt is a symbolic link to a file outside OUTDIR before the run.
        QVERIFY(
            QFile::link(path(QStringLiteral("elsewhere/keep.srt")), path(QStringLiteral("out/ep1.ja.srt"))));
        const CliResult r = run({ QStringLiteral("translate"), QStringLiteral("films"), QStringLiteral("-d"),
            QStringLiteral("out"), QStringLiteral("--overwrite"), QStringLiteral("--engine"),
            QStringLiteral("azure"), QStringLiteral("--from"), QStringLiteral("en"), QStringLiteral("--to"),
            QStringLiteral("ja"), QStringLiteral("--endpoint"), server.endpoint() });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readBytes(path(QStringLiteral("elsewhere/keep.srt"))), QByteArray("someone else's file"));
        // The link itself is replaced by a regular file, and its target keeps its text.
        QVERIFY(!QFileInfo(path(QStringLiteral("out/ep1.ja.srt"))).isSymLink());
        QCOMPARE(readBytes(path(QStringLiteral("out/ep1.ja.srt"))),
            Bom + "1\r\n" + Timing1 + "\r\n[ja] Hello\r\n");
    }

    void folderJobGoesOnAfterAFailure_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("written"); // in out/
        const QString good = QStringLiteral("good.srt");
        const QString refused = QStringLiteral("refused.srt"); // the server answers 501
        const QString missing = QStringLiteral("missing.srt");
        // other/hello.en.srt loses .en and goes to OUTDIR without its subfolder.
        QTest::newRow("all done") << QStringList { good, QStringLiteral("other/hello.en.srt") } << 0
                                  << u"2 files: 2 done, 0 skipped, 0 failed"_qs
                                  << QStringList { u"good.ja.srt"_qs, u"hello.ja.srt"_qs };
        // The refused file got no line: no empty .partial stays for it.
        QTest::newRow("run failure") << QStringList { refused, good } << 1
                                     << u"2 files: 1 done, 0 skipped, 1 failed"_qs
                                     << QStringList { u"good.ja.srt"_qs };
        // A missing file is a file error, status 3. That outranks the run failure's 1.
        QTest::newRow("file error is worse")
            << QStringList { missing, refused, good } << 3 << u"3 files: 1 done, 0 skipped, 2 failed"_qs
            << QStringList { u"good.ja.srt"_qs };
        QTest::newRow("several failures among several files")
            << QStringList { refused, good, missing, QStringLiteral("other/hello.en.srt"),
                   QStringLiteral("other/refusing.srt") }
            << 3 << u"5 files: 2 done, 0 skipped, 3 failed"_qs
            << QStringList { u"good.ja.srt"_qs, u"hello.ja.srt"_qs };
        // Both good.srt files would be written to good.ja.srt. The second is refused.
        QTest::newRow("two inputs, one output")
            << QStringList { good, QStringLiteral("other/good.srt") } << 3
            << u"2 files: 1 done, 0 skipped, 1 failed"_qs << QStringList { u"good.ja.srt"_qs };
        // An empty folder gives no file to translate, status 3.
        QTest::newRow("nothing to translate")
            << QStringList { QStringLiteral("empty") } << 3 << u"nothing to translate"_qs << QStringList();
    }

    void folderJobGoesOnAfterAFailure()
    {
        QFETCH(QStringList, inputs);
        QFETCH(int, status);
        QFETCH(QString, summary);
        QFETCH(QStringList, written);
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &request) {
            if (request.text == u"refuse me")
                return FakeAzureServer::serviceError(501, 501000);
            return FakeAzureServer::echo(request);
        });
        writeBytes(path(QStringLiteral("good.srt")), "Hello\r\n");
        writeBytes(path(QStringLiteral("other/good.srt")), "Hello again\r\n");
        writeBytes(path(QStringLiteral("other/hello.en.srt")), "Hello again\r\n");
        writeBytes(path(QStringLiteral("refused.srt")), "refuse me\r\n");
        writeBytes(path(QStringLiteral("other/refusing.srt")), "refuse me\r\n");
        QDir().mkpath(path(QStringLiteral("empty")));
        // Files at once end in another order, but not otherwise.
        for (const QString &jobs : { QStringLiteral("1"), QStringLiteral("4") }) {
            // OUTDIR is removed before each pass, so the --jobs 4 pass cannot reuse the first
            // pass's files.
            QDir(path(QStringLiteral("out"))).removeRecursively();
            const CliResult r = run(QStringList { QStringLiteral("translate") } + inputs
                + QStringList { QStringLiteral("-d"), QStringLiteral("out"), QStringLiteral("--engine"),
                    QStringLiteral("azure"), QStringLiteral("--from"), QStringLiteral("en"),
                    QStringLiteral("--to"), QStringLiteral("ja"), QStringLiteral("--endpoint"),
                    server.endpoint(), QStringLiteral("--jobs"), jobs });
            QVERIFY2(r.exitCode == status, qPrintable(jobs + u": "_qs + r.err));
            const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).constLast();
            QVERIFY2(last.startsWith(QStringLiteral("lumacue-cli: ") + summary), qPrintable(r.err));
            const QStringList names = QDir(path(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name);
            QCOMPARE(names, written);
            for (const QString &name : names)
                QVERIFY(readBytes(path(QStringLiteral("out/") + name)).contains("[ja] Hello"));
            // Each failure is said in the file's own line, with its reason before it.
            QCOMPARE(r.err.count(QStringLiteral(": failed")),
                int(inputs.size()) - int(written.size()) - int(inputs.contains(u"empty"_qs)));
        }
    }

    // a.srt is done; b.srt's batch is on the wire, never to be answered, and
    // the signal gives it up. A job sends whole batches from the start: no
    // small first one per file.
    void signalStopsTheFolderJob()
    {
        FakeAzureServer server;
        server.setHandler([&server](const FakeAzureServer::Request &request) {
            // The first request, all of a.srt, is echoed. b.srt's request is never answered.
            return server.requests().size() == 1 ? FakeAzureServer::echo(request) : silence();
        });
        writeBytes(path(QStringLiteral("a.srt")), tenLines());
        // Lines of its own: a.srt's would come from the memory, unsent.
        writeBytes(path(QStringLiteral("b.srt")), "Good night\r\nSleep well\r\n");
        QProcess process;
        prepare(process);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program,
            { QStringLiteral("translate"), QStringLiteral("a.srt"), QStringLiteral("b.srt"),
                QStringLiteral("-d"), QStringLiteral("out"), QStringLiteral("--engine"),
                QStringLiteral("azure"), QStringLiteral("--endpoint"), server.endpoint() });
        QVERIFY(process.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        QVERIFY(finished.wait(10000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() == 130, qPrintable(err));
        QCOMPARE(server.requests().size(), 2);
        // a.srt's ten lines went in one request, not a first batch of eight.
        QCOMPARE(server.requests().constFirst().texts.size(), 10);
        QVERIFY(readBytes(path(QStringLiteral("out/a.ja.srt"))).endsWith("[ja] line 10\r\n"));
        // Nothing of b.srt came back: no empty .partial for it.
        QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files), QStringList { u"a.ja.srt"_qs });
        QVERIFY2(err.contains(u"lumacue-cli: 2 files: 1 done"_qs), qPrintable(err));
    }

    // On a terminal the job draws one bar, redrawn in place, that names the
    // file and counts its lines and the files.
    void folderJobProgressOnATerminal()
    {
        int terminal = -1;
        int childSide = -1;
        // The child's standard error is the pty's second side, so the program sees a terminal. Its
        // standard output stays a pipe.
        QVERIFY(::openpty(&terminal, &childSide, nullptr, nullptr, nullptr) == 0);
        const auto closeBoth = qScopeGuard([&] {
            ::close(terminal);
            ::close(childSide);
        });
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("films/one.srt")), tenLines());
        writeBytes(path(QStringLiteral("films/two.srt")), tenLines());
        QProcess process;
        prepare(process);
        // The dup2 runs in the child before the program starts.
        process.setChildProcessModifier([childSide] { ::dup2(childSide, STDERR_FILENO); });
        process.start(m_program,
            { QStringLiteral("translate"), QStringLiteral("films"), QStringLiteral("-d"),
                QStringLiteral("out"), QStringLiteral("--engine"), QStringLiteral("azure"),
                QStringLiteral("--endpoint"), server.endpoint(), QStringLiteral("--no-memory") });
        QVERIFY(process.waitForStarted(10000));
        QSignalSpy finished(&process, &QProcess::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(process.exitCode(), 0);
        QByteArray shown;
        char buffer[4096];
        // The terminal hands on what the program wrote in its own time.
        pollfd readable { terminal, POLLIN, 0 };
        // Reading stops after half a second without new data, or at end of file or an error.
        while (::poll(&readable, 1, 500) > 0) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, n);
        }
        const QString text = QString::fromUtf8(shown);
        // The first file's bar is empty, thirty dots with 0 of 10 lines, and \x1b[K clears the
        // rest of the line.
        QVERIFY2(text.contains(u"\r[1/2] films/one.srt [..............................] 0/10 lines\x1b[K"_qs),
            qPrintable(::escapeControlCharacters(text)));
        QVERIFY2(text.contains(u"\r[2/2] films/two.srt ["_qs), qPrintable(::escapeControlCharacters(text)));
        // Each file's line replaces the bar; the summary comes last.
        QVERIFY2(text.contains(u"\r\x1b[K[2/2] films/two.srt -> out/two.ja.srt: done"_qs),
            qPrintable(::escapeControlCharacters(text)));
        QVERIFY2(text.trimmed().endsWith(u"2 files: 2 done, 0 skipped, 0 failed; Sent Characters: 122"_qs),
            qPrintable(::escapeControlCharacters(text)));
    }

    // With files at once, a terminal shows a bar for each file under way and
    // the job's line under them, redrawn in place and cleared at the end.
    void jobsShowABarPerFileUnderWay()
    {
        int terminal = -1;
        int childSide = -1;
        QVERIFY(::openpty(&terminal, &childSide, nullptr, nullptr, nullptr) == 0);
        const auto closeBoth = qScopeGuard([&] {
            ::close(terminal);
            ::close(childSide);
        });
        FakeAzureServer server;
        // Each answer takes 300 ms, so both files are under way together and both bars are drawn.
        server.setLatency(std::chrono::milliseconds(300));
        writeBytes(path(QStringLiteral("films/one.srt")), tenLines());
        writeBytes(path(QStringLiteral("films/two.srt")), tenLines());
        QProcess process;
        prepare(process);
        process.setChildProcessModifier([childSide] { ::dup2(childSide, STDERR_FILENO); });
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program,
            { u"translate"_qs, u"films"_qs, u"-d"_qs, u"out"_qs, u"--engine"_qs, u"azure"_qs,
                u"--endpoint"_qs, server.endpoint(), u"--no-memory"_qs, u"--jobs"_qs, u"2"_qs });
        QVERIFY(process.waitForStarted(10000));
        QVERIFY(finished.wait(30000));
        QCOMPARE(process.exitCode(), 0);
        QByteArray shown;
        char buffer[4096];
        pollfd readable { terminal, POLLIN, 0 };
        while (::poll(&readable, 1, 500) > 0) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, n);
        }
        const QString text = QString::fromUtf8(shown);
        const QString empty = u"[..............................] 0/10 lines\x1b[K"_qs;
        // Back up to the first bar, then both bars and the job's line.
        QVERIFY2(text.contains(u"\x1b[2A\r[1/2] films/one.srt "_qs + empty + u"\r\n[2/2] films/two.srt "_qs
                     + empty + u"\r\n2 files: 0 done, 0 skipped, 0 failed, 2 under way\x1b[K"_qs),
            qPrintable(::escapeControlCharacters(text)));
        // A file's line goes above the bars left.
        QVERIFY2(
            text.contains(QRegularExpression(
                u"\\x1b\\[[12]A\\r\\x1b\\[J\\[[12]/2\\] films/(one|two).srt -> out/(one|two).ja.srt: done\\r\\n"_qs)),
            qPrintable(::escapeControlCharacters(text)));
        // At the end the last line is cleared before the summary.
        QVERIFY2(text.contains(u"\r\x1b[Klumacue-cli: 2 files: 2 done, 0 skipped, 0 failed"_qs),
            qPrintable(::escapeControlCharacters(text)));
    }

    // Each service spells its codes its own way; a script may write them in
    // either case, and the engine gets the table's spelling.
    void languageCodesInAnyCase_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("codes"); // --from, --to
        QTest::addColumn<QString>("sent"); // where the target code shows in the request
        // EN in capitals becomes en, and zh-hans becomes zh-Hans.
        QTest::newRow("Azure zh-hans")
            << u"azure"_qs << QStringList { u"EN"_qs, u"zh-hans"_qs } << u"from=en&to=zh-Hans"_qs;
        // DeepL gets both codes in capitals.
        QTest::newRow("DeepL de") << u"deepl"_qs << QStringList { u"en"_qs, u"de"_qs }
                                  << u"\"source_lang\":\"EN\",\"target_lang\":\"DE\""_qs;
        QTest::newRow("DeepL en-gb") << u"deepl"_qs << QStringList { u"de"_qs, u"en-gb"_qs }
                                     << u"\"target_lang\":\"EN-GB\""_qs;
        // LibreTranslate gets both codes in lower case.
        QTest::newRow("LibreTranslate ES") << u"libretranslate"_qs << QStringList { u"En"_qs, u"ES"_qs }
                                           << u"\"source\":\"en\",\"target\":\"es\""_qs;
    }

    void languageCodesInAnyCase()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, codes);
        QFETCH(QString, sent);
        // All three servers run, and only the row's engine is pointed at one of them.
        FakeAzureServer azure;
        FakeDeepLServer deepl;
        FakeLibreTranslateServer libreTranslate;
        m_environment.insert(u"LUMACUE_DEEPL_KEY"_qs, u"deepl-key"_qs);
        QStringList arguments { u"translate"_qs, u"in.srt"_qs, u"-o"_qs, u"out.srt"_qs, u"--engine"_qs,
            engine, u"--from"_qs, codes[0], u"--to"_qs, codes[1], u"--no-memory"_qs };
        if (engine == u"azure")
            arguments += { u"--endpoint"_qs, azure.endpoint() };
        else if (engine == u"deepl")
            arguments += { u"--endpoint"_qs, deepl.endpoint() };
        else
            arguments += { u"--server"_qs, libreTranslate.address() };
        writeBytes(path(QStringLiteral("in.srt")), "Hello\r\n");
        const CliResult r = run(arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList requests;
        for (const FakeAzureServer::Request &request : azure.requests())
            requests.append(QString::fromUtf8(request.target));
        // Only the translation requests are counted. Other requests to the same servers are left
        // out.
        for (const FakeDeepLServer::Request &request : deepl.requestsTo("/v2/translate"))
            requests.append(QString::fromUtf8(request.body));
        for (const FakeLibreTranslateServer::Request &request : libreTranslate.requests()) {
            if (request.target == "/translate")
                requests.append(QString::fromUtf8(request.body));
        }
        // Exactly one translation request across all three servers.
        QCOMPARE(requests.size(), 1);
        QVERIFY2(requests.constFirst().contains(sent), qPrintable(requests.constFirst()));
    }

    // Several files at once through one LibreTranslate server: the same
    // bytes as one at a time, and never more requests in flight than the
    // files at once times the requests of each.
    void jobsWriteWhatOneAtATimeWrites_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QString>("parallel");
        QTest::addColumn<int>("mostInFlight");
        // 4 files at once with one request each allow 4 in flight.
        QTest::newRow("4 files at once") << u"4"_qs << u"1"_qs << 4;
        // With two requests per file, 8 can be in flight.
        QTest::newRow("4 files at once, 2 requests each") << u"4"_qs << u"2"_qs << 8;
        // With 16 jobs and 6 files, at most 6 can be in flight.
        QTest::newRow("more files at once than files") << u"16"_qs << u"1"_qs << 6;
    }

    void jobsWriteWhatOneAtATimeWrites()
    {
        QFETCH(QString, jobs);
        QFETCH(QString, parallel);
        QFETCH(int, mostInFlight);
        // Six films of 60 lines, two requests of at most 50 texts each, with
        // lines of their own so that a file written under another's name shows.
        for (int film = 1; film <= 6; ++film) {
            QByteArray text;
            // Sixty lines make two requests per file, 50 then 10.
            for (int cue = 1; cue <= 60; ++cue)
                text += QByteArray::number(cue) + "\r\n" + Timing1 + "\r\nfilm " + QByteArray::number(film)
                    + " line " + QByteArray::number(cue) + "\r\n\r\n";
            writeBytes(path(QStringLiteral("films/film%1.srt").arg(film)), text);
        }
        FakeLibreTranslateServer server;
        // 300 ms per answer keeps requests open long enough to overlap.
        server.setLatency(std::chrono::milliseconds(300));
        const auto arguments = [&](const QString &outdir, const QString &jobsAtOnce,
                                   const QString &requests) {
            return QStringList { u"translate"_qs, u"films"_qs, u"-d"_qs, outdir, u"--engine"_qs,
                u"libretranslate"_qs, u"--from"_qs, u"en"_qs, u"--to"_qs, u"es"_qs, u"--server"_qs,
                server.address(), u"--no-memory"_qs, u"--jobs"_qs, jobsAtOnce, u"--parallel"_qs, requests };
        };
        // One file at a time with one request each is the reference: never more than 1 in flight.
        CliResult r = run(arguments(u"one"_qs, u"1"_qs, u"1"_qs));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(server.mostInFlight(), 1);

        FakeLibreTranslateServer many;
        many.setLatency(std::chrono::milliseconds(300));
        // The same arguments with the second server's address in place of the first's.
        r = run(arguments(u"many"_qs, jobs, parallel).replaceInStrings(server.address(), many.address()));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(
            r.err.contains(u"\nlumacue-cli: 6 files: 6 done, 0 skipped, 0 failed; "_qs), qPrintable(r.err));
        // All the requests a whole load can have in flight were: none more.
        QCOMPARE(many.mostInFlight(), mostInFlight);
        const QStringList names = entriesOf(u"one"_qs);
        QCOMPARE(names.size(), 6);
        QCOMPARE(entriesOf(u"many"_qs), names);
        for (const QString &name : names) {
            const QByteArray one = readBytes(path(u"one/"_qs + name));
            // name.mid(4, 1) is the film's digit, for example '3' in "film3.es.srt".
            QVERIFY(one.contains("[es] film " + name.mid(4, 1).toLatin1() + " line 60\r\n"));
            QCOMPARE(readBytes(path(u"many/"_qs + name)), one);
        }
    }

    // Several runs at once share the memory: what they stored together is
    // all there for the next job.
    void jobsShareTheMemory()
    {
        for (int film = 1; film <= 4; ++film)
            writeBytes(path(QStringLiteral("films/film%1.srt").arg(film)),
                numberedLines(20).replace("line", "film " + QByteArray::number(film) + " line"));
        FakeLibreTranslateServer server;
        server.setLatency(std::chrono::milliseconds(50));
        const auto arguments = [&](const QString &outdir) {
            return QStringList { u"translate"_qs, u"films"_qs, u"-d"_qs, outdir, u"--engine"_qs,
                u"libretranslate"_qs, u"--server"_qs, server.address(), u"--jobs"_qs, u"4"_qs };
        };
        CliResult r = run(arguments(u"first"_qs));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const qsizetype sent = server.requests().size();
        // Four films give at least 4 requests in the first job.
        QVERIFY(sent >= 4);
        r = run(arguments(u"second"_qs));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The second job takes all 80 lines from the memory and sends no request.
        QVERIFY2(r.err.contains(u"; 80 lines from the memory"_qs), qPrintable(r.err));
        QCOMPARE(server.requests().size(), sent);
        for (const QString &name : entriesOf(u"first"_qs))
            QCOMPARE(readBytes(path(u"second/"_qs + name)), readBytes(path(u"first/"_qs + name)));
    }

    // Ctrl-C with files under way: each keeps what came back in
    // OUTPUT.partial, and no file after them is begun.
    void signalKeepsThePartialsOfFilesUnderWay()
    {
        for (int film = 1; film <= 4; ++film)
            writeBytes(path(QStringLiteral("films/film%1.srt").arg(film)), numberedLines(60));
        FakeLibreTranslateServer server;
        // Each film's first batch (50 lines) comes back; the rest never does.
        server.setHandler([](const FakeLibreTranslateServer::Request &request) {
            if (request.texts.value(0) == u"line 1")
                return FakeLibreTranslateServer::standard(request);
            FakeLibreTranslateServer::Response silent;
            silent.silent = true;
            return silent;
        });
        QProcess process;
        prepare(process);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program,
            { u"translate"_qs, u"films"_qs, u"-d"_qs, u"out"_qs, u"--engine"_qs, u"libretranslate"_qs,
                u"--server"_qs, server.address(), u"--no-memory"_qs, u"--jobs"_qs, u"3"_qs });
        QVERIFY(process.waitForStarted(10000));
        // Three files at once make 3 first batches and 3 second batches. After 6 requests all
        // three are waiting.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 6, 10000);
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        QVERIFY(finished.wait(10000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() == 130, qPrintable(err));
        QCOMPARE(err.count(u"stopping: the lines on their way are given up"_qs), 1);
        // The fourth film is never started, and the three under way count as failed.
        QVERIFY2(err.endsWith(u"lumacue-cli: 4 files: 0 done, 0 skipped, 3 failed, 1 not started\n"_qs),
            qPrintable(err));
        QCOMPARE(server.requests().size(), 6);
        const QStringList partials
            = { u"film1.de.srt.partial"_qs, u"film2.de.srt.partial"_qs, u"film3.de.srt.partial"_qs };
        QStringList kept = partials;
        // Each .source record follows its .partial, matching the sorted listing.
        for (const QString &name : partials)
            kept.insert(kept.indexOf(name) + 1, name + u".source"_qs);
        QCOMPARE(entriesOf(u"out"_qs), kept);
        for (const QString &name : partials) {
            const QByteArray partial = readBytes(path(u"out/"_qs + name));
            QCOMPARE(partial.count("[de] line "), 50);
            QVERIFY(partial.contains("[de] line 50\r\n\r\n"));
        }
    }

    // A run of one file ends with a line that says so, its figures as the
    // user's locale writes them.
    void oneFileRunEndsWithItsFigures_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected"); // a pattern for the last line
        // In en_US the figures are 1,200 and a decimal point. In de_DE they are 1.200 and a
        // decimal comma.
        QTest::newRow("English") << u"en_US.UTF-8"_qs
                                 << u"^lumacue-cli: done: 1,200 lines translated in \\d+\\.\\d s, saved "
                                    "film\\.ja\\.srt; 1 cue reads faster than 4 characters a second, 1 does "
                                    "not fit in 2 lines of 13 full-width characters$"_qs;
        QTest::newRow("German") << u"de_DE.UTF-8"_qs
                                << u"^lumacue-cli: done: 1\\.200 lines translated in \\d+,\\d s, saved "
                                   "film\\.ja\\.srt; 1 cue reads faster than 4 characters a second, 1 does "
                                   "not fit in 2 lines of 13 full-width characters$"_qs;
    }

    void oneFileRunEndsWithItsFigures()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // LC_ALL in the child's environment sets the locale its figures follow.
        m_environment.insert(u"LC_ALL"_qs, locale);
        // Blank lines and a timing line are no translated lines.
        writeBytes(path(QStringLiteral("in.srt")), Timing1 + "\r\n" + numberedLines(1200) + "\r\n\r\n");
        QVERIFY(QDir().mkpath(path(QStringLiteral("subs"))));
        FakeAzureServer server;
        const CliResult r = run({ u"translate"_qs, u"in.srt"_qs, u"-o"_qs, u"subs/film.ja.srt"_qs,
            u"--engine"_qs, u"azure"_qs, u"--endpoint"_qs, server.endpoint() });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(QRegularExpression(expected).match(lines.constLast()).hasMatch(), qPrintable(r.err));
        // The Sent Characters line comes just before the closing line.
        QVERIFY2(lines.at(lines.size() - 2).startsWith(u"Sent Characters: "_qs), qPrintable(r.err));
    }

    // On a terminal the bar shows the whole file done before the closing line.
    void oneFileBarReachesTheEnd()
    {
        int terminal = -1;
        int childSide = -1;
        QVERIFY(::openpty(&terminal, &childSide, nullptr, nullptr, nullptr) == 0);
        const auto closeBoth = qScopeGuard([&] {
            ::close(terminal);
            ::close(childSide);
        });
        FakeAzureServer server;
        writeBytes(path(QStringLiteral("in.srt")), tenLines());
        QProcess process;
        prepare(process);
        // Only standard error goes to the terminal, as in the folder tests.
        process.setChildProcessModifier([childSide] { ::dup2(childSide, STDERR_FILENO); });
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(m_program, translateArguments(server, { u"--no-memory"_qs }));
        QVERIFY(process.waitForStarted(10000));
        QVERIFY(finished.wait(30000));
        QCOMPARE(process.exitCode(), 0);
        QByteArray shown;
        char buffer[4096];
        pollfd readable { terminal, POLLIN, 0 };
        while (::poll(&readable, 1, 500) > 0) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, n);
        }
        const QString text = QString::fromUtf8(shown);
        // Two batches (8 lines, then 2): the bar was at 80% when the last began.
        const qsizetype full = text.indexOf(u"\r[##############################] 100% 10/10 \r\n"_qs);
        QVERIFY2(full > 0, qPrintable(::escapeControlCharacters(text)));
        // The closing line comes after the full bar.
        QVERIFY2(text.indexOf(u"lumacue-cli: done: 10 lines translated in "_qs) > full,
            qPrintable(::escapeControlCharacters(text)));
    }

    // A run that got no line translated before it failed leaves no
    // OUTPUT.partial, and one that --continue started from as it was.
    void failureWithNothingTranslatedKeepsNoPartial_data()
    {
        QTest::addColumn<QByteArray>("partial"); // before the run; empty: none
        QTest::newRow("first run") << QByteArray();
        // LF line ends and no byte-order mark: a rewrite would show.
        QTest::newRow("--continue") << QByteArray("[ja] line 1\n\n\n");
    }

    void failureWithNothingTranslatedKeepsNoPartial()
    {
        QFETCH(QByteArray, partial);
        FakeAzureServer server;
        server.setHandler(
            [](const FakeAzureServer::Request &) { return FakeAzureServer::serviceError(501, 501000); });
        writeBytes(path(QStringLiteral("in.srt")), numberedLines(3));
        QStringList more { u"--no-memory"_qs };
        if (!partial.isEmpty()) {
            // The partial has no byte-order mark and LF ends, so a rewrite of it would show.
            writeBytes(path(QStringLiteral("out.srt.partial")), partial);
            more.append(u"--continue"_qs);
        }
        const CliResult r = run(translateArguments(server, more));
        QVERIFY2(r.exitCode == 1, qPrintable(r.err));
        QVERIFY(server.requests().size() > 0);
        QVERIFY(!QFile::exists(path(QStringLiteral("out.srt"))));
        if (partial.isEmpty()) {
            QVERIFY(!QFile::exists(path(QStringLiteral("out.srt.partial"))));
            QVERIFY2(
                r.err.contains(u"nothing was translated: no out.srt.partial written"_qs), qPrintable(r.err));
        } else {
            // The partial must be byte for byte as it was before the run.
            QCOMPARE(readBytes(path(QStringLiteral("out.srt.partial"))), partial);
            QVERIFY2(r.err.contains(u"nothing more was translated: out.srt.partial is kept as it was"_qs),
                qPrintable(r.err));
        }
        // The run does not suggest --continue, since nothing new was kept.
        QVERIFY(!r.err.contains(u"--continue to translate the rest"_qs));
    }
};

LUMACUE_TEST_MAIN(TestCli)
#include "tst_cli.moc"
