// Argos Translate lines through the stand-in package: cost per line and the
// share of it that is interpreter start.
//   bench_argos [LINES]   (200 by default)
#include "argosstandin.h"
#include "engines/argosengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <cstdio>

namespace {

// Mean wall time of running program with arguments, in milliseconds.
double meanRun(const QString &program, const QStringList &arguments, int runs)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(-1);
    }
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: bench_argos [LINES]\n");
        return 2;
    }

    ArgosStandIn standIn;
    if (!standIn.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(standIn.errorString()));
        return 1;
    }
    const QString wrapper = standIn.prefix() + QStringLiteral("/bin/python3");
    const int runs = 30;
    const double bare = meanRun(ArgosStandIn::realPython(),
        { QStringLiteral("-s"), QStringLiteral("-c"), QStringLiteral("pass") }, runs);
    const double wrapped = meanRun(wrapper, { QStringLiteral("-c"), QStringLiteral("pass") }, runs);
    const double imported = meanRun(wrapper,
        { QStringLiteral("-c"), QStringLiteral("import argostranslate.package, argostranslate.translate") },
        runs);

    ArgosEngine engine;
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = QStringLiteral("ja");
    settings.pythonFolder = standIn.prefix();
    settings.dataFolder = standIn.dataFolder();
    if (const auto problem = engine.checkSettings(settings)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem->message));
        return 1;
    }
    engine.setUp(settings);

    int done = 0;
    int wrong = 0;
    QEventLoop loop;
    QObject::connect(&engine, &TranslationEngine::lineFinished, &engine, [&](const LineResult &result) {
        if (result.text != QStringLiteral("[ja] Line %1 with \"quotes\"").arg(done))
            ++wrong;
        if (++done == lines)
            loop.quit();
        else
            engine.translate(QStringLiteral("Line %1 with \"quotes\"").arg(done));
    });
    QElapsedTimer timer;
    timer.start();
    engine.translate(QStringLiteral("Line 0 with \"quotes\""));
    loop.exec();
    const double perLine = double(timer.nsecsElapsed()) / 1e6 / lines;
    engine.release();

    std::printf("Argos Translate through the stand-in, %d lines (%d wrong)\n", lines, wrong);
    std::printf("  per line, whole:                     %7.2f ms\n", perLine);
    std::printf("  python3 -c pass:                     %7.2f ms (%4.1f %% of a line)\n", bare,
        100.0 * bare / perLine);
    std::printf(
        "  the same through bin/python3 (sh):   %7.2f ms (%4.1f %%)\n", wrapped, 100.0 * wrapped / perLine);
    std::printf(
        "  ... and importing the stand-in:      %7.2f ms (%4.1f %%)\n", imported, 100.0 * imported / perLine);
    std::printf("  rest (script file, the stand-in's work, result file, run bookkeeping): %.2f ms\n",
        perLine - imported);
    return wrong == 0 ? 0 : 1;
}
