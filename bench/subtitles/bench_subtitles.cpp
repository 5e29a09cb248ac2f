// Times loading a 200,000-line SubRip file into a shown list, and saving it.
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// The generated text is cut to exactly this many lines, and main stops with an error instead of
// printing timings when the model ends up with a different count.
constexpr int lineCount = 200000;
// Each timed step runs this many times and bestOf keeps the fastest round, so a single stall does
// not decide the result.
constexpr int rounds = 5;

// Formats milliseconds as SubRip's HH:MM:SS,mmm; for example 3723456 ms gives hours 3723456 /
// 3600000 = 1, minutes 3723456 / 60000 % 60 = 2, seconds 3723456 / 1000 % 60 = 3 and 456 ms, so
// "01:02:03,456".
QString timing(qint64 ms)
{
    const auto part = [](qint64 v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    return part(ms / 3600000, 2) + u':' + part(ms / 60000 % 60, 2) + u':' + part(ms / 1000 % 60, 2) + u','
        + part(ms % 1000, 3);
}

// Cues as a real film has them: number, timing, one or two lines of text, blank.
QByteArray subRipFile()
{
    static const char *const words[] = { "the", "you", "what", "going", "we", "don't", "know", "here",
        "right", "now", "come", "on", "think", "I'm", "just", "really", "Straße", "café", "never", "tonight",
        "back", "everyone", "listen", "okay" };
    // A fixed seed makes every run generate the same file, so timings from different runs compare.
    QRandomGenerator random(42);
    const auto sentence = [&] {
        QString s;
        // bounded(7) yields 0 to 6, so a sentence has three to nine words and s[0] below always
        // exists.
        const int n = 3 + int(random.bounded(7));
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
        }
        s[0] = s[0].toUpper();
        return s + (random.bounded(4) == 0 ? u'?' : u'.');
    };
    QStringList lines;
    lines.reserve(lineCount);
    qint64 ms = 1000;
    // The loop runs until at least lineCount lines exist; each cue adds four or five lines, so the
    // last cue can overshoot, and the resize after the loop drops that surplus.
    for (int cue = 1; lines.size() < lineCount; ++cue) {
        const qint64 end = ms + 1000 + random.bounded(3000);
        lines << QString::number(cue) << timing(ms) + QStringLiteral(" --> ") + timing(end) << sentence();
        if (random.bounded(2))
            lines << QStringLiteral("- ") + sentence();
        lines << QString();
        ms = end + 200;
    }
    lines.resize(lineCount);
    // Lines are joined with CR LF and the last one is closed by CR LF too, then encoded as UTF-8,
    // which includes the non-ASCII words.
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// Returns VmHWM, the process's peak resident set in kB, or -1 when the status file cannot be
// opened or has no such line.
long peakResidentKb()
{
    // Files in /proc report no size, so read to the end rather than test atEnd().
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double bestOf(const std::function<void()> &run)
{
    // Starting at the largest double means the first round always sets best.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets the view lay out and paint without a display; a platform the
    // caller already set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString source = dir.filePath(QStringLiteral("film.srt"));
    const QString target = dir.filePath(QStringLiteral("film.translated.srt"));
    {
        // The inner scope closes the file, so its bytes are written out before the first read.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(subRipFile()) < 0)
            return 1;
    }

    // The list as the main window sets it up.
    LineListModel model;
    QTableView view;
    view.resize(900, 600);
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setWordWrap(false);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view.show();
    // Showing the empty view before any measurement keeps its first layout out of the timed
    // rounds.
    QCoreApplication::processEvents();

    const long peakBeforeKb = peakResidentKb(); // the program, the view and the generated file
    double readSeconds = 0;
    double modelSeconds = 0;
    const double loadAndFill = bestOf([&] {
        QElapsedTimer step;
        step.start();
        // readSeconds and modelSeconds are overwritten each round, so they describe the last round
        // only, as the printed line says.
        const SubtitleReadResult read = readSubtitleFile(source, "windows-1252").value();
        readSeconds = step.nsecsElapsed() / 1e9;
        step.restart();
        model.setLines(read.lines);
        modelSeconds = step.nsecsElapsed() / 1e9;
        // The list is filled once the view has laid out and painted the new rows.
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    });
    if (model.count() != lineCount) {
        std::fprintf(stderr, "expected %d lines, got %d\n", lineCount, model.count());
        return 1;
    }

    // Saved as if every line had been translated.
    for (int row = 0; row < model.count(); ++row)
        model.setTo(row, model.from(row));
    // Pending work from the setTo calls is handled here, so it does not land in the first timed
    // save.
    QCoreApplication::processEvents();
    const double save = bestOf([&] {
        // A failed save ends the program instead of reporting a time for a save that did not
        // happen.
        if (const Result<void> written = writeSubtitleFile(target, model.toTexts()); !written)
            qFatal("%s", qUtf8Printable(written.error()));
    });

    const long peakKb = peakResidentKb();
    std::printf("lines: %d, file: %lld bytes\n", lineCount, static_cast<long long>(QFileInfo(source).size()));
    std::printf("load + fill (best of %d): %.3f s (last round: read %.3f s, model %.3f s)\n", rounds,
        loadAndFill, readSeconds, modelSeconds);
    std::printf("save (best of %d): %.3f s\n", rounds, save);
    std::printf("peak resident memory: %.1f MB (%.1f MB before the first load)\n", peakKb / 1024.0,
        peakBeforeKb / 1024.0);
    std::printf("aims: load + fill < 0.5 s, save < 0.3 s, memory < 150 MB: %s\n",
        loadAndFill < 0.5 && save < 0.3 && peakKb < 150 * 1024 ? "met" : "NOT met");
    return 0;
}
