// What the memory saves over a season: characters sent to a paid engine for
// 10 episodes of about 700 lines, without the memory (identical lines of a
// file are still sent once) and with it, side by side.
//
//   bench_memoryseries [episodes]   (default 10)
//
// No real series is at hand, so the episodes are built to the repetition of
// a typical drama series' subtitles (rates from experience with such files,
// not measured here; change them below to try others):
//   - stock lines ("Yeah.", "What?", a name called out, ...) make 12% of the
//     lines, drawn with Zipf's law from 120 of them, so the short ones repeat
//     within an episode and across the season;
//   - a subtitled opening of 8 lines, the same in every episode;
//   - from the second episode on, "Previously on..." and a recap of 18 lines
//     of the episode before;
//   - everything else is dialogue said once.
// The program prints the shares this gives, measured on the lines built.
#include "memory/translationmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int LinesPerEpisode = 700;
constexpr double StockShare = 0.12;
constexpr int RecapLines = 18;

const char *const StockLines[] = { "Yeah.", "What?", "Okay.", "No.", "Yes.", "Thank you.", "Come on.", "Hey.",
    "I know.", "Oh, my God.", "Are you okay?", "What's going on?", "Thanks.", "Sorry.", "Really?", "Why?",
    "Hello?", "Wait.", "Right.", "Mm-hmm.", "Hi.", "Okay, okay.", "Let's go.", "Where are you going?",
    "Stop!", "I'm sorry.", "What do you mean?", "Get out!", "Go!", "Sarah!", "Mike?", "Dad?", "Mom!", "Uh...",
    "Oh.", "Look.", "Listen to me.", "It's fine.", "I'm fine.", "Of course.", "Exactly.", "Good.", "Great.",
    "Sure.", "Fine.", "Hold on.", "Help!", "Who are you?", "What happened?", "Don't.", "Please.",
    "I don't know.", "Shut up.", "Run!", "Nothing.", "Me too.", "Yes, sir.", "No, sir.", "Good night.",
    "Good morning.", "Bye.", "See you.", "Excuse me.", "Hang on.", "Seriously?", "Huh?", "Oh, no.",
    "Damn it.", "All right.", "All right, all right.", "You okay?", "What is it?", "Is that true?",
    "Trust me.", "Calm down.", "Here.", "Over here!", "Careful.", "Be careful.", "I'll be right back.",
    "Let me go!", "Leave me alone.", "What the hell?", "How?", "When?", "Where?", "Who?", "Detective.",
    "Captain.", "Doctor.", "Agent Hale.", "Mr. Vance.", "Ms. Ortiz.", "Jenna.", "Tommy!", "Claire?",
    "Daniel.", "Thank you so much.", "I love you.", "I love you too.", "I'm coming.", "Come here.",
    "Sit down.", "Go home.", "Wake up.", "Breathe.", "Now!", "Not now.", "Later.", "Maybe.", "I promise.",
    "Welcome.", "Cheers.", "Congratulations.", "Happy birthday.", "Ready?", "Let's do this.",
    "We need to talk.", "It's me.", "Me?", "Us?" };
constexpr int StockCount = int(sizeof(StockLines) / sizeof(StockLines[0]));

const char *const OpeningLines[] = { "♪ Under the city lights ♪", "♪ We run and never hide ♪",
    "♪ Every road leads home ♪", "♪ But home is far away ♪", "♪ Hold on, hold on ♪", "♪ The night is young ♪",
    "♪ Under the city lights ♪", "♪ We'll never be undone ♪" };

const char *const Words[] = { "I", "you", "we", "they", "he", "she", "it", "don't", "can't", "know", "think",
    "want", "need", "have", "got", "go", "come", "see", "tell", "take", "give", "find", "make", "right",
    "now", "here", "there", "what", "where", "why", "how", "just", "really", "never", "always", "maybe",
    "the", "a", "this", "that", "my", "your", "his", "her", "our", "time", "way", "car", "house", "door",
    "money", "phone", "night", "tomorrow", "tonight", "again", "back", "out", "home", "work", "police",
    "father", "mother", "brother", "friend", "thing", "nothing", "everything", "something", "help", "wait",
    "call", "leave", "stay", "remember", "about", "with", "for", "from", "to", "of", "in", "on", "at", "is",
    "was", "be", "so", "but", "and", "if", "when", "because", "still", "already", "enough", "case",
    "evidence", "office", "hospital" };
constexpr int WordCount = int(sizeof(Words) / sizeof(Words[0]));

// A line of dialogue said once: 4 to 11 words, about the length of a
// subtitle line.
QString dialogueLine(QRandomGenerator &random)
{
    const int words = 4 + int(random.bounded(8));
    QString line;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            line += u' ';
        line += QString::fromUtf8(Words[random.bounded(WordCount)]);
    }
    line[0] = line[0].toUpper();
    return line + (random.bounded(4) == 0 ? QStringLiteral("?") : QStringLiteral("."));
}

// Zipf's law over the stock lines: the first is said most.
int stockIndex(QRandomGenerator &random)
{
    static const QList<double> cumulative = [] {
        QList<double> sums;
        double sum = 0;
        for (int i = 0; i < StockCount; ++i)
            sums.append(sum += 1.0 / (i + 1));
        for (double &value : sums)
            value /= sum;
        return sums;
    }();
    const double draw = random.generateDouble();
    return int(std::lower_bound(cumulative.begin(), cumulative.end(), draw) - cumulative.begin());
}

