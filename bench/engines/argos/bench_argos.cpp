// Argos Translate lines through the stand-in package with the real library's
// costs: the run's one worker against one Python process per line, the way
// runs worked before the worker (reimplemented here for the comparison).
//   bench_argos [LINES] [--per-line-sample N] [--fast]
// LINES (200 by default) go through the worker; the per-line way runs N of
// them (all by default) and is scaled to LINES when N is smaller. --fast
// uses the stand-in without costs, which shows Lumacue's own share.
#include "argosstandin.h"
#include "engines/argos/argosengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cstdio>

namespace {

QString lineText(int i)
{
    return QStringLiteral("Line %1 with \"quotes\" and a \\ backslash").arg(i);
}

QString pythonStringBody(const QString &text)
{
    QString body;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"' || c == u'\'')
            body += u'\\';
        body += c;
    }
    return body;
}

// The script that translated one line: it refreshed the package index,
// installed the pair and called translate() in a fresh interpreter.
QByteArray perLineScript(const QString &line, const QString &from, const QString &to, const QString &result)
{
    const QString lines[] = {
        QStringLiteral("import argostranslate.package"),
        QStringLiteral("import argostranslate.translate"),
        QStringLiteral("from_code = \"") + from + u'"',
        QStringLiteral("to_code = \"") + to + u'"',
        QStringLiteral("argostranslate.package.update_package_index()"),
        QStringLiteral("available_packages = argostranslate.package.get_available_packages()"),
        QStringLiteral("package_to_install = next(filter(lambda x: x.from_code == from_code and x.to_code "
                       "== to_code, available_packages))"),
        QStringLiteral("argostranslate.package.install_from_path(package_to_install.download())"),
        QStringLiteral("translatedText = argostranslate.translate.translate(\"") + pythonStringBody(line)
            + QStringLiteral("\", from_code, to_code)"),
        QStringLiteral("with open('") + pythonStringBody(result)
            + QStringLiteral("', 'w', encoding='utf-8') as file:"),
        QStringLiteral("    file.write(translatedText)"),
    };
    QByteArray script;
    for (const QString &l : lines)
        script += l.toUtf8() + "\r\n";
    return script;
}

// Milliseconds for count lines, one script and one process each; wrong
// counts the lines whose result was not the expected translation.
double runPerLine(const ArgosStandIn &standIn, int count, int *wrong)
{
    const QString script = standIn.dataFolder() + QStringLiteral("temp.py");
    const QString result = standIn.dataFolder() + QStringLiteral("temp.txt");
    const QString interpreter = standIn.prefix() + QStringLiteral("/bin/python3");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QFile::remove(result);
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        file.write(perLineScript(lineText(i), QStringLiteral("en"), QStringLiteral("ja"), result));
        file.close();
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        python.setWorkingDirectory(standIn.prefix());
        python.start(interpreter, { script });
        python.waitForFinished(-1);
        QFile answer(result);
        if (!answer.open(QIODevice::ReadOnly)
            || QString::fromUtf8(answer.readAll()) != QStringLiteral("[ja] ") + lineText(i))
            ++*wrong;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds for count lines through one engine run (its worker start
// included); *firstLine is the wait for the first answer.
double runWorker(const ArgosStandIn &standIn, int count, int *wrong, double *firstLine)
{
    ArgosEngine engine;
    EngineSettings settings;
    settings.fromCode = QStringLiteral("en");
    settings.toCode = QStringLiteral("ja");
    settings.values[QStringLiteral("PythonDirectory")] = standIn.prefix();
    settings.dataFolder = standIn.dataFolder();
    if (const auto problem = engine.checkSettings(settings)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem->message));
        return -1;
    }
    if (const Result<void> setUp = engine.setUp(settings); !setUp) {
        std::fprintf(stderr, "%s\n", qPrintable(setUp.error()));
        return -1;
    }

    int done = 0;
    QEventLoop loop;
    QElapsedTimer timer;
    QObject::connect(&engine, &TranslationEngine::lineFinished, &engine, [&](const LineResult &result) {
        if (done == 0)
            *firstLine = double(timer.nsecsElapsed()) / 1e6;
        if (result.status != LineResult::Status::Translated
            || result.text != QStringLiteral("[ja] ") + lineText(done))
            ++*wrong;
        if (++done == count)
            loop.quit();
        else
            engine.translate(lineText(done));
    });
    timer.start();
    engine.translate(lineText(0));
    loop.exec();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    engine.release();
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int lines = 200;
    int sample = -1;
    bool fast = false;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        bool ok = true;
        if (arguments[i] == QStringLiteral("--fast"))
            fast = true;
        else if (arguments[i] == QStringLiteral("--per-line-sample") && i + 1 < arguments.size())
            sample = arguments[++i].toInt(&ok);
        else
            lines = arguments[i].toInt(&ok);
        if (!ok || lines <= 0 || sample == 0) {
            std::fprintf(stderr, "usage: bench_argos [LINES] [--per-line-sample N] [--fast]\n");
            return 2;
        }
    }
    if (sample < 0 || sample > lines)
        sample = lines;

    ArgosStandIn standIn(fast ? ArgosStandIn::Costs::Fast : ArgosStandIn::Costs::Realistic);
    if (!standIn.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(standIn.errorString()));
        return 1;
    }

    // The per-line way first: its scripts install the pair, as they always
    // did, so the worker finds it installed, as a user's second run would.
    int wrongPerLine = 0;
    const double perLineSample = runPerLine(standIn, sample, &wrongPerLine);
    const double perLineTotal = perLineSample * lines / sample;
    int wrongWorker = 0;
    double firstLine = 0;
    const double workerTotal = runWorker(standIn, lines, &wrongWorker, &firstLine);
    if (perLineSample < 0 || workerTotal < 0)
        return 1;

    std::printf("Argos Translate, %d lines, stand-in with %s\n", lines,
        fast ? "no costs (--fast)"
             : "the real library's costs (1.0 s import, 0.3 s per model, 20 ms per text)");
    std::printf("  one process per line: %9.0f ms  %7.1f ms a line", perLineTotal, perLineSample / sample);
    if (sample < lines)
        std::printf("  (%d lines run, scaled)", sample);
    std::printf("  %d wrong\n", wrongPerLine);
    std::printf("  one worker per run:   %9.0f ms  %7.1f ms a line  %d wrong (first answer after %.0f ms)\n",
        workerTotal, workerTotal / lines, wrongWorker, firstLine);
    std::printf("  the worker is %.1fx faster\n", perLineTotal / workerTotal);
    return wrongPerLine == 0 && wrongWorker == 0 ? 0 : 1;
}
