// The Argos Translate engine: one Python worker per run, fed line by line.
//
// A line whose language pair has no installed model is answered with
// LineResult::Status::Failed, which ends the run; its text is
// ArgosModels::failureText, which ArgosModels::missingModelIn
// (engines/argosmodels.h) recognises.
#pragma once

#include "engines/translationengine.h"

#include <QString>
#include <QStringDecoder>

#include <chrono>

class QProcess;

class ArgosEngine : public TranslationEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArgosEngine)

public:
    explicit ArgosEngine(QObject *parent = nullptr);
    ~ArgosEngine() override;

    // The settings.ini key of the Python environment's folder.
    static inline const QString PythonFolderSetting = QStringLiteral("PythonDirectory");

    // The interpreter, pip and argos-translate of the Python folder, in that
    // order; a missing argos-translate asks whether to install it.
    std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const override;
    Result<void> setUp(const EngineSettings &settings) override;
    void translate(const QString &from) override;
    // Gives up the line on its way: the worker is killed.
    void stop() override;
    // Ends the worker: its input is closed, and it is killed if it has not
    // ended within the stop grace period. Returns at once.
    void release() override;
    void updateCodes(const QString &fromCode, const QString &toCode) override;

    // Hands text to the worker (started first when the run has none);
    // lineFinished brings the joined result.
    void translateLine(const QString &text, const QString &fromLang, const QString &toLang);

    // What the worker wrote to standard error since the current (or latest)
    // line was handed over: what a console window would have shown.
    QString consoleOutput() const { return m_console; }
    bool isBusy() const { return m_busy; }
    // The worker's process id; 0 when none runs.
    qint64 workerProcessId() const;

    // How long a released worker may take to end after its input closed.
    void setStopGracePeriod(std::chrono::milliseconds grace) { m_stopGrace = grace; }

signals:
    // The whole console output of the current line so far; empty as each
    // line is handed over.
    void consoleOutputChanged(const QString &output);

private:
    std::optional<QString> startWorker();
    void retireWorker();
    void readAnswers();
    void readConsole();
    void workerEnded(const QString &reason);
    void failLater(const QString &reason, const QString &text);
    QString deathMessage(const QString &reason) const;

    EngineSettings m_settings;
    QString m_pythonFolder;
    QString m_fromCode;
    QString m_toCode;
    QProcess *m_worker = nullptr; // child of this engine until retired
    quint64 m_workerGeneration = 0; // signals of a replaced worker are dropped
    QByteArray m_answerBuffer;
    QStringDecoder m_consoleDecoder;
    QString m_console;
    QString m_text;
    qint64 m_requestId = 0;
    bool m_busy = false;
    int m_deaths = 0; // of this run's workers
    QString m_lastDeath; // why the latest worker ended
    quint64 m_run = 0; // results of a released run are dropped
    std::chrono::milliseconds m_stopGrace { 3000 };
};