QList<QStringList> buildSeries(int episodes)
{
    QRandomGenerator random(700);
    QList<QStringList> series;
    for (int e = 0; e < episodes; ++e) {
        QStringList lines;
        if (e > 0) {
            lines.append(QStringLiteral("Previously on \"City Lights\"..."));
            const QStringList &before = series.last();
            for (int i = 0; i < RecapLines; ++i)
                lines.append(before[int(random.bounded(before.size()))]);
        }
        // A cold open of about 40 lines, then the opening.
        const int openingAt = lines.size() + 40;
        while (lines.size() < LinesPerEpisode) {
            if (lines.size() == openingAt) {
                for (const char *line : OpeningLines)
                    lines.append(QString::fromUtf8(line));
                continue;
            }
            if (random.generateDouble() < StockShare)
                lines.append(QString::fromUtf8(StockLines[stockIndex(random)]));
            else
                lines.append(dialogueLine(random));
        }
        series.append(lines);
    }
    return series;
}

qint64 charactersOf(const QStringList &lines)
{
    qint64 total = 0;
    for (const QString &line : lines)
        total += line.size();
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int episodes = app.arguments().size() > 1 ? app.arguments()[1].toInt() : 10;
    const QList<QStringList> series = buildSeries(episodes);

    QTemporaryDir folder;
    Result<std::unique_ptr<TranslationMemory>> memory
        = TranslationMemory::open(folder.filePath(QStringLiteral("memory.sqlite")));
    if (!memory) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(memory.error()));
        return 1;
    }
    const LanguagePair pair { QStringLiteral("en"), QStringLiteral("de") };
    const QString engine = QStringLiteral("azure");

    std::printf("%-8s %6s %9s %9s %12s %12s %12s %10s\n", "episode", "lines", "repeated", "seen",
        "every line", "no memory", "with memory", "from memory");
    qint64 allLines = 0, repeatedLines = 0, seenLines = 0;
    qint64 everyLine = 0, withoutMemory = 0, withMemory = 0, fromMemory = 0;
    QSet<QString> seenBefore;
    QElapsedTimer memoryTime;
    qint64 memoryNs = 0;
    for (int e = 0; e < series.size(); ++e) {
        const QStringList &lines = series[e];
        QStringList unique = lines;
        unique.removeDuplicates();
        qint64 seen = 0;
        for (const QString &line : lines)
            seen += seenBefore.contains(line) ? 1 : 0;

        memoryTime.start();
        const Result<QHash<QString, MemoryMatch>> found = (*memory)->lookup(engine, pair, unique);
        if (!found) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(found.error()));
            return 1;
        }
        QStringList sent;
        QList<MemoryEntry> translated;
        for (const QString &line : unique) {
            if (found->contains(line))
                continue;
            sent.append(line);
            translated.append({ engine, pair.fromCode, pair.toCode, line, line.toUpper(), {}, false });
        }
        if (const Result<qint64> kept = (*memory)->storeEntries(translated); !kept) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(kept.error()));
            return 1;
        }
        memoryNs += memoryTime.nsecsElapsed();
        qint64 linesFromMemory = 0;
        for (const QString &line : lines)
            linesFromMemory += found->contains(line) ? 1 : 0;

        std::printf("%-8d %6lld %8.1f%% %8.1f%% %12lld %12lld %12lld %10lld\n", e + 1,
            qlonglong(lines.size()), 100.0 * double(lines.size() - unique.size()) / double(lines.size()),
            100.0 * double(seen) / double(lines.size()), charactersOf(lines), charactersOf(unique),
            charactersOf(sent), linesFromMemory);
        allLines += lines.size();
        repeatedLines += lines.size() - unique.size();
        seenLines += seen;
        everyLine += charactersOf(lines);
        withoutMemory += charactersOf(unique);
        withMemory += charactersOf(sent);
        fromMemory += linesFromMemory;
        for (const QString &line : lines)
            seenBefore.insert(line);
    }
    std::printf("%-8s %6lld %8.1f%% %8.1f%% %12lld %12lld %12lld %10lld\n", "all", allLines,
        100.0 * double(repeatedLines) / double(allLines), 100.0 * double(seenLines) / double(allLines),
        everyLine, withoutMemory, withMemory, fromMemory);
    std::printf(
        "\nrepeated: lines that repeat a line earlier in the same episode; seen: lines said in an earlier "
        "episode.\ncharacters sent: %lld without the memory, %lld with it (%.1f%% fewer); memory lookups "
        "and stores took %.1f ms in all.\n",
        withoutMemory, withMemory, 100.0 * double(withoutMemory - withMemory) / double(withoutMemory),
        double(memoryNs) / 1e6);

    // A second run of the whole season, as after a crash or with another
    // output format: nothing is sent.
    qint64 secondRun = 0;
    for (const QStringList &lines : series) {
        const Result<QHash<QString, MemoryMatch>> found = (*memory)->lookup(engine, pair, lines);
        for (const QString &line : lines)
            secondRun += found && found->contains(line) ? 0 : line.size();
    }
    std::printf("a second run of the season sends %lld characters.\n", secondRun);
    return 0;
}
