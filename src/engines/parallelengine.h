// Several requests of one engine in flight at once, for servers that scale
// out: the run hands over one large batch, which goes out as smaller batches
// to several engines of the same kind, and the answers come back in the
// order of the lines.
#pragma once

#include "engines/translationengine.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ParallelEngine : public TranslationEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParallelEngine)

public:
    using Factory = std::function<std::unique_ptr<TranslationEngine>()>;

    // count engines made by factory, each with at most one batch in flight.
    ParallelEngine(const Factory &factory, int count, QObject *parent = nullptr);
    ~ParallelEngine() override;

    std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const override;
    Result<void> setUp(const EngineSettings &settings) override;
    // One engine's limits times the engines: a batch fills them all.
    BatchLimits batchLimits() const override;
    void translateBatch(const QStringList &lines) override;
    void translate(const QString &from) override;
    void stop() override;
    void setKeepsTags(bool on) override;
    void setPrecedingLines(const QStringList &lines) override;
    void release() override;
    qint64 sentCharacters() const override;
    TokenUsage tokenUsage() const override;
    RunStyle runStyle() const override;
    void updateCodes(const QString &fromCode, const QString &toCode) override;


private:
    struct Part
    {
        int first = 0; // index of its first line in the batch
        QStringList lines;
    };
    struct Worker
    {
        std::unique_ptr<TranslationEngine> engine;
        std::optional<Part> part; // the part in flight
        int answered = 0; // lines of the part answered so far
    };

    void sendParts();
    void onLineFinished(std::size_t worker, const LineResult &result);
    void emitInOrder();

    Factory m_factory;
    std::vector<Worker> m_workers;
    int m_count = 1;
    std::unique_ptr<TranslationEngine> m_model; // answers the questions asked before set-up
    BatchLimits m_engineLimits;
    bool m_keepsTags = false;
    // The batch: its lines, the parts not yet sent and the answers not yet
    // passed on, by line.
    QStringList m_batch;
    QList<Part> m_waitingParts;
    std::vector<std::optional<LineResult>> m_results;
    int m_nextToEmit = 0;
    bool m_ended = false; // a line failed, or the batch is done
    QStringList m_linesBefore; // the source lines before the batch
};
