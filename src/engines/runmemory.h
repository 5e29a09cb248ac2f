// What a translation run asks before sending a unit and tells after each
// answer: a memory of translations, behind an interface so that the run does
// not care where they are kept.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class RunMemory
{
public:
    RunMemory() = default;
    virtual ~RunMemory() = default;
    RunMemory(const RunMemory &) = delete;
    RunMemory &operator=(const RunMemory &) = delete;

    // The translations known for sources (only those found), keyed by
    // source, for engineId and the pair: a person's before the engine's own.
    // A memory that cannot answer answers nothing; the run then sends.
    virtual QHash<QString, QString> lookup(const QString &engineId, const QString &fromCode,
        const QString &toCode, const QStringList &sources)
        = 0;
    // One unit the engine translated, kept as it arrives so that a stopped
    // run keeps what it got.
    virtual void store(const QString &engineId, const QString &fromCode, const QString &toCode,
        const QString &source, const QString &translation)
        = 0;
};
