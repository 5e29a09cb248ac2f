// The Apertium engine: each batch of lines through one `apertium -u DIRECTION`,
// every line a paragraph of its own.
#pragma once

#include "engines/apertium/apertiumdirections.h"
#include "engines/translationengine.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>

class QProcess;

class ApertiumEngine : public TranslationEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApertiumEngine)

public:
    explicit ApertiumEngine(QObject *parent = nullptr);
    ~ApertiumEngine() override;

    // Every batch costs a start of Apertium's pipeline, which loads the
    // pair's dictionaries: about a second of processor time, as much as
    // translating 1,000 lines. So a batch takes a whole film of usual length
    // (2,000 lines, a few seconds, well within the timeout); only the first
    // one is small, so that the first translations show at once.
    static constexpr int MaxBatchLines = 2000;
    static constexpr qsizetype MaxBatchCharacters = 100000;
    static constexpr int FirstBatchLines = 8;
    static constexpr std::chrono::milliseconds DefaultBatchTimeout { 30000 };
    // No answer to a batch within the limits comes near this.
    static constexpr qsizetype MaxAnswerBytes = 16 * 1024 * 1024;
    // What the failure and error boxes quote of an answer or of standard error.
    static constexpr qsizetype ShownBytes = 4096;

    // Apertium must be there with the chosen direction installed.
    std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const override;
    Result<void> setUp(const EngineSettings &settings) override;
    BatchLimits batchLimits() const override;
    void translateBatch(const QStringList &lines) override;
    void translate(const QString &from) override;
    // The batch with Apertium is completed; no other one is started.
    void stop() override;
    void release() override;
    RunStyle runStyle() const override;
    void setKeepsTags(bool on) override { m_keepsTags = on; }

    // The program to run, a name looked up in PATH or a path; tests give a stand-in.
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }
    // How long one batch may take before the run ends on it.
    void setBatchTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // "eng" and "spa" -> "eng-spa".
    static QString direction(const QString &fromCode, const QString &toCode);
    // A line as Apertium gets it: the answer has one line per line sent, so a
    // line must never hold a line break. Lines of a loaded file hold none; a
    // stray CR or LF (and NUL, which Apertium drops, joining the words beside
    // it) becomes a blank.
    static QString singleLine(QString line);

    // What goes between two lines of a batch. Apertium reorders words over
    // a plain line break as it does within a sentence, but never across a
    // paragraph: a blank line in text, a <p> in HTML.
    static QString separator(bool markup);
    // The answer to a batch, one text per line sent in the order sent, cut at
    // the separators; a final line end belongs to none. Each text holds a line
    // break only when the answer lost a separator or gained a line.
    static QStringList answerTexts(QStringView answer, bool markup);

private:
    void onFinished(int exitCode, bool crashed);
    void onTimeout();
    void readOutput();
    void readErrors();
    void endProcess();
    LineResult errorResult(const QString &text) const;
    QString errorOutput() const;

    QString m_program = ApertiumProgramName;
    QString m_direction;
    QPointer<QProcess> m_process;
    QStringList m_batch; // the lines before any markup escaping
    bool m_keepsTags = false;
    bool m_markup = false; // this batch goes as HTML
    QByteArray m_output;
    QByteArray m_errors;
    bool m_answerTooLarge = false;
    bool m_stopRequested = false;
    QTimer m_timer;
    std::chrono::milliseconds m_timeout = DefaultBatchTimeout;
};
