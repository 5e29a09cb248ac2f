// lumacue-cli memory: the translation memory's counts, and its exchange with
// other tools as TMX files.
#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <memory>

class StoredRunMemory;
class TranslationMemory;

// What a memory command was given besides its words.
struct MemoryCommandOptions
{
    QString memoryPath; // empty: the memory beside settings.ini
    QString fromCode; // export: only the entries of this pair
    QString toCode;
};

// memory export FILE.tmx | memory import FILE.tmx | memory stats; words are
// what follows "memory". Returns the exit status.
int runMemoryCommand(const QStringList &words, const MemoryCommandOptions &options);

// The memory a translate command uses: the file at path (the default one
// when empty), opened with what the user should hear of it said on standard
// error. A memory that cannot be opened at all is no reason to stop: the
// run goes on without one, and says so.
std::shared_ptr<StoredRunMemory> openRunMemory(const QString &path);

// After the run: a translation the memory could not keep is said on
// standard error (the run's result stands; the memory only saves work).
void reportRunMemoryProblem(const StoredRunMemory &memory);

// "12 lines from the memory", for the closing line.
QString memoryLinesText(qint64 count);
