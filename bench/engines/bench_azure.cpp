// A 2,000-line file through the stand-in Azure Translator with no added
// latency: what the run and the client cost per line beyond the requests.
//
//   bench_azure [lines]       (default 2000)
//
// Three measurements over the same lines:
//   walk     the run with an engine that answers at once (no network)
//   requests the same requests posted one after another with a bare
//            QNetworkAccessManager (what the network and the stand-in cost)
//   run      the full run with the Azure client
// The run's own overhead per request is run - requests.
#include "engines/azureengine.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "subtitles/linelistmodel.h"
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
#include <memory>

namespace {

class InstantEngine : public TranslationEngine
{
public:
    std::optional<SettingsProblem> checkSettings(const EngineSettings &) const override
    {
        return std::nullopt;
    }
    void setUp(const EngineSettings &) override { }
    void translate(const QString &from) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, from] {
                emit lineFinished({ LineResult::Status::Translated, QStringLiteral("[ja] ") + from, from });
            },
            Qt::QueuedConnection);
    }
    void release() override { }
    RunStyle runStyle() const override { return AzureEngine().runStyle(); }
};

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

double runOnce(const QStringList &lines, FakeAzureServer &server, bool instant, int *requests)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.srt"));
    if (!writeSubtitleFile(in, lines).ok())
        return -1;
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
    request.settings.apiKey = QStringLiteral("bench-key");
    request.settings.region = QStringLiteral("eastus");
    request.settings.endpoint = server.endpoint();
    const qsizetype before = server.requests().size();
    std::unique_ptr<TranslationEngine> engine;
    if (instant)
        engine = std::make_unique<InstantEngine>();
    if (!run.start(Engine::Azure, request, std::move(engine)).started())
        return -1;
    loop.exec();
    if (!writeSubtitleFile(dir.filePath(QStringLiteral("out.srt")), model.toTexts()).ok())
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (outcome.kind != RunOutcome::Kind::Completed)
        std::fprintf(stderr, "run ended early: %s\n", qPrintable(outcome.message));
    *requests = int(server.requests().size() - before);
    server.clearRequests();
    return ms;
}

// The same requests without the run and the client around them.
double bareRequests(const QStringList &lines, FakeAzureServer &server)
{
    QNetworkAccessManager network;
    const QUrl url = AzureEngine::requestUrl(server.endpoint(), QStringLiteral("en"), QStringLiteral("ja"));
    QElapsedTimer timer;
    timer.start();
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty() || line.contains(QStringLiteral(" --> ")) || line.at(0).isDigit())
            continue;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const std::unique_ptr<QNetworkReply> reply(
            network.post(request, AzureEngine::requestBody(AzureEngine::escapeText(line))));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    server.clearRequests();
    return ms;
}

void report(const char *name, const QStringList &lines, FakeAzureServer &server)
{
    int requests = 0;
    // One warm-up round so connection set-up and first allocations do not count.
    runOnce(lines, server, false, &requests);
    const double walk = runOnce(lines, server, true, &requests);
    const double bare = bareRequests(lines, server);
    const double full = runOnce(lines, server, false, &requests);
    const int n = int(lines.size());
    std::printf("%s: %d lines, %d requests\n", name, n, requests);
    std::printf("  walk with an instant engine: %8.1f ms  %6.3f ms/line\n", walk, walk / n);
    std::printf("  bare requests (QNAM only):   %8.1f ms  %6.3f ms/request\n", bare, bare / requests);
    std::printf("  full Azure run:              %8.1f ms  %6.3f ms/line  %6.3f ms/request\n", full, full / n,
        full / requests);
    std::printf("  run + client overhead:       %8.1f ms  %6.3f ms/line  %6.3f ms/request\n", full - bare,
        (full - bare) / n, (full - bare) / requests);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    FakeAzureServer server;
    report("subtitle file (1 text line in 4)", srtLines(count), server);
    report("text only", textLines(count), server);
    return 0;
}
