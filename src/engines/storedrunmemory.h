// The translation memory file as a run's memory.
#pragma once

#include "engines/runmemory.h"

#include <QString>

#include <memory>

class TranslationMemory;

// Lookups and stores go to a TranslationMemory, which belongs to the thread
// that opened it: use this on that thread only. A failing lookup or store is
// kept as problem() and the run goes on, since the memory only saves work.
class StoredRunMemory : public RunMemory
{
public:
    explicit StoredRunMemory(std::shared_ptr<TranslationMemory> memory);
    ~StoredRunMemory() override;

    QHash<QString, QString> lookup(const QString &engineId, const QString &fromCode, const QString &toCode,
        const QStringList &sources) override;
    void store(const QString &engineId, const QString &fromCode, const QString &toCode, const QString &source,
        const QString &translation) override;

    TranslationMemory &memory() const { return *m_memory; }
    // The first error of a lookup or store; empty when there was none.
    QString problem() const { return m_problem; }

private:
    std::shared_ptr<TranslationMemory> m_memory;
    QString m_problem;
};
