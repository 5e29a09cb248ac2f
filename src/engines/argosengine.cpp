// The Argos Translate engine: one Python script run per line.
#include "engines/argosengine.h"

#include "core/text.h"
#include "engines/argosscript.h"
#include "engines/pythonenv.h"
#include "i18n/textlookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

SettingsProblem fileNotFound(const QString &path)
{
    return { SettingsProblem::Kind::FileNotFound, QStringLiteral("File not found!\r\r") + path,
        QStringLiteral("Python") };
}

} // namespace

ArgosEngine::ArgosEngine(QObject *parent)
    : TranslationEngine(parent)
{
    connect(&m_runner, &CommandRunner::finished, this, &ArgosEngine::finishLine);
    connect(&m_runner, &CommandRunner::outputReceived, this,
        [this] { emit consoleOutputChanged(m_runner.output()); });
}

ArgosEngine::~ArgosEngine()
{
    m_runner.stop();
}

std::optional<SettingsProblem> ArgosEngine::checkSettings(const EngineSettings &settings) const
{
    if (isBlankLine(settings.pythonFolder))
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            QStringLiteral("Please enter Python directory!"), QStringLiteral("Python") };
    const QString &folder = settings.pythonFolder;
    const QString interpreter = PythonEnv::interpreter(folder);
    if (!QFileInfo(interpreter).isFile())
        return fileNotFound(interpreter);
    const QString pip = PythonEnv::pip(folder);
    if (!QFileInfo(pip).isFile())
        return fileNotFound(pip);
    if (!QFileInfo(PythonEnv::argosTranslate(folder)).isFile())
        return SettingsProblem { SettingsProblem::Kind::PackageMissing,
            TextLookup::text(QStringLiteral("Install Argos Translate?")), QStringLiteral("Python") };
    return std::nullopt;
}

void ArgosEngine::setUp(const EngineSettings &settings)
{
    ++m_run;
    m_settings = settings;
}

void ArgosEngine::translate(const QString &from)
{
    translateLine(from, m_settings.fromCode, m_settings.toCode);
}

void ArgosEngine::release()
{
    ++m_run;
    m_runner.stop();
    m_busy = false;
}

QString ArgosEngine::scriptPath(const QString &dataFolder)
{
    return QFileInfo(QDir(dataFolder).filePath(QStringLiteral("temp.py"))).absoluteFilePath();
}

QString ArgosEngine::resultPath(const QString &dataFolder)
{
    return QFileInfo(QDir(dataFolder).filePath(QStringLiteral("temp.txt"))).absoluteFilePath();
}

void ArgosEngine::translateLine(const QString &text, const QString &fromLang, const QString &toLang)
{
    if (m_busy) {
        failLater(QStringLiteral("A line is still being translated."), text);
        return;
    }
    m_busy = true;
    m_text = text;

    const QString script = scriptPath(m_settings.dataFolder);
    const QString result = resultPath(m_settings.dataFolder);
    QFile::remove(script);
    QFile::remove(result);
    // A result left from an earlier line would become this line's translation.
    if (QFileInfo::exists(result)) {
        m_busy = false;
        failLater(QStringLiteral("Cannot delete %1.").arg(QDir::toNativeSeparators(result)), text);
        return;
    }

    QFile file(script);
    const QByteArray bytes = argosScript(text, fromLang, toLang, result);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        m_busy = false;
        failLater(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(script), file.errorString()),
            text);
        return;
    }
    file.close();

    // The interpreter by its full path: the working folder is the Python
    // folder as typed, which a relative path would otherwise be read against.
    const QString interpreter = QFileInfo(PythonEnv::interpreter(m_settings.pythonFolder)).absoluteFilePath();
    m_runner.runCommand(interpreter, { script }, m_settings.pythonFolder);
    emit consoleOutputChanged(QString());
}

void ArgosEngine::finishLine(int exitCode)
{
    Q_UNUSED(exitCode); // a script that failed says so by leaving no result file
    if (!m_busy)
        return;
    m_busy = false;
    const QString raw = readArgosResult(resultPath(m_settings.dataFolder), m_runner.output());
    emit lineFinished(LineResult { LineResult::Status::Translated, joinResultLines(raw), m_text });
}

void ArgosEngine::failLater(const QString &reason, const QString &text)
{
    // The working files are the program's own; when they cannot be handled the
    // run cannot go on, as with any other error of the program.
    const quint64 run = m_run;
    QTimer::singleShot(0, this, [this, reason, text, run] {
        if (run == m_run)
            emit lineFinished(LineResult { LineResult::Status::Error, reason, text });
    });
}
