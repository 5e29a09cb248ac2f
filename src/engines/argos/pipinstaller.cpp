// Running console programs hidden, and installing Argos Translate and its
// language models.
#include "engines/argos/pipinstaller.h"

#include "engines/processend.h"
#include "engines/argos/pythonenv.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

CommandRunner::CommandRunner(QObject *parent)
    : QObject(parent)
    , m_decoder(QStringDecoder::System)
{ }

CommandRunner::~CommandRunner()
{
    stop();
}

void CommandRunner::setExtraEnvironment(const QProcessEnvironment &extra)
{
    m_extra = extra;
}

void CommandRunner::runCommand(const QString &program, const QStringList &arguments, const QString &folder)
{
    // Stopping first raises m_run and leaves m_process pointing to the new program, so the old
    // program's signals fail the m_process checks and any queued failed-start notice is dropped.
    // Resetting the decoder keeps a partial character left over from earlier output out of the new
    // output.
    stop();
    ++m_run;
    m_output.clear();
    m_decoder.resetState();

    auto *process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The program gets no console to read from: a prompt ends at once
    // instead of waiting for an answer nobody can give.
    process->setStandardInputFile(QProcess::nullDevice());
    if (!folder.isEmpty())
        process->setWorkingDirectory(folder);
    // Without extra variables the program inherits the environment unchanged; with them, each key
    // in m_extra overrides the system value of the same name.
    if (!m_extra.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(m_extra);
        process->setProcessEnvironment(environment);
    }

    connect(process, &QProcess::readyRead, this, &CommandRunner::readOutput);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (m_process != process)
            return;
        // This has to happen before m_process is cleared, because readOutput returns at once when
        // there is no process, and the last of the output would be lost.
        readOutput();
        m_process = nullptr;
        process->deleteLater();
        // A crashed program is reported as -1 rather than with its exit code.
        emit finished(status == QProcess::NormalExit ? exitCode : -1);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Other errors are left to the finished handler; a program that failed to start never
        // finishes, so only this case is reported here.
        if (error != QProcess::FailedToStart || m_process != process)
            return;
        m_process = nullptr;
        process->deleteLater();
        // Never from inside runCommand, and never for a program that a
        // later start or stop has replaced.
        const quint64 run = m_run;
        QTimer::singleShot(0, this, [this, run] {
            if (run == m_run)
                emit finished(-1);
        });
    });
    process->start(program, arguments);
}

void CommandRunner::stop()
{
    ++m_run;
    // The counter is raised before the process is dropped, so a finished notice already queued for
    // it is not emitted.
    discardProcess(m_process, this, std::chrono::milliseconds(5000));
}

bool CommandRunner::isRunning() const
{
    return m_process != nullptr;
}

void CommandRunner::readOutput()
{
    if (!m_process)
        return;
    const QByteArray bytes = m_process->readAll();
    if (bytes.isEmpty())
        return;
    const QString text = m_decoder.decode(bytes);
    m_output += text;
    // The decoder holds back an incomplete multibyte sequence, so a chunk can decode to nothing
    // until its next bytes arrive.
    if (!text.isEmpty())
        emit outputReceived(text);
}

PipInstaller::PipInstaller(QObject *parent)
    : QObject(parent)
{
    // Python buffers its output when it goes to a pipe; unbuffered, the user
    // sees the progress of pip and argospm (both Python programs) as it happens.
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    extra.insert(QStringLiteral("PIP_NO_INPUT"), QStringLiteral("1"));
    m_runner.setExtraEnvironment(extra);
    connect(&m_runner, &CommandRunner::outputReceived, this, &PipInstaller::take);
    // Flushing first hands listeners the last unterminated line before they learn that the program
    // has ended.
    connect(&m_runner, &CommandRunner::finished, this, [this](int exitCode) {
        flush();
        emit finished(exitCode);
    });
}

void PipInstaller::start(const QString &programsFolder)
{
    run(Installation::ArgosTranslate, PythonEnv::pipIn(programsFolder),
        { QStringLiteral("install"), QStringLiteral("argostranslate") });
}

void PipInstaller::startModelInstallation(const QString &programsFolder, const QString &packageName)
{
    run(Installation::Model, PythonEnv::argospmIn(programsFolder),
        { QStringLiteral("install"), packageName });
}

void PipInstaller::run(Installation installation, const QString &program, const QStringList &arguments)
{
    m_partial.clear();
    m_installation = installation;
    // Joined with blanks for display only; an argument that contains a blank is not quoted.
    m_commandLine = QStringList(QStringList { program } + arguments).join(u' ');
    m_runner.runCommand(program, arguments, QString());
}

void PipInstaller::cancel()
{
    m_runner.stop();
    // stop drops the finished notice that would have flushed, so the held-back text is delivered
    // here.
    flush();
}

void PipInstaller::take(const QString &text)
{
    m_partial += text;
    m_partial.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    qsizetype start = 0;
    for (;;) {
        qsizetype end = m_partial.indexOf(u'\n', start);
        const qsizetype cr = m_partial.indexOf(u'\r', start);
        // A CR at the very end of the buffer may be the first half of a CR LF split across two
        // reads, so it waits. "50%\r60%\r" emits "50%" and keeps "60%\r"; a following "\n" turns
        // that into "60%\n", which emits "60%".
        if (cr >= 0 && (end < 0 || cr < end) && cr + 1 < m_partial.size())
            end = cr; // a lone CR redraws a progress line: show each state once
        if (end < 0)
            break;
        emit outputLine(m_partial.mid(start, end - start));
        start = end + 1;
    }
    // Only what was emitted is removed; the unterminated rest waits for more output or for flush.
    m_partial.remove(0, start);
}

void PipInstaller::flush()
{
    if (!m_partial.isEmpty()) {
        QString rest = m_partial;
        m_partial.clear();
        // A trailing CR that take held back ends a progress line; it is not part of the text, so
        // it is dropped.
        if (rest.endsWith(u'\r'))
            rest.chop(1);
        emit outputLine(rest);
    }
}
