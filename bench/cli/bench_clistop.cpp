// How long lumacue-cli takes from SIGTERM to its end while a request of each
// network engine is on the wire and the server never answers: side by side
// for every lumacue-cli named (an older build against this one, say).
//
//   bench_clistop [--give-up SECONDS] [LUMACUE-CLI...]
//
// Without a program the one built beside this benchmark runs. Every program
// and engine runs at once, each against a stand-in server of its own on
// 127.0.0.1 that reads the request and says nothing; a run still going after
// the give-up time (default 400 s) is killed and shown as such.
#include "standinhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Engine
{
    QString id;
    QByteArray requestPath; // the request a run of it sends first
};

const std::vector<Engine> Engines {
    { QStringLiteral("azure"), "/translate?" },
    { QStringLiteral("deepl"), "/v2/translate" },
    { QStringLiteral("libretranslate"), "/translate" },
    { QStringLiteral("llm"), "/v1/chat/completions" },
};

// One program with one engine: its silent server, its files, its process.
struct StopRun
{
    QString program;
    Engine engine;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<StandInHttpServer> server;
    std::unique_ptr<QProcess> process;
    QElapsedTimer sinceSignal;
    bool signalled = false;
    bool done = false;
    bool killed = false;
    qint64 milliseconds = -1;
    QString end;
};

QStringList argumentsFor(const Engine &engine, const QString &address)
{
    QStringList arguments { QStringLiteral("translate"), QStringLiteral("in.srt"), QStringLiteral("-o"),
        QStringLiteral("out.srt"), QStringLiteral("--engine"), engine.id, QStringLiteral("--from"),
        QStringLiteral("en"), QStringLiteral("--to"), QStringLiteral("de"), QStringLiteral("--no-memory") };
    if (engine.id == u"libretranslate")
        arguments += { QStringLiteral("--server"), address };
    else if (engine.id == u"llm")
        arguments += { QStringLiteral("--endpoint"), address + QStringLiteral("/v1"), QStringLiteral("--model"),
            QStringLiteral("bench") };
    else
        arguments += { QStringLiteral("--endpoint"), address };
    return arguments;
}

QString endText(const QProcess &process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("crashed");
    return QStringLiteral("exit %1").arg(process.exitCode());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList programs;
    int giveUpSeconds = 400;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--give-up" && i + 1 < arguments.size())
            giveUpSeconds = arguments[++i].toInt();
        else
            programs.append(QFileInfo(arguments[i]).absoluteFilePath());
    }
    if (programs.isEmpty())
        programs.append(QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"));
    for (const QString &program : std::as_const(programs)) {
        if (!QFileInfo(program).isExecutable()) {
            std::fprintf(stderr, "bench_clistop: %s is no program\n", qPrintable(program));
            return 2;
        }
    }

    std::vector<std::unique_ptr<StopRun>> runs;
    int left = 0;
    for (const QString &program : std::as_const(programs)) {
        for (const Engine &engine : Engines) {
            auto run = std::make_unique<StopRun>();
            StopRun *r = run.get();
            r->program = program;
            r->engine = engine;
            r->folder = std::make_unique<QTemporaryDir>();
            const QString folder = r->folder->path() + u'/';
            QFile input(folder + QStringLiteral("in.srt"));
            if (!input.open(QIODevice::WriteOnly)
                || input.write("1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n"
                               "2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n")
                    < 0)
                return 1;
            input.close();
            r->process = std::make_unique<QProcess>();
            r->server = std::make_unique<StandInHttpServer>([r](QTcpSocket *, const HttpRequest &request) {
                // The translation request is on the wire: from here the
                // server says nothing, and the program is asked to stop.
                if (!r->signalled && request.target.startsWith(r->engine.requestPath)) {
                    r->signalled = true;
                    r->sinceSignal.start();
                    ::kill(pid_t(r->process->processId()), SIGTERM);
                }
                return false;
            });
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LUMACUE_AZURE_KEY"), QStringLiteral("bench-key"));
            env.insert(QStringLiteral("LUMACUE_DEEPL_KEY"), QStringLiteral("bench-key:fx"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("config"));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=/nonexistent/lumacue-bench-bus"));
            env.remove(QStringLiteral("DISPLAY"));
            r->process->setProcessEnvironment(env);
            r->process->setWorkingDirectory(folder);
            r->process->setStandardOutputFile(QProcess::nullDevice());
            r->process->setStandardErrorFile(QProcess::nullDevice());
            QObject::connect(r->process.get(), &QProcess::finished, &app, [r, &left] {
                r->done = true;
                r->milliseconds = r->signalled ? r->sinceSignal.elapsed() : -1;
                r->end = r->killed ? QStringLiteral("killed after the give-up time") : endText(*r->process);
                if (--left == 0)
                    QCoreApplication::quit();
            });
            r->process->start(program, argumentsFor(engine, r->server->address()));
            ++left;
            runs.push_back(std::move(run));
        }
    }
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &app, [&runs] {
        for (const auto &run : runs) {
            if (!run->done) {
                run->killed = true;
                run->process->kill();
            }
        }
    });
    giveUp.start(giveUpSeconds * 1000);
    app.exec();

    std::printf("SIGTERM to exit, the server never answering (give-up %d s):\n", giveUpSeconds);
    std::printf("%-16s %12s  %-24s %s\n", "engine", "seconds", "end", "program");
    for (const auto &run : runs) {
        const QString seconds = run->milliseconds < 0
            ? QStringLiteral("no request")
            : QString::number(double(run->milliseconds) / 1000.0, 'f', 3);
        std::printf("%-16s %12s  %-24s %s\n", qPrintable(run->engine.id), qPrintable(seconds),
            qPrintable(run->end), qPrintable(run->program));
    }
    return 0;
}
