// lumacue-cli memory: the translation memory's counts, and its exchange with
// other tools as TMX files.
#include "cli/memorycommand.h"

#include "cli/clicommand.h"
#include "cli/messages.h"
#include "cli/outputfiles.h"
#include "cli/progress.h"
#include "engines/storedrunmemory.h"
#include "memory/tmxexchange.h"
#include "memory/translationmemory.h"
#include "subtitles/nontextfile.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace {

// Opens the memory at path, or the default one when path is empty. A memory that opens with a
// warning is still returned, its warning first written to standard error as one line; a failure is
// handed back unreported, for the caller to say.
Result<std::unique_ptr<TranslationMemory>> openMemory(const QString &path)
{
    Result<std::unique_ptr<TranslationMemory>> memory
        = TranslationMemory::open(path.isEmpty() ? TranslationMemory::defaultPath() : path);
    if (memory && !(*memory)->warning().isEmpty())
        writeEscaped(stderr, CliName + QStringLiteral(": ") + oneLine((*memory)->warning()) + u'\n');
    return memory;
}

QString entriesText(qint64 count)
{
    return QLocale::system().toString(count)
        + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

int exportMemory(const QString &file, const MemoryCommandOptions &options)
{
    // Giving just one of --from and --to is a usage error. With neither, the whole memory is
    // exported; with both, only that pair (see pair below).
    if (options.fromCode.isEmpty() != options.toCode.isEmpty())
        return usageError(QStringLiteral("memory export takes --from and --to together, or neither"));
    Result<std::unique_ptr<TranslationMemory>> memory = openMemory(options.memoryPath);
    if (!memory)
        return fail(ExitFile, memory.error());
    const QString memoryPath = (*memory)->path();
    // An existing FILE that is the memory file itself, or the -wal or -shm file beside it, would
    // be overwritten by the export, so it is refused before anything is written; a FILE that does
    // not exist yet is not compared.
    for (const QString &memoryFile :
        { memoryPath, memoryPath + QStringLiteral("-wal"), memoryPath + QStringLiteral("-shm") }) {
        if (QFileInfo::exists(file) && isSameFile(file, memoryFile))
            return fail(ExitFile,
                QStringLiteral("cannot write %1: it is the translation memory in use; name another file")
                    .arg(file));
    }
    if (holdsNonText(file))
        return fail(ExitFile,
            QStringLiteral("cannot write %1: it is not a text file but binary data; it is left as it is")
                .arg(file));
    std::optional<LanguagePair> pair;
    if (!options.fromCode.isEmpty())
        pair = LanguagePair { options.fromCode, options.toCode };
    // Returns how many entries went into the file, which the line on standard output reports.
    const Result<qint64> written = exportTmx(**memory, file, pair);
    if (!written)
        return fail(ExitFile, written.error());
    writeEscaped(stdout, entriesText(*written) + QStringLiteral(" written to ") + file + u'\n');
    return ExitDone;
}

int importMemory(const QString &file, const MemoryCommandOptions &options)
{
    Result<std::unique_ptr<TranslationMemory>> memory = openMemory(options.memoryPath);
    if (!memory)
        return fail(ExitFile, memory.error());
    if ((*memory)->isReadOnly())
        return fail(ExitFile,
            QStringLiteral("the memory %1 can only be read: nothing imported").arg((*memory)->path()));
    const Result<TmxImport> kept = importTmx(**memory, file);
    if (!kept)
        return fail(ExitFile, kept.error());
    // Entries read that were neither added nor changed were already there: 10 read, 3 new and 2
    // changed give 5.
    const qint64 unchanged = kept->kept - kept->added - kept->changed;
    writeEscaped(stdout,
        QStringLiteral("%1 read from %2: %3 new, %4 changed, %5 already in the memory\n")
            .arg(entriesText(kept->kept), file, QLocale::system().toString(kept->added),
                QLocale::system().toString(kept->changed), QLocale::system().toString(unchanged)));
    return ExitDone;
}

int showCounts(const MemoryCommandOptions &options)
{
    Result<std::unique_ptr<TranslationMemory>> memory = openMemory(options.memoryPath);
    if (!memory)
        return fail(ExitFile, memory.error());
    Result<QList<MemoryCount>> counts = (*memory)->counts();
    if (!counts)
        return fail(ExitFile, counts.error());
    QList<MemoryCount> sorted = *counts;
    // Orders by language pair, then an engine's entries before a person's (false sorts before
    // true), then by engine id, so the listing is the same whatever order counts() returns.
    std::sort(sorted.begin(), sorted.end(), [](const MemoryCount &a, const MemoryCount &b) {
        return std::tie(a.fromCode, a.toCode, a.byPerson, a.engineId)
            < std::tie(b.fromCode, b.toCode, b.byPerson, b.engineId);
    });
    QString text = (*memory)->path() + u'\n';
    qint64 total = 0;
    for (const MemoryCount &count : std::as_const(sorted)) {
        // Rows kept by a person show that in place of an engine id.
        const QString who = count.byPerson ? QStringLiteral("a person") : count.engineId;
        text += QStringLiteral("  %1 -> %2  %3: %4\n")
                    .arg(count.fromCode, count.toCode, who, entriesText(count.entries));
        total += count.entries;
    }
    text += QStringLiteral("%1 in all\n").arg(entriesText(total));
    writeEscaped(stdout, text);
    return ExitDone;
}

} // namespace

