// Running console programs hidden, and installing Argos Translate and its
// language models.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringConverter>
#include <QStringList>

class QProcess;

// Runs one program at a time with an argument list (never through a shell),
// collecting what it writes to standard output and standard error in one
// text, as a console window would show it.
class CommandRunner : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandRunner)

public:
    explicit CommandRunner(QObject *parent = nullptr);
    ~CommandRunner() override;

    // Extra variables for the programs started from now on, on top of the
    // program's own environment.
    void setExtraEnvironment(const QProcessEnvironment &extra);

    // Starts program in folder (the current folder when empty) and returns at
    // once; finished follows, also when the program cannot be started. A
    // program still running is stopped first, without its finished signal.
    void runCommand(const QString &program, const QStringList &arguments, const QString &folder);

    // Ends a running program; its finished signal does not come.
    void stop();

    bool isRunning() const;
    // Everything the latest program printed so far.
    QString output() const { return m_output; }

signals:
    void outputReceived(const QString &text);
    // exitCode is -1 when the program could not be started or crashed.
    void finished(int exitCode);

private:
    void readOutput();

    QPointer<QProcess> m_process;
    QProcessEnvironment m_extra;
    QStringDecoder m_decoder;
    QString m_output;
    quint64 m_run = 0;
};

// The installations of a Python environment that Lumacue starts: Argos
// Translate with pip, or one of its language models with argospm. The
// output is handed on line by line as it comes.
class PipInstaller : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipInstaller)

public:
    enum class Installation {
        ArgosTranslate, // pip install argostranslate
        Model, // argospm install translate-en_de
    };

    explicit PipInstaller(QObject *parent = nullptr);

    // pip install argostranslate. programsFolder is the environment's bin
    // folder (Scripts on Windows): PythonEnv::programsFolder(pythonFolder).
    void start(const QString &programsFolder);
    // argospm install packageName ("translate-en_de", see
    // MissingArgosModel::packageName), with the argospm of programsFolder.
    void startModelInstallation(const QString &programsFolder, const QString &packageName);
    void cancel();
    bool isRunning() const { return m_runner.isRunning(); }

    // What the latest start installs.
    Installation installation() const { return m_installation; }
    // The program and arguments of the latest start, for showing to the user.
    QString commandLine() const { return m_commandLine; }
    QString output() const { return m_runner.output(); }

signals:
    void outputLine(const QString &line);
    // 0 when the program reports success; -1 when it could not be started or
    // crashed.
    void finished(int exitCode);

private:
    void run(Installation installation, const QString &program, const QStringList &arguments);
    void take(const QString &text);
    void flush();

    CommandRunner m_runner;
    QString m_partial;
    QString m_commandLine;
    Installation m_installation = Installation::ArgosTranslate;
};
