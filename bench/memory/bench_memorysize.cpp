// A memory of a million entries: how long a run's lookups take, and how
// large the file grows.
//
//   bench_memorysize [entries] [folder]   (default 1000000, a temporary folder)
//
// The memory is filled with generated subtitle-like lines for one engine and
// pair (and a few thousand of a person's), then opened afresh, as the next
// run opens it, and asked for a 2,000-line file: half of its lines in the
// memory, some of them twice, half new. Printed: the time to fill, to open,
// each of three lookups of the 2,000 lines, the counts a menu shows, and the
// file's size.
#include "memory/translationmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *const Words[] = { "I", "you", "we", "they", "he", "she", "it", "don't", "can't", "won't", "know",
    "think", "want", "need", "have", "got", "go", "come", "see", "look", "tell", "say", "take", "give",
    "find", "make", "right", "now", "here", "there", "what", "where", "why", "how", "just", "really", "never",
    "always", "maybe", "please", "sorry", "okay", "yeah", "no", "the", "a", "this", "that", "my", "your",
    "his", "her", "our", "their", "time", "way", "man", "guy", "girl", "car", "house", "door", "money", "gun",
    "phone", "night", "day", "tomorrow", "tonight", "again", "back", "out", "up", "down", "home", "work",
    "doctor", "police", "father", "mother", "brother", "sister", "friend", "thing", "nothing", "everything",
    "something", "love", "kill", "help", "stop", "wait", "listen", "talk", "call", "leave", "stay", "believe",
    "remember", "forget", "about", "with", "for", "from", "to", "of", "in", "on", "at", "is", "are", "was",
    "were", "be", "been", "so", "but", "and", "or", "if", "when", "because", "still", "already", "enough",
    "too", "very" };
constexpr int WordCount = int(sizeof(Words) / sizeof(Words[0]));

// A line of 3 to 10 words, capitalised, ending as subtitle lines end.
QString generatedLine(QRandomGenerator &random)
{
    const int words = 3 + int(random.bounded(8));
    QString line;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            line += u' ';
        line += QString::fromLatin1(Words[random.bounded(WordCount)]);
    }
    line[0] = line[0].toUpper();
    static const QString Ends[] = { QStringLiteral("."), QStringLiteral("?"), QStringLiteral("!"),
        QStringLiteral("..."), QStringLiteral(",") };
    return line + Ends[random.bounded(5)];
}

double millisecondsOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qint64 total = arguments.size() > 1 ? arguments[1].toLongLong() : 1000000;
    QTemporaryDir temporary;
    const QString folder = arguments.size() > 2 ? arguments[2] : temporary.path();
    const QString path = folder + QStringLiteral("/memory.sqlite");
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "%s exists: give an empty folder\n", qUtf8Printable(path));
        return 1;
    }
    const LanguagePair pair { QStringLiteral("en"), QStringLiteral("de") };
    const QString engine = QStringLiteral("azure");
    QRandomGenerator random(20261213);
    QStringList stored; // a sample of what is in the memory, for the hits

    QElapsedTimer fill;
    fill.start();
    {
        Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(path);
        if (!memory) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(memory.error()));
            return 1;
        }
        constexpr qint64 Batch = 50000;
        for (qint64 done = 0; done < total; done += Batch) {
            QList<MemoryEntry> entries;
            for (qint64 i = done; i < std::min(total, done + Batch); ++i) {
                MemoryEntry entry;
                entry.source = generatedLine(random) + QStringLiteral(" %1").arg(i);
                entry.translation = generatedLine(random);
                entry.fromCode = pair.fromCode;
                entry.toCode = pair.toCode;
                // One in 200 is a person's correction.
                entry.byPerson = i % 200 == 0;
                entry.engineId = entry.byPerson ? TranslationMemory::personEngineId() : engine;
                if (i % 977 == 0)
                    stored.append(entry.source);
                entries.append(std::move(entry));
            }
            const Result<qint64> kept = (*memory)->storeEntries(entries);
            if (!kept) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(kept.error()));
                return 1;
            }
        }
    }
    const double fillMs = millisecondsOf(fill);

    QStringList batch;
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0)
            batch.append(stored[(i / 2) % stored.size()]);
        else
            batch.append(generatedLine(random));
    }

    QElapsedTimer opening;
    opening.start();
    Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(path);
    if (!memory) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(memory.error()));
        return 1;
    }
    const double openMs = millisecondsOf(opening);

    std::printf(
        "memory of %lld entries: filled in %.1f s, opened in %.1f ms\n", total, fillMs / 1000, openMs);
    qsizetype hits = 0;
    for (int round = 1; round <= 3; ++round) {
        QElapsedTimer lookup;
        lookup.start();
        const Result<QHash<QString, MemoryMatch>> found = (*memory)->lookup(engine, pair, batch);
        const double lookupMs = millisecondsOf(lookup);
        if (!found) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(found.error()));
            return 1;
        }
        hits = 0;
        for (const QString &line : batch)
            hits += found->contains(line) ? 1 : 0;
        std::printf("lookup of a 2,000-line file, round %d: %.1f ms\n", round, lookupMs);
    }
    std::printf("  (%lld of the %lld lines found in the memory, the rest new)\n", qlonglong(hits),
        qlonglong(batch.size()));

    QElapsedTimer counting;
    counting.start();
    const Result<QList<MemoryCount>> counts = (*memory)->counts();
    std::printf("counts per engine and pair: %.1f ms (%lld rows)\n", millisecondsOf(counting),
        qlonglong(counts.valueOr({}).size()));
    memory = Failure(QString());

    const qint64 size = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    std::printf(
        "database file: %.1f MB (%.0f bytes per entry)\n", double(size) / 1e6, double(size) / double(total));
    return 0;
}
