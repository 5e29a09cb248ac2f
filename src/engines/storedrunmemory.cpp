// The translation memory file as a run's memory.
#include "engines/storedrunmemory.h"

#include "memory/translationmemory.h"

StoredRunMemory::StoredRunMemory(std::shared_ptr<TranslationMemory> memory)
    : m_memory(std::move(memory))
{ }

StoredRunMemory::~StoredRunMemory() = default;

// Asks the memory about all sources at once, under the engine and code pair; a source with no
// stored match is simply absent from the returned hash.
QHash<QString, QString> StoredRunMemory::lookup(
    const QString &engineId, const QString &fromCode, const QString &toCode, const QStringList &sources)
{
    QHash<QString, QString> found;
    const Result<QHash<QString, MemoryMatch>> matches = m_memory->lookup(engineId, { fromCode, toCode }, sources);
    if (!matches) {
        // Only the first error is kept, so a later failure never replaces it; the lookup then
        // answers with an empty hash and the run goes on.
        if (m_problem.isEmpty())
            m_problem = matches.error();
        return found;
    }
    // Keeps only each match's translation text, keyed by the source it answers.
    for (auto it = matches.value().cbegin(); it != matches.value().cend(); ++it)
        found.insert(it.key(), it.value().translation);
    return found;
}

void StoredRunMemory::store(const QString &engineId, const QString &fromCode, const QString &toCode,
    const QString &source, const QString &translation)
{
    const Result<void> stored
        = m_memory->storeEngineTranslation(engineId, { fromCode, toCode }, source, translation);
    // As with lookup, a failed store is recorded only when no earlier problem is kept; the caller
    // sees nothing else.
    if (!stored && m_problem.isEmpty())
        m_problem = stored.error();
}
