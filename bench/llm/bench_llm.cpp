// A film's lines through the stand-in chat server on 127.0.0.1, which takes
// as long as a model would: a fixed time per request plus a time per line.
//
//   bench_llm [--base MS] [--per-line MS] [--one-line-sample N] [lines]
//             (defaults: 2000 ms, 5 ms, 60 lines of the film, 2000 lines)
//
// Measurements, side by side in one run:
//   one a line   one request per line, timed on the first N lines only and
//                scaled to the film (every such request costs the same)
//   batches      the engine's batches, one request at a time
//   batches x4   the same batches with four requests in flight (four engines,
//                context of source lines only), answers taken in list order
// and, for the batches, the characters of context sent per character to
// translate, and of whole user messages per character to translate.
//
// The batches are cut as a run cuts them (BatchLimits: a small first batch,
// then up to 40 lines and 6,000 characters), with the lines before and after
// each batch given as a run would give them.
#include "engines/llm/llmengine.h"
#include "fakellmserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QStringList filmLines(int count)
{
    // Subtitle-sized lines of varied length, as a film has them.
    static const QStringList words = { QStringLiteral("where"), QStringLiteral("are"), QStringLiteral("you"),
        QStringLiteral("going"), QStringLiteral("my"), QStringLiteral("friend"), QStringLiteral("tonight"),
        QStringLiteral("the"), QStringLiteral("door"), QStringLiteral("is"), QStringLiteral("open"),
        QStringLiteral("Mr. Hyde"), QStringLiteral("never"), QStringLiteral("again"), QStringLiteral("please") };
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line;
        const int length = 3 + (i * 7) % 6;
        for (int w = 0; w < length; ++w)
            line += (w ? QStringLiteral(" ") : QString()) + words[(i * 3 + w * 5) % words.size()];
        line[0] = line[0].toUpper();
        lines.append(line + (i % 3 == 0 ? QStringLiteral("?") : QStringLiteral(".")));
    }
    return lines;
}

struct Batch
{
    qsizetype first = 0;
    qsizetype count = 0;
};

// Batches within limits, as the run cuts them.
QList<Batch> cutBatches(const QStringList &lines, const BatchLimits &limits)
{
    QList<Batch> batches;
    qsizetype at = 0;
    while (at < lines.size()) {
        const int maxLines = batches.isEmpty() ? limits.firstBatchLines : limits.maxLines;
        Batch batch { at, 0 };
        qsizetype characters = 0;
        while (at < lines.size() && batch.count < maxLines) {
            const qsizetype next = characters + lines[at].size();
            if (batch.count > 0 && limits.maxCharacters > 0 && next > limits.maxCharacters)
                break;
            characters = next;
            ++batch.count;
            ++at;
        }
        batches.append(batch);
    }
    return batches;
}

// An engine held to one line per request.
class OneLineEngine : public LlmEngine
{
public:
    BatchLimits batchLimits() const override { return {}; }
};

struct Outcome
{
    double seconds = 0;
    int requests = 0;
    int wrong = 0; // lines whose translation is not their own
    qint64 translated = 0; // characters of the lines to translate
    qint64 context = 0; // characters of context lines
    qint64 userMessages = 0; // characters of whole user messages
    int mostInFlight = 0;
};

