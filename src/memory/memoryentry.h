// What the translation memory holds and answers.
#pragma once

#include <QDateTime>
#include <QString>

// One remembered unit: the text that was sent (a line, or a whole cue, with
// its tags taken off) and its translation for one engine and language pair.
struct MemoryEntry
{
    QString engineId; // TranslationMemory::personEngineId() for a person's translation
    QString fromCode; // as written: "en", "en-US", "pt_BR"
    QString toCode;
    QString source;
    QString translation;
    QDateTime madeAt; // UTC; invalid means "now" when stored
    bool byPerson = false;

    friend bool operator==(const MemoryEntry &, const MemoryEntry &) = default;
};

// A translation the memory found for a source text.
struct MemoryMatch
{
    QString translation;
    bool byPerson = false;
};

// How many entries one engine (or a person) has for one language pair.
struct MemoryCount
{
    QString engineId;
    QString fromCode;
    QString toCode;
    bool byPerson = false;
    qint64 entries = 0;
};

// What a store did with its entries: all were kept, some of them new and
// some replacing another translation; the rest were there already.
struct StoredCounts
{
    qint64 kept = 0;
    qint64 added = 0;
    qint64 changed = 0;
};
