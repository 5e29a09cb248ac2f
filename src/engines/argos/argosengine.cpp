// The Argos Translate engine: one Python worker per run, fed line by line.
#include "engines/argos/argosengine.h"

#include "core/childprocesses.h"
#include "core/text.h"
#include "engines/argos/argosmodels.h"
#include "engines/argos/argosworker.h"
#include "engines/argos/pythonenv.h"
#include "i18n/textlookup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace {

// No answer is anywhere near this long; a worker that writes this much
// without a line end is not the program that Lumacue wrote.
constexpr qsizetype MaxAnswerBytes = 16 * 1024 * 1024;
// The console output kept for a line (its end, where Python's error is).
constexpr qsizetype MaxConsoleChars = 1024 * 1024;
// The console output quoted in the error box.
constexpr qsizetype ConsoleCharsInMessage = 2000;

SettingsProblem fileNotFound(const QString &path)
{
    return { SettingsProblem::Kind::FileNotFound, TextLookup::text(QStringLiteral("File not found!")) + QStringLiteral("\r\r") + path,
        TextLookup::key(QStringLiteral("Python")) };
}

// Keeps released workers until they have ended. A worker ends by itself once
// its input is closed; one that does not is killed after its grace period.
// Owned by the application object, so that at exit the last workers are
// waited for briefly and killed rather than left behind.
class WorkerReaper : public QObject
{
public:
    using QObject::QObject;

    ~WorkerReaper() override
    {
        const QList<QProcess *> processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
        for (QProcess *process : processes) {
            process->disconnect();
            if (process->state() == QProcess::NotRunning)
                continue;
            if (!process->waitForFinished(1000)) {
                ChildProcesses::killGroup(*process);
                process->kill();
                process->waitForFinished(1000);
            }
        }
    }

    static void adopt(QProcess *process, std::chrono::milliseconds grace)
    {
        process->setParent(instance());
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return;
        }
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                process->deleteLater();
        });
        // Nothing it says any more is read; a worker still writing ends sooner.
        process->closeReadChannel(QProcess::StandardOutput);
        process->closeReadChannel(QProcess::StandardError);
        process->closeWriteChannel();
        QTimer::singleShot(grace, process, [process] {
            if (process->state() != QProcess::NotRunning) {
                ChildProcesses::killGroup(*process);
                process->kill();
            }
        });
    }

private:
    static QObject *instance()
    {
        static QPointer<WorkerReaper> reaper;
        if (!reaper && QCoreApplication::instance())
            reaper = new WorkerReaper(QCoreApplication::instance());
        return reaper;
    }
};

} // namespace

ArgosEngine::ArgosEngine(QObject *parent)
    : TranslationEngine(parent)
    , m_consoleDecoder(QStringDecoder::Utf8)
{ }

ArgosEngine::~ArgosEngine()
{
    retireWorker();
}

std::optional<SettingsProblem> ArgosEngine::checkSettings(const EngineSettings &settings) const
{
    const QString folder = settings.value(PythonFolderSetting);
    if (isBlank(folder))
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            QStringLiteral("Please enter Python directory!"), TextLookup::key(QStringLiteral("Python")) };
    const QString interpreter = PythonEnv::interpreter(folder);
    if (!QFileInfo(interpreter).isFile())
        return fileNotFound(interpreter);
    const QString pip = PythonEnv::pip(folder);
    if (!QFileInfo(pip).isFile())
        return fileNotFound(pip);
    if (!QFileInfo(PythonEnv::argosTranslate(folder)).isFile())
        return SettingsProblem { SettingsProblem::Kind::PackageMissing,
            TextLookup::text(QStringLiteral("Install Argos Translate?")), TextLookup::key(QStringLiteral("Python")) };
    return std::nullopt;
}

Result<void> ArgosEngine::setUp(const EngineSettings &settings)
{
    // A worker of an earlier run may belong to another Python folder.
    retireWorker();
    ++m_run;
    m_settings = settings;
    m_pythonFolder = settings.value(PythonFolderSetting);
    m_fromCode = settings.fromCode;
    m_toCode = settings.toCode;
    m_busy = false;
    m_deaths = 0;
    return Result<void>::success();
}

