// Two lumacue-cli runs through Argos Translate at the same time, from one
// program folder (one data folder), each on its own file.
#include "argosstandin.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// A subtitle file of count cues whose lines begin with word, and the file
// that a translation into code must give for it.
QByteArray subtitles(const QString &word, int count, const QString &prefix = QString())
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        bytes += QByteArray::number(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\n";
        bytes += (prefix + word + QStringLiteral(" line %1 \"quoted\"").arg(i)).toUtf8() + "\r\n\r\n";
    }
    return bytes;
}

} // namespace

class TestArgosConcurrentRuns : public QObject
{
    Q_OBJECT

private slots:
    void twoCommandLineRunsAtOnce()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        // A copy of its own: the program's folder is its data folder.
        const QString program = folder + QStringLiteral("lumacue-cli");
        QVERIFY(QFile::copy(QStringLiteral(LUMACUE_CLI_PATH), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));

        const int cues = 40;
        const struct
        {
            QString name;
            QString word;
            QString to;
        } runs[] = {
            { QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("de") },
            { QStringLiteral("b"), QStringLiteral("Bravo"), QStringLiteral("fr") },
        };
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("config"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=/nonexistent/lumacue-test-bus"));
        environment.remove(QStringLiteral("DISPLAY"));

        std::vector<std::unique_ptr<QProcess>> processes;
        for (const auto &run : runs) {
            writeBytes(folder + run.name + QStringLiteral(".srt"), subtitles(run.word, cues));
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->setWorkingDirectory(folder);
            process->start(program,
                { QStringLiteral("translate"), run.name + QStringLiteral(".srt"), QStringLiteral("-o"),
                    run.name + QStringLiteral(".out.srt"), QStringLiteral("--engine"),
                    QStringLiteral("argos"), QStringLiteral("--from"), QStringLiteral("en"),
                    QStringLiteral("--to"), run.to, QStringLiteral("--python"), standIn.prefix() });
            processes.push_back(std::move(process));
        }
        for (const auto &process : processes) {
            QVERIFY(process->waitForFinished(60000));
            QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                process->readAllStandardError().constData());
        }

        for (const auto &run : runs) {
            QCOMPARE(readBytes(folder + run.name + QStringLiteral(".out.srt")),
                "\xEF\xBB\xBF" + subtitles(run.word, cues, u'[' + run.to + QStringLiteral("] ")));
        }
        // One worker each, and no file of a line in the shared data folder.
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), 2);
        QCOMPARE(standIn.translateCalls().size(), 2 * cues);
        QVERIFY(QFile::exists(folder + QStringLiteral("argos_worker.py")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("temp.py")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("temp.txt")));
    }
};

LUMACUE_TEST_MAIN(TestArgosConcurrentRuns)
#include "tst_argosconcurrentruns.moc"
