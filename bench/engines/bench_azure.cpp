// Lines through the stand-in Azure Translator on 127.0.0.1: what batching
// gains against one request per line, and what the run itself costs.
//
//   bench_azure [--latency MS] [lines]      (defaults: 0 ms, 2000 lines)
//
// --latency makes the stand-in hold every answer that long, as the real
// service does (150-300 ms for a short request). Measurements:
//   walk       the run with an engine that answers at once (no network)
//   batched    the full run with the Azure client, as the program runs it
//   one a line the same client held to one line per request, as runs were
//              before batching (text lines only: it takes lines x latency)
//   bare       at zero latency only: the requests of one-a-line posted with a
//              bare QNetworkAccessManager, so run + client overhead shows
#include "engines/engineregistry.h"
#include "engines/azure/azureengine.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"
#include "subtitles/subtitlefile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class InstantEngine : public TranslationEngine
{
public:
    std::optional<SettingsProblem> checkSettings(const EngineSettings &) const override
    {
        return std::nullopt;
    }
    Result<void> setUp(const EngineSettings &) override { return Result<void>::success(); }
    BatchLimits batchLimits() const override { return AzureEngine().batchLimits(); }
    void translateBatch(const QStringList &lines) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, lines] {
                for (const QString &line : lines)
                    emit lineFinished(
                        { LineResult::Status::Translated, QStringLiteral("[ja] ") + line, line });
            },
            Qt::QueuedConnection);
    }
    void translate(const QString &from) override { translateBatch({ from }); }
    void release() override { }
    RunStyle runStyle() const override { return AzureEngine().runStyle(); }
};

// The Azure client as it was before batching: one line per request.
class OneLineAzureEngine : public AzureEngine
{
public:
    BatchLimits batchLimits() const override { return {}; }
};

enum class Mode { Instant, Batched, OneLine };

QStringList srtLines(int count)
{
    QStringList lines;
    for (int cue = 1; lines.size() < count; ++cue) {
        lines << QString::number(cue)
              << QStringLiteral("00:%1:00,000 --> 00:%1:02,000").arg(cue % 60, 2, 10, QLatin1Char('0'))
              << QStringLiteral("Line %1: it's a \"test\" of the run, with some words.").arg(cue)
              << QString();
    }
    lines.resize(count);
    return lines;
}

QStringList textLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Line %1: it's a \"test\" of the run, with some words.").arg(i);
    return lines;
}

struct RunFigures
{
    double ms = -1;
    int requests = 0;
};

RunFigures runOnce(const QStringList &lines, FakeAzureServer &server, Mode mode)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.srt"));
    if (!writeSubtitleFile(in, lines).ok())
        return {};
    QElapsedTimer timer;
    timer.start();
    LineListModel model;
    model.setLines(readSubtitleFile(in, legacyCodePageFor(QLocale::system())).value().lines);
    TranslationRun run;
    QEventLoop loop;
    RunOutcome outcome;
    QObject::connect(&run, &TranslationRun::finished, &loop, [&](const RunOutcome &o) {
        outcome = o;
        loop.quit();
    });
    RunRequest request;
    request.model = &model;
    request.settings.fromCode = QStringLiteral("en");
    request.settings.toCode = QStringLiteral("ja");
    request.settings.values[QStringLiteral("KeyAzure")] = QStringLiteral("bench-key");
    request.settings.values[QStringLiteral("Region")] = QStringLiteral("eastus");
    request.settings.values[QStringLiteral("AzureEndpoint")] = server.endpoint();
    const qsizetype before = server.requests().size();
    std::unique_ptr<TranslationEngine> engine;
    if (mode == Mode::Instant)
        engine = std::make_unique<InstantEngine>();
    else if (mode == Mode::OneLine)
        engine = std::make_unique<OneLineAzureEngine>();
    if (!run.start(*engineById(u"azure"), request, std::move(engine)).started())
        return {};
    loop.exec();
    if (!writeSubtitleFile(dir.filePath(QStringLiteral("out.srt")), model.toTexts()).ok())
        return {};
    RunFigures figures;
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    if (outcome.kind != RunOutcome::Kind::Completed)
        std::fprintf(stderr, "run ended early: %s\n", qPrintable(outcome.message));
    figures.requests = int(server.requests().size() - before);
    server.clearRequests();
    return figures;
}

// One-a-line's requests without the run and the client around them.
double bareRequests(const QStringList &lines, FakeAzureServer &server)
{
    QNetworkAccessManager network;
    const QUrl url = AzureEngine::requestUrl(server.endpoint(), QStringLiteral("en"), QStringLiteral("ja"));
    QElapsedTimer timer;
    timer.start();
    for (const QString &line : lines) {
        if (isPassThroughLine(line))
            continue;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const std::unique_ptr<QNetworkReply> reply(network.post(request, AzureEngine::requestBody({ line })));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    server.clearRequests();
    return ms;
}

void printRun(const char *name, const RunFigures &f, int lines)
{
    std::printf("  %-28s %5d requests %10.1f ms  %7.3f ms/line\n", name, f.requests, f.ms, f.ms / lines);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int latency = 0;
    int count = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--latency") == 0 && i + 1 < argc)
            latency = std::max(0, std::atoi(argv[++i]));
        else
            count = std::max(1, std::atoi(argv[i]));
    }
    FakeAzureServer server;
    server.setLatency(std::chrono::milliseconds(latency));
    std::printf("stand-in latency: %d ms per request\n", latency);
    if (latency > 0)
        std::printf("(one request per line takes about %.0f s: %d lines x %d ms)\n",
            double(count) * latency / 1000.0, count, latency);
    std::fflush(stdout);

    // One warm-up round so connection set-up and first allocations do not count.
    runOnce(textLines(std::min(count, 50)), server, Mode::Batched);

    const QStringList subtitle = srtLines(count);
    std::printf("subtitle file (1 text line in 4): %d lines\n", count);
    printRun("walk, instant engine:", runOnce(subtitle, server, Mode::Instant), count);
    printRun("batched Azure run:", runOnce(subtitle, server, Mode::Batched), count);
    std::fflush(stdout);

    const QStringList text = textLines(count);
    std::printf("text only: %d lines\n", count);
    printRun("walk, instant engine:", runOnce(text, server, Mode::Instant), count);
    const RunFigures batched = runOnce(text, server, Mode::Batched);
    printRun("batched Azure run:", batched, count);
    std::fflush(stdout);
    const RunFigures oneLine = runOnce(text, server, Mode::OneLine);
    printRun("one line a request:", oneLine, count);
    if (latency == 0) {
        const double bare = bareRequests(text, server);
        std::printf("  %-28s %5d requests %10.1f ms  %7.3f ms/request\n", "bare requests (QNAM only):", count,
            bare, bare / count);
        std::printf("  %-28s %22.3f ms/request\n", "one-a-line overhead:", (oneLine.ms - bare) / count);
    }
    const double speedUp = batched.ms > 0 ? oneLine.ms / batched.ms : 0;
    std::printf("batched is %.1fx faster than one line a request", speedUp);
    if (latency >= 150)
        std::printf(" (aim at 150 ms: at least 50x: %s)", speedUp >= 50 ? "met" : "NOT met");
    std::printf("\n");
    return 0;
}