void ArgosEngine::translate(const QString &from)
{
    translateLine(from, m_fromCode, m_toCode);
}

void ArgosEngine::release()
{
    ++m_run;
    m_busy = false;
    retireWorker();
}

void ArgosEngine::updateCodes(const QString &fromCode, const QString &toCode)
{
    m_fromCode = fromCode;
    m_toCode = toCode;
}

qint64 ArgosEngine::workerProcessId() const
{
    return m_worker ? m_worker->processId() : 0;
}

void ArgosEngine::translateLine(const QString &text, const QString &fromLang, const QString &toLang)
{
    if (m_busy) {
        failLater(TextLookup::text(QStringLiteral("A line is still being translated.")), text);
        return;
    }
    if (!m_worker) {
        // Once restarted is enough: a worker that keeps dying would cost a
        // Python start and a model load for every line, each ending in an error.
        if (m_deaths >= 2) {
            failLater(deathMessage(QString()), text);
            return;
        }
        if (const std::optional<QString> failure = startWorker()) {
            failLater(*failure, text);
            return;
        }
    }
    m_busy = true;
    m_text = text;
    m_console.clear();
    emit consoleOutputChanged(QString());
    ++m_requestId;
    // A worker that could not be started takes no input; its end is on its way.
    if (m_worker->state() != QProcess::NotRunning)
        m_worker->write(argosRequest(m_requestId, fromLang, toLang, text));
}

std::optional<QString> ArgosEngine::startWorker()
{
    const QString program = argosWorkerPath(m_settings.dataFolder);
    if (std::optional<QString> failure = installArgosWorker(program))
        return failure;

    auto *process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The console output comes as it is written, in one known encoding.
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8:backslashreplace"));
    process->setProcessEnvironment(environment);
    // The Python folder as the user typed it has always been the working folder.
    if (!m_pythonFolder.isEmpty())
        process->setWorkingDirectory(m_pythonFolder);

    m_worker = process;
    const quint64 generation = ++m_workerGeneration;
    m_answerBuffer.clear();
    m_consoleDecoder.resetState();
    connect(process, &QProcess::readyReadStandardOutput, this, &ArgosEngine::readAnswers);
    connect(process, &QProcess::readyReadStandardError, this, &ArgosEngine::readConsole);
    connect(
        process, &QProcess::finished, this, [this, generation](int exitCode, QProcess::ExitStatus status) {
            if (generation != m_workerGeneration)
                return;
            workerEnded(status == QProcess::NormalExit
                    ? TextLookup::text(QStringLiteral("The Python process ended with exit code %1.")).arg(exitCode)
                    : TextLookup::text(QStringLiteral("The Python process crashed.")));
        });
    connect(
        process, &QProcess::errorOccurred, this, [this, generation, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || generation != m_workerGeneration)
                return;
            const QString reason
                = TextLookup::text(QStringLiteral("The Python process could not be started: %1"))
                      .arg(process->errorString());
            // Never from inside translate().
            QTimer::singleShot(0, this, [this, generation, reason] {
                if (generation == m_workerGeneration)
                    workerEnded(reason);
            });
        });
    // The interpreter by its full path: the working folder is the Python
    // folder as typed, which a relative path would otherwise be read against.
    // Whatever Python starts ends with it.
    ChildProcesses::startInOwnGroup(
        process, QFileInfo(PythonEnv::interpreter(m_pythonFolder)).absoluteFilePath(), { program });
    return std::nullopt;
}

void ArgosEngine::stop()
{
    // The line on its way is given up: a large model may take long over it,
    // and a stop is a stop. The worker goes at once.
    if (!m_busy)
        return;
    m_busy = false;
    if (QProcess *worker = m_worker) {
        retireWorker();
        ChildProcesses::killGroup(*worker);
        worker->kill();
    }
    answerLater({ LineResult::Status::Cancelled, QString(), m_text });
}