Outcome translateFilm(const QStringList &lines, bool oneLine, int parallel, std::chrono::milliseconds base,
    std::chrono::milliseconds perLine)
{
    FakeLlmServer server;
    server.setLatency(base, perLine);
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = QStringLiteral("es");
    settings.values.insert(LlmEngine::AddressSetting, server.baseAddress());
    settings.values.insert(LlmEngine::ModelSetting, QStringLiteral("bench"));

    std::vector<std::unique_ptr<LlmEngine>> engines;
    for (int i = 0; i < parallel; ++i) {
        engines.push_back(oneLine ? std::make_unique<OneLineEngine>() : std::make_unique<LlmEngine>());
        if (!engines.back()->setUp(settings).ok())
            std::abort();
        engines.back()->setContextTranslations(parallel == 1);
    }
    const QList<Batch> batches = cutBatches(lines, engines.front()->batchLimits());

    QStringList written(lines.size(), QString());
    QList<bool> done(lines.size(), false);
    qsizetype nextBatch = 0;
    qsizetype nextToWrite = 0; // answers are taken in list order
    int finished = 0;
    QEventLoop loop;
    Outcome outcome;
    QElapsedTimer timer;

    std::function<void(LlmEngine *)> handOut = [&](LlmEngine *engine) {
        if (nextBatch >= batches.size())
            return;
        const Batch batch = batches[nextBatch++];
        QList<LlmContextLine> before;
        for (qsizetype i = std::max<qsizetype>(0, batch.first - LlmEngine::ContextLinesBefore); i < batch.first; ++i)
            before.append({ lines[i], parallel == 1 ? written[i] : QString() });
        engine->setLinesBefore(before);
        engine->setLinesAfter(lines.mid(batch.first + batch.count, LlmEngine::ContextLinesAfter));
        engine->setProperty("first", qlonglong(batch.first));
        engine->setProperty("answered", qlonglong(0));
        engine->translateBatch(lines.mid(batch.first, batch.count));
    };
    for (auto &engine : engines) {
        LlmEngine *e = engine.get();
        QObject::connect(e, &TranslationEngine::lineFinished, e, [&, e](const LineResult &result) {
            if (result.status != LineResult::Status::Translated) {
                std::fprintf(stderr, "line failed: %s\n", qPrintable(result.text));
                std::exit(1);
            }
            const qsizetype answered = e->property("answered").toLongLong();
            const qsizetype row = e->property("first").toLongLong() + answered;
            e->setProperty("answered", qlonglong(answered + 1));
            written[row] = result.text;
            done[row] = true;
            while (nextToWrite < lines.size() && done[nextToWrite])
                ++nextToWrite;
            if (++finished == lines.size()) {
                loop.quit();
                return;
            }
            const qsizetype first = e->property("first").toLongLong();
            qsizetype end = first;
            for (const Batch &b : batches) {
                if (b.first == first)
                    end = b.first + b.count;
            }
            if (row + 1 == end)
                QTimer::singleShot(0, e, [&, e] { handOut(e); });
        });
    }
    timer.start();
    for (auto &engine : engines)
        handOut(engine.get());
    loop.exec();
    outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
    outcome.requests = int(server.requests().size());
    outcome.mostInFlight = server.mostInFlight();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (written[i] != FakeLlmServer::translationOf(lines[i]))
            ++outcome.wrong;
    }
    for (const auto &engine : engines) {
        outcome.translated += engine->sentCharacters();
        outcome.context += engine->contextCharacters();
    }
    for (const FakeLlmServer::Request &r : server.requests())
        outcome.userMessages += r.userMessage.size();
    return outcome;
}

void print(const char *name, const Outcome &o, double scale, double baseline)
{
    std::printf("%-12s %9.1f s  %6d requests  %4d at most at once  %s%s\n", name, o.seconds * scale,
        int(o.requests * scale), o.mostInFlight, o.wrong ? "WRONG LINES " : "",
        baseline > 0 ? qPrintable(QStringLiteral("  %1x faster than one a line").arg(baseline / (o.seconds * scale), 0, 'f', 1))
                     : "");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int count = 2000;
    int sample = 60;
    int baseMs = 2000;
    int perLineMs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc)
            baseMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--per-line") == 0 && i + 1 < argc)
            perLineMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--one-line-sample") == 0 && i + 1 < argc)
            sample = std::atoi(argv[++i]);
        else
            count = std::atoi(argv[i]);
    }
    const std::chrono::milliseconds base(baseMs);
    const std::chrono::milliseconds perLine(perLineMs);
    const QStringList lines = filmLines(count);
    sample = std::min(sample, count);
    std::printf("%d lines, the stand-in answering in %d ms plus %d ms per line\n", count, baseMs, perLineMs);

    const Outcome oneLine = translateFilm(lines.first(sample), true, 1, base, perLine);
    const double scale = double(count) / sample;
    const double oneLineSeconds = oneLine.seconds * scale;
    char label[64];
    std::snprintf(label, sizeof label, "one a line*");
    print(label, oneLine, scale, 0);
    const Outcome batches = translateFilm(lines, false, 1, base, perLine);
    print("batches", batches, 1, oneLineSeconds);
    const Outcome parallel = translateFilm(lines, false, 4, base, perLine);
    print("batches x4", parallel, 1, oneLineSeconds);
    std::printf("* timed on the first %d lines, scaled to %d\n", sample, count);
    std::printf("batches x4: %.1fx faster than batches one at a time\n", batches.seconds / parallel.seconds);
    std::printf("context characters per character to translate: %.2f (one at a time), %.2f (x4)\n",
        double(batches.context) / double(batches.translated), double(parallel.context) / double(parallel.translated));
    std::printf("user message characters per character to translate: %.2f (one at a time)\n",
        double(batches.userMessages) / double(batches.translated));
    return oneLine.wrong || batches.wrong || parallel.wrong ? 1 : 0;
}
