// Several requests of one engine in flight at once.
#include "engines/parallelengine.h"

#include <algorithm>

namespace {

// How many source lines before a part go with it as context.
constexpr int PrecedingLines = 10;

} // namespace

ParallelEngine::ParallelEngine(const Factory &factory, int count, QObject *parent)
    : TranslationEngine(parent)
    , m_factory(factory)
    , m_count(std::max(1, count))
    , m_model(factory())
{
    m_engineLimits = m_model->batchLimits();
    m_engineLimits.maxLines = std::max(1, m_engineLimits.maxLines);
}

ParallelEngine::~ParallelEngine() = default;

std::optional<SettingsProblem> ParallelEngine::checkSettings(const EngineSettings &settings) const
{
    return m_model->checkSettings(settings);
}

Result<void> ParallelEngine::setUp(const EngineSettings &settings)
{
    release();
    for (int i = 0; i < m_count; ++i) {
        Worker worker;
        worker.engine = m_factory();
        worker.engine->setKeepsTags(m_keepsTags);
        if (Result<void> setUp = worker.engine->setUp(settings); !setUp) {
            worker.engine->release();
            release();
            return setUp;
        }
        const std::size_t index = m_workers.size();
        connect(worker.engine.get(), &TranslationEngine::lineFinished, this,
            [this, index](const LineResult &result) { onLineFinished(index, result); });
        connect(worker.engine.get(), &TranslationEngine::statusTextChanged, this,
            &TranslationEngine::statusTextChanged);
        m_workers.push_back(std::move(worker));
    }
    m_linesBefore.clear();
    return Result<void>::success();
}

BatchLimits ParallelEngine::batchLimits() const
{
    BatchLimits limits = m_engineLimits;
    limits.maxLines = m_engineLimits.maxLines * m_count;
    limits.maxCharacters = m_engineLimits.maxCharacters * m_count;
    // The first batch stays small, so the first translations show at once.
    limits.firstBatchLines = m_engineLimits.firstBatchLines;
    return limits;
}

void ParallelEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void ParallelEngine::translateBatch(const QStringList &lines)
{
    m_batch = lines;
    m_results.assign(std::size_t(lines.size()), std::nullopt);
    m_nextToEmit = 0;
    m_ended = false;
    m_waitingParts.clear();

    // Parts within one engine's limits, spread evenly so that every engine
    // gets a share: ceil(lines / engines) lines each, fewer where the
    // characters run out first.
    const int perPart = std::clamp(
        int((lines.size() + m_count - 1) / m_count), 1, m_engineLimits.maxLines);
    Part part;
    qsizetype characters = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype size = lines.at(i).size();
        const bool full = part.lines.size() >= perPart
            || (m_engineLimits.maxCharacters > 0 && !part.lines.isEmpty()
                && characters + size > m_engineLimits.maxCharacters);
        if (full) {
            m_waitingParts.append(part);
            part = Part { i, {} };
            characters = 0;
        }
        part.lines.append(lines.at(i));
        characters += size;
    }
    if (!part.lines.isEmpty())
        m_waitingParts.append(part);
    sendParts();
}

void ParallelEngine::sendParts()
{
    for (Worker &worker : m_workers) {
        if (m_ended || m_waitingParts.isEmpty())
            return;
        if (worker.part)
            continue;
        worker.part = m_waitingParts.takeFirst();
        worker.answered = 0;
        // No engine sees the lines before its part translated: the source
        // lines stand in for them.
        QStringList before = m_linesBefore + m_batch.first(worker.part->first);
        if (before.size() > PrecedingLines)
            before = before.last(PrecedingLines);
        worker.engine->setPrecedingLines(before);
        worker.engine->translateBatch(worker.part->lines);
    }
}

void ParallelEngine::onLineFinished(std::size_t index, const LineResult &result)
{
    Worker &worker = m_workers[index];
    if (m_ended || !worker.part)
        return;
    const int line = worker.part->first + worker.answered;
    ++worker.answered;
    if (line < int(m_results.size()))
        m_results[std::size_t(line)] = result;
    if (result.status != LineResult::Status::Translated) {
        // The parts after this line are of no use any more; those before it
        // still are.
        for (Worker &other : m_workers) {
            if (other.part && other.part->first > line)
                other.engine->stop();
        }
        m_waitingParts.clear();
    }
    if (result.status != LineResult::Status::Translated || worker.answered >= worker.part->lines.size())
        worker.part.reset(); // after a failure the engine expects nothing more of its part
    emitInOrder();
    sendParts();
}

void ParallelEngine::emitInOrder()
{
    // The run writes lines in their order: an answer waits for the ones
    // before it, and nothing after a line that failed is passed on.
    while (!m_ended && m_nextToEmit < int(m_results.size()) && m_results[std::size_t(m_nextToEmit)]) {
        const LineResult result = *m_results[std::size_t(m_nextToEmit)];
        ++m_nextToEmit;
        if (result.status != LineResult::Status::Translated || m_nextToEmit == int(m_results.size())) {
            m_ended = true;
            m_linesBefore = (m_linesBefore + m_batch).last(std::min<qsizetype>(
                PrecedingLines, m_linesBefore.size() + m_batch.size()));
        }
        emit lineFinished(result);
    }
}

void ParallelEngine::stop()
{
    for (Worker &worker : m_workers) {
        if (worker.part)
            worker.engine->stop();
    }
    // A part not sent yet is not sent: its first line answers Cancelled
    // when its turn comes, which ends the batch there.
    for (const Part &part : std::as_const(m_waitingParts))
        m_results[std::size_t(part.first)] = LineResult { LineResult::Status::Cancelled, QString(), part.lines.first() };
    m_waitingParts.clear();
    QMetaObject::invokeMethod(this, [this] { emitInOrder(); }, Qt::QueuedConnection);
}

void ParallelEngine::setKeepsTags(bool on)
{
    m_keepsTags = on;
    for (Worker &worker : m_workers)
        worker.engine->setKeepsTags(on);
}

void ParallelEngine::setPrecedingLines(const QStringList &lines)
{
    m_linesBefore = lines;
}

void ParallelEngine::release()
{
    for (Worker &worker : m_workers) {
        worker.engine->disconnect(this);
        worker.engine->release();
        // This may run inside one of their own signals.
        worker.engine.release()->deleteLater();
    }
    m_workers.clear();
    m_waitingParts.clear();
    m_results.clear();
    m_ended = true;
}

qint64 ParallelEngine::sentCharacters() const
{
    qint64 sum = 0;
    for (const Worker &worker : m_workers)
        sum += worker.engine->sentCharacters();
    return sum;
}

TokenUsage ParallelEngine::tokenUsage() const
{
    TokenUsage sum;
    for (const Worker &worker : m_workers) {
        const TokenUsage usage = worker.engine->tokenUsage();
        sum.sent += usage.sent;
        sum.received += usage.received;
    }
    return sum;
}

RunStyle ParallelEngine::runStyle() const
{
    return m_model->runStyle();
}

void ParallelEngine::updateCodes(const QString &fromCode, const QString &toCode)
{
    for (Worker &worker : m_workers)
        worker.engine->updateCodes(fromCode, toCode);
}