void ArgosEngine::retireWorker()
{
    QProcess *process = m_worker;
    if (!process)
        return;
    m_worker = nullptr;
    ++m_workerGeneration;
    m_answerBuffer.clear();
    process->disconnect(this);
    WorkerReaper::adopt(process, m_stopGrace);
}

void ArgosEngine::readAnswers()
{
    QProcess *process = m_worker;
    if (!process)
        return;
    m_answerBuffer += process->readAllStandardOutput();
    for (;;) {
        // A receiver of lineFinished may have released the run.
        if (m_worker != process)
            return;
        const qsizetype end = m_answerBuffer.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = m_answerBuffer.left(end);
        m_answerBuffer.remove(0, end + 1);
        const std::optional<ArgosAnswer> answer = parseArgosAnswer(line);
        if (!answer) {
            if (!line.trimmed().isEmpty()) {
                m_console += QString::fromUtf8(line) + u'\n';
                emit consoleOutputChanged(m_console);
            }
            continue;
        }
        if (!m_busy || answer->id != m_requestId)
            continue;
        m_busy = false;
        if (answer->missingModel) {
            // Every line of the pair would fail alike: the run ends here,
            // and the text names the model so that it can be installed.
            const MissingArgosModel model
                = ArgosModels::missingModel(answer->missingModel->fromCode, answer->missingModel->toCode);
            emit lineFinished(
                LineResult { LineResult::Status::Failed, ArgosModels::failureText(model), m_text });
            continue;
        }
        const QString raw = answer->translated ? answer->text : QStringLiteral("ERROR ") + answer->text;
        emit lineFinished(LineResult { LineResult::Status::Translated, joinResultLines(raw), m_text });
    }
    if (m_answerBuffer.size() > MaxAnswerBytes)
        process->kill(); // ends as a death of the worker
}

void ArgosEngine::readConsole()
{
    if (!m_worker)
        return;
    const QString text = m_consoleDecoder.decode(m_worker->readAllStandardError());
    if (text.isEmpty())
        return;
    m_console += text;
    if (m_console.size() > MaxConsoleChars)
        m_console.remove(0, m_console.size() - MaxConsoleChars);
    emit consoleOutputChanged(m_console);
}

void ArgosEngine::workerEnded(const QString &reason)
{
    QProcess *process = m_worker;
    if (!process)
        return;
    // What it said before it ended still counts.
    readAnswers();
    if (m_worker != process)
        return;
    readConsole();
    m_worker = nullptr;
    ++m_workerGeneration;
    m_answerBuffer.clear();
    process->disconnect(this);
    process->deleteLater();
    ++m_deaths;
    m_lastDeath = reason;
    if (!m_busy)
        return; // the next line starts a new worker, or ends the run
    m_busy = false;
    if (m_deaths < 2)
        emit lineFinished(LineResult {
            LineResult::Status::Translated, joinResultLines(QStringLiteral("ERROR ") + m_console), m_text });
    else
        emit lineFinished(LineResult { LineResult::Status::Error, deathMessage(reason), m_text });
}

QString ArgosEngine::deathMessage(const QString &reason) const
{
    QString message = TextLookup::text(
        QStringLiteral("Argos Translate stopped: its Python process ended unexpectedly twice."));
    const QString why = reason.isEmpty() ? m_lastDeath : reason;
    if (!why.isEmpty())
        message += QStringLiteral("\n\n") + why;
    const QString console = m_console.trimmed();
    if (!console.isEmpty())
        message += QStringLiteral("\n\n") + console.right(ConsoleCharsInMessage);
    return message;
}

void ArgosEngine::failLater(const QString &reason, const QString &text)
{
    // The run cannot go on without its worker, as with any other error of
    // the program.
    const quint64 run = m_run;
    QTimer::singleShot(0, this, [this, reason, text, run] {
        if (run == m_run)
            emit lineFinished(LineResult { LineResult::Status::Error, reason, text });
    });
}
