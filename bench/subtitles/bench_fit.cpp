// Times fitting every cue of a 200,000-line SubRip file to a reading
// profile, side by side with what convert does to the same file (read it,
// write it). With --shares CODE FILE..., says instead how the cues of each
// file stand against CODE's profile: the share with a line over the limit,
// with more than two lines, and read too fast.
#include "subtitles/cuefitting.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The generated file is cut to exactly this many lines, even in the middle of a cue.
constexpr int LineCount = 200000;
// With an odd count, the median is a single round: with 5 rounds it is the third fastest.
constexpr int Rounds = 5;

// Writes milliseconds as SubRip time: 3723456 gives 01:02:03,456. rightJustified does not
// truncate, so 100 hours or more would give a wider hour field.
QString timing(qint64 ms)
{
    const auto part = [](qint64 v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    return part(ms / 3600000, 2) + u':' + part(ms / 60000 % 60, 2) + u':' + part(ms / 1000 % 60, 2) + u','
        + part(ms % 1000, 3);
}

// Cues as a machine translation leaves them: most fit, some have a line
// too long, some two short lines that would fit on one, some dialogue.
QStringList translatedFile()
{
    // Includes non-ASCII words and a word that carries its own comma. They are read as UTF-8.
    static const char *const words[] = { "el", "que", "no", "vamos", "ahora", "aquí", "sé", "nunca",
        "después", "de", "la", "noche", "todos", "están", "esperando", "señor", "¿Qué", "bien,", "mañana",
        "casa", "para", "con", "otra", "vez" };
    // A fixed seed gives the same file on every run, so timings can be compared.
    QRandomGenerator random(42);
    // Gives least to most words inclusive: bounded(most - least + 1) returns 0 to most - least, so
    // (9, 14) yields 9 to 14 words, always closed by '.'.
    const auto sentence = [&](int least, int most) {
        QString s;
        const int n = least + int(random.bounded(most - least + 1));
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
        }
        return s + u'.';
    };
    QStringList lines;
    lines.reserve(LineCount);
    qint64 ms = 1000;
    for (int cue = 1; lines.size() < LineCount; ++cue) {
        // A cue lasts 1000 to 3999 ms, and the next one starts 200 ms after it ends.
        const qint64 end = ms + 1000 + random.bounded(3000);
        lines << QString::number(cue) << timing(ms) + QStringLiteral(" --> ") + timing(end);
        // Cases 0, 1 and 2 each come up one time in five. The default comes up two times in five.
        switch (random.bounded(5)) {
        case 0:
            lines << sentence(9, 14); // a line too long
            break;
        case 1:
            lines << sentence(1, 2) << sentence(1, 2); // fits on one
            break;
        case 2:
            lines << QStringLiteral("- ") + sentence(2, 5) << QStringLiteral("- ") + sentence(2, 5);
            break;
        default:
            lines << sentence(3, 6) << sentence(3, 6);
        }
        lines << QString();
        ms = end + 200;
    }
    // A cue adds four or five lines, so the last cue can carry the file past LineCount. resize
    // cuts it back.
    lines.resize(LineCount);
    return lines;
}

// Takes the list by value, so sorting leaves the caller's list as it was. For an even count it
// picks the upper of the two middle values.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int shares(const QString &code, const QStringList &paths)
{
    const ReadingProfile profile = defaultReadingProfile(code);
    const LineBreaker breaker(profile, code);
    std::printf("profile of %s: %d characters a line, %d lines, %d characters a second\n", qPrintable(code),
        profile.lineLength, profile.lines, profile.charactersPerSecond);
    std::printf("%-40s %6s %12s %12s %12s %12s\n", "file", "cues", "line>limit", ">2 lines", "not fitting",
        "too fast");
    for (const QString &path : paths) {
        // A file that cannot be read stops everything with exit code 1, after the rows of the
        // earlier files have already been printed.
        const Result<SubtitleReadResult> read = readSubtitleFile(path, "windows-1252");
        if (!read) {
            std::fprintf(stderr, "%s\n", qPrintable(read.error()));
            return 1;
        }
        LineListModel model;
        model.setLines(read->lines);
        QList<LinePair> pairs = model.pairs();
        // Each pair's to is set to its from, so the pairs hold the file's own lines on both sides.
        for (LinePair &pair : pairs)
            pair.to = pair.from;
        const SavedCues saved = savedCueLines(pairs, breaker, false);
        int longLine = 0;
        int manyLines = 0;
        for (const CueReading &cue : saved.cues) {
            longLine += cue.longestLine > profile.lineLength ? 1 : 0;
            manyLines += cue.lines > 2 ? 1 : 0;
        }
        // At least 1, so a file without cues prints 0% instead of dividing by zero.
        const double n = std::max<qsizetype>(1, saved.cues.size());
        std::printf("%-40s %6lld %11.1f%% %11.1f%% %11.1f%% %11.1f%%\n", qPrintable(path),
            static_cast<long long>(saved.cues.size()), 100.0 * longLine / n, 100.0 * manyLines / n,
            100.0 * saved.notFitting / n, 100.0 * saved.tooFast / n);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().sliced(1);
    // --shares needs a code and at least one file. Otherwise the timing below runs.
    if (arguments.size() >= 3 && arguments[0] == u"--shares")
        return shares(arguments[1], arguments.sliced(2));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("film.es.srt"));
    // The generated file is written and read back, so the model holds what the reader makes of it,
    // just as convert does.
    if (!writeSubtitleFile(path, translatedFile())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    LineListModel model;
    model.setLines(readSubtitleFile(path, "windows-1252")->lines);
    QList<LinePair> pairs = model.pairs();
    for (LinePair &pair : pairs)
        pair.to = pair.from;
    const LineBreaker breaker(defaultReadingProfile(QStringLiteral("es")), QStringLiteral("es"));

    QList<qint64> convertTimes;
    QList<qint64> fitTimes;
    SavedCues saved;
    // The pairs and breaker are built once, outside the loop, so the fit time covers only
    // savedCueLines. The printed counts come from the last round.
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const Result<SubtitleReadResult> read = readSubtitleFile(path, "windows-1252");
        if (!read || !writeSubtitleFile(folder.filePath(QStringLiteral("out.srt")), read->lines))
            return 1;
        convertTimes.append(clock.nsecsElapsed());

        clock.restart();
        saved = savedCueLines(pairs, breaker, true);
        fitTimes.append(clock.nsecsElapsed());
    }
    // The median, not the mean, so that one slow round does not move the figure.
    const qint64 convert = median(convertTimes);
    const qint64 fit = median(fitTimes);
    std::printf("%d lines, %lld cues (%d re-broken, %d still not fitting), median of %d rounds:\n", LineCount,
        static_cast<long long>(saved.cues.size()), saved.refitted, saved.notFitting, Rounds);
    std::printf("  convert (read and write the file): %8.1f ms\n", convert / 1e6);
    std::printf("  fit every cue:                     %8.1f ms  (%.1f%% of convert)\n", fit / 1e6,
        100.0 * double(fit) / double(convert));
    return 0;
}
