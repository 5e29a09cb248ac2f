// The Argos Translate engine: one Python script run per line.
#pragma once

#include "engines/pipinstaller.h"
#include "engines/translationengine.h"

class ArgosEngine : public TranslationEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArgosEngine)

public:
    explicit ArgosEngine(QObject *parent = nullptr);
    ~ArgosEngine() override;

    // The interpreter, pip and argos-translate of the Python folder, in that
    // order; a missing argos-translate asks whether to install it.
    std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const override;
    void setUp(const EngineSettings &settings) override;
    void translate(const QString &from) override;
    void release() override;

    // Writes the script for text into the data folder and runs it with the
    // environment's interpreter; lineFinished brings the joined result.
    void translateLine(const QString &text, const QString &fromLang, const QString &toLang);

    // The console output of the latest script run (what a hidden console
    // window would have shown).
    QString consoleOutput() const { return m_runner.output(); }
    bool isBusy() const { return m_busy; }

    // The two working files in dataFolder.
    static QString scriptPath(const QString &dataFolder);
    static QString resultPath(const QString &dataFolder);

signals:
    // The whole console output so far, emptied as each line starts.
    void consoleOutputChanged(const QString &output);

private:
    void finishLine(int exitCode);
    void failLater(const QString &reason, const QString &text);

    EngineSettings m_settings;
    CommandRunner m_runner;
    QString m_text;
    bool m_busy = false;
    quint64 m_run = 0; // results of a released run are dropped
};
