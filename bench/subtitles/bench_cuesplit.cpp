// How long whole cues take as the text grows: a run with whole cues over a
// .txt without blank lines (every line one run of text), and the split of
// one answer over a cue's lines alone. Both run on the event-loop thread,
// so their time is time the window stands still.
//
//   bench_cuesplit run 400 5000     a run over 400, then 5,000 lines
//   bench_cuesplit split 2000 8000  splitting 2,000, then 8,000 words
//                                   over 2 and over 8 lines
#include "engines/engineregistry.h"
#include "engines/translationrun.h"
#include "subtitles/cues.h"
#include "subtitles/linelistmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

namespace {

// Answers each text with itself at once: the time left is the run's own.
class EchoEngine : public TranslationEngine
{
public:
    std::optional<SettingsProblem> checkSettings(const EngineSettings &) const override { return {}; }
    Result<void> setUp(const EngineSettings &) override { return Result<void>::success(); }
    BatchLimits batchLimits() const override { return { 100, 0, 100 }; }
    void translateBatch(const QStringList &lines) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, lines] {
                for (const QString &line : lines)
                    emit lineFinished({ LineResult::Status::Translated, line, line });
            },
            Qt::QueuedConnection);
    }
    void translate(const QString &from) override { translateBatch({ from }); }
    void release() override { }
};

// A line of a plain-text film script: ten words, about 55 characters.
QString textLine(int number)
{
    return QStringLiteral("Line %1 of the script says what the hero sees now.").arg(number);
}

double secondsOfRun(int lineCount)
{
    QStringList lines;
    for (int i = 1; i <= lineCount; ++i)
        lines.append(textLine(i));
    LineListModel model;
    model.setLines(lines);
    RunRequest request;
    request.model = &model;
    request.settings.fromCode = QStringLiteral("en");
    request.settings.toCode = QStringLiteral("de");
    request.settings.values[QStringLiteral("KeyAzure")] = QStringLiteral("key");
    request.settings.values[QStringLiteral("Region")] = QStringLiteral("eastus");
    request.wholeCues = true;
    TranslationRun run;
    QEventLoop wait;
    QObject::connect(&run, &TranslationRun::finished, &wait, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!run.start(*engineById(u"azure"), request, std::make_unique<EchoEngine>()).started())
        return -1;
    if (run.isRunning())
        wait.exec();
    return clock.nsecsElapsed() / 1e9;
}

double secondsOfSplit(int wordCount, int lineCount)
{
    QStringList words;
    for (int i = 0; i < wordCount; ++i)
        words.append(i % 7 == 0 ? QStringLiteral("Donaudampfschiff") : QStringLiteral("word"));
    const QString text = words.join(u' ');
    QElapsedTimer clock;
    clock.start();
    const QStringList lines = splitCueText(text, lineCount);
    const double seconds = clock.nsecsElapsed() / 1e9;
    return lines.size() == lineCount ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || (args[0] != u"run" && args[0] != u"split")) {
        std::fprintf(stderr, "usage: bench_cuesplit run LINES... | split WORDS...\n");
        return 2;
    }
    for (const QString &arg : args.mid(1)) {
        const int n = arg.toInt();
        if (args[0] == u"run") {
            std::printf("run, whole cues, %6d lines without blank lines: %10.3f s\n", n, secondsOfRun(n));
        } else {
            for (const int lineCount : { 2, 8 })
                std::printf("split of %7d words over %d lines: %10.3f s\n", n, lineCount,
                    secondsOfSplit(n, lineCount));
        }
        std::fflush(stdout);
    }
    return 0;
}