// Checks the words in this order, each failure a usage error given before any memory is opened: a
// known command, a FILE after export or import, no word beyond, and --from or --to only with
// export. "memory import a.tmx b.tmx" stops at the third check, naming b.tmx.
int runMemoryCommand(const QStringList &words, const MemoryCommandOptions &options)
{
    if (words.isEmpty())
        return usageError(QStringLiteral("missing memory command: export, import or stats"));
    const QString &command = words.constFirst();
    const bool takesFile = command == u"export" || command == u"import";
    if (!takesFile && command != u"stats")
        return usageError(
            QStringLiteral("unknown memory command \"%1\": use export, import or stats").arg(command));
    if (takesFile && words.size() < 2)
        return usageError(QStringLiteral("missing FILE.tmx after memory %1").arg(command));
    const qsizetype expected = takesFile ? 2 : 1;
    if (words.size() > expected)
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(words.at(expected)));
    if (command != u"export" && (!options.fromCode.isEmpty() || !options.toCode.isEmpty()))
        return usageError(QStringLiteral("--from and --to belong to translate and memory export"));
    if (command == u"export")
        return exportMemory(words.at(1), options);
    if (command == u"import")
        return importMemory(words.at(1), options);
    return showCounts(options);
}

QString memoryLinesText(qint64 count)
{
    // The count is in the system locale's number format, singular only for exactly one: "1 line
    // from the memory", else "lines".
    return QLocale::system().toString(count)
        + (count == 1 ? QStringLiteral(" line from the memory") : QStringLiteral(" lines from the memory"));
}

std::shared_ptr<StoredRunMemory> openRunMemory(const QString &path)
{
    Result<std::unique_ptr<TranslationMemory>> memory = openMemory(path);
    // A memory that cannot be opened gives an empty pointer after a note on standard error, and
    // the translate command goes on without one.
    if (!memory) {
        writeEscaped(stderr,
            CliName + QStringLiteral(": ") + oneLine(memory.error())
                + QStringLiteral(" Translating without the memory.\n"));
        return {};
    }
    // The memory's ownership passes from the unique pointer into a shared one held by the
    // StoredRunMemory.
    return std::make_shared<StoredRunMemory>(std::shared_ptr<TranslationMemory>(std::move(memory).value()));
}

void reportRunMemoryProblem(const StoredRunMemory &memory)
{
    // Nothing is said when the memory recorded no problem.
    if (memory.problem().isEmpty())
        return;
    writeEscaped(stderr,
        CliName + QStringLiteral(": ") + oneLine(memory.problem())
            + QStringLiteral(" Translations of this run may be missing from the memory.\n"));
}
