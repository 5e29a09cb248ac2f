// The Apertium engine: each batch of lines through one `apertium -u DIRECTION`,
// every line a paragraph of its own.
#include "engines/apertium/apertiumengine.h"

#include "core/childprocesses.h"
#include "engines/languagetables.h"
#include "engines/processend.h"
#include "i18n/textlookup.h"
#include "subtitles/tags.h"

#include <QProcess>
#include <QStringDecoder>

#include <algorithm>

namespace {

// At most ShownBytes of bytes, cut at a character boundary.
QString shownText(const QByteArray &bytes, qsizetype limit)
{
    if (bytes.size() <= limit)
        return QString::fromUtf8(bytes);
    qsizetype cut = limit;
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(bytes.first(cut))
        + TextLookup::text(QStringLiteral("[answer cut after %1 of %2 bytes]")).arg(cut).arg(bytes.size());
}

SettingsProblem apertiumProblem(const QString &message)
{
    return { SettingsProblem::Kind::FileNotFound, message, TextLookup::key(QStringLiteral("Apertium")) };
}

} // namespace

ApertiumEngine::ApertiumEngine(QObject *parent)
    : TranslationEngine(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ApertiumEngine::onTimeout);
}

ApertiumEngine::~ApertiumEngine()
{
    endProcess();
}

QString ApertiumEngine::direction(const QString &fromCode, const QString &toCode)
{
    return fromCode + u'-' + toCode;
}

QString ApertiumEngine::singleLine(QString line)
{
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    line.replace(QChar(u'\0'), u' ');
    return line;
}

QString ApertiumEngine::separator(bool markup)
{
    return markup ? QStringLiteral("\n<p>\n") : QStringLiteral("\n\n");
}

QStringList ApertiumEngine::answerTexts(QStringView answer, bool markup)
{
    if (answer.isEmpty())
        return {};
    QString text = answer.toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(separator(markup));
}

std::optional<SettingsProblem> ApertiumEngine::checkSettings(const EngineSettings &settings) const
{
    const QStringList installed = listedApertiumDirections(m_program);
    if (installed.isEmpty())
        return apertiumProblem(apertiumMissingText(m_program, installed));
    const QString chosen = direction(settings.fromCode.trimmed(), settings.toCode.trimmed());
    if (settings.fromCode.trimmed().isEmpty() || settings.toCode.trimmed().isEmpty()
        || installedApertiumDirection(settings.fromCode, settings.toCode, installed).isEmpty())
        return apertiumProblem(
            TextLookup::text(QStringLiteral("The Apertium direction \"%1\" is not installed. Installed: %2"))
                .arg(chosen, installed.join(QStringLiteral(", "))));
    return std::nullopt;
}

RunStyle ApertiumEngine::runStyle() const
{
    RunStyle style;
    // As for the other engines that take batches: a blank line is
    // copied as it stands, never sent.
    style.skipBlankLines = false;
    style.initializingFirstLine = false; // the first batch is small and quick
    style.responseHeading = QStringLiteral("Apertium Response:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits ApertiumEngine::batchLimits() const
{
    return { MaxBatchLines, MaxBatchCharacters, FirstBatchLines };
}

Result<void> ApertiumEngine::setUp(const EngineSettings &settings)
{
    release();
    m_direction = direction(settings.fromCode.trimmed(), settings.toCode.trimmed());
    // Codes in another form than Apertium's own ("en" for "eng") name an
    // installed direction only once the list says which.
    if (settings.fromCode.trimmed().size() < 3 || settings.toCode.trimmed().size() < 3) {
        if (const QString installed = installedApertiumDirection(
                settings.fromCode, settings.toCode, installedApertiumDirections(m_program));
            !installed.isEmpty())
            m_direction = installed;
    }
    m_stopRequested = false;
    return Result<void>::success();
}

void ApertiumEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void ApertiumEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(!m_process && !lines.isEmpty());
    endProcess();
    startNewGeneration();
    m_batch.clear();
    m_batch.reserve(lines.size());
    // With tags kept, a line may still hold tags inside, which Apertium's
    // text format translates as words ("<color de fuente=...>"). Its HTML
    // format keeps them in place, and reads & and < of the text as markup,
    // so those go as entities and come back decoded, as for the online engines.
    m_markup = m_keepsTags
        && std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return hasTags(l); });
    QStringList sent;
    sent.reserve(lines.size());
    for (const QString &line : lines) {
        m_batch.append(singleLine(line));
        sent.append(m_markup ? escapeMarkupText(m_batch.constLast()) : m_batch.constLast());
    }
    const QByteArray input = (sent.join(separator(m_markup)) + u'\n').toUtf8();
    if (m_stopRequested) {
        answerLater({ LineResult::Status::Cancelled, QString(), QString() });
        return;
    }
    m_output.clear();
    m_errors.clear();
    m_answerTooLarge = false;

    auto *process = new QProcess(this);
    m_process = process;
    process->setProcessEnvironment(apertiumEnvironment());
    connect(process, &QProcess::readyReadStandardOutput, this, &ApertiumEngine::readOutput);
    connect(process, &QProcess::readyReadStandardError, this, &ApertiumEngine::readErrors);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == m_process)
            onFinished(exitCode, status == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != m_process)
            return;
        const QString reason = process->errorString();
        endProcess();
        // Never from inside translateBatch().
        answerLater(errorResult(
            TextLookup::text(QStringLiteral("Apertium could not be started (%1). Install it with: %2"))
                .arg(reason, ApertiumInstallCommand)));
    });
    const QStringList arguments = m_markup ? QStringList { QStringLiteral("-u"), QStringLiteral("-f"),
        QStringLiteral("html-noent"), m_direction }
                                           : QStringList { QStringLiteral("-u"), m_direction };
    // `apertium` is a shell script running a pipeline of programs: in a
    // process group of their own, a timeout or a stop ends all of them, not
    // only the shell.
    ChildProcesses::startInOwnGroup(process, m_program, arguments);
    if (m_process != process)
        return; // it could not be started; the error is on its way
    process->write(input);
    process->closeWriteChannel();
    m_timer.start(m_timeout);
}

void ApertiumEngine::readOutput()
{
    if (!m_process || m_answerTooLarge)
        return;
    m_output += m_process->readAllStandardOutput();
    if (m_output.size() > MaxAnswerBytes) {
        m_answerTooLarge = true;
        m_output.truncate(MaxAnswerBytes);
        m_process->kill();
    }
}

void ApertiumEngine::readErrors()
{
    if (!m_process)
        return;
    m_errors += m_process->readAllStandardError();
    // Its end is where the reason for an abort is.
    if (m_errors.size() > 4 * ShownBytes)
        m_errors.remove(0, m_errors.size() - 4 * ShownBytes);
}

QString ApertiumEngine::errorOutput() const
{
    const QByteArray errors = m_errors.trimmed();
    if (errors.isEmpty())
        return {};
    return QStringLiteral("\n\n")
        + QString::fromUtf8(errors.size() > ShownBytes ? errors.last(ShownBytes) : errors);
}

void ApertiumEngine::onFinished(int exitCode, bool crashed)
{
    readOutput();
    readErrors();
    m_timer.stop();
    const bool tooLarge = m_answerTooLarge;
    endProcess();

    if (tooLarge) {
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("Apertium (%1) wrote more than %2 bytes for %3 lines. It was stopped."))
                                          .arg(m_direction)
                                          .arg(MaxAnswerBytes)
                                          .arg(m_batch.size())));
        return;
    }
    if (crashed) {
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("Apertium (%1) ended unexpectedly.")).arg(m_direction)
                + errorOutput()));
        return;
    }
    if (exitCode != 0) {
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("Apertium (%1) ended with exit code %2."))
                            .arg(m_direction)
                            .arg(exitCode)
                + errorOutput()));
        return;
    }

    const QStringList lines = answerTexts(QString::fromUtf8(m_output), m_markup);
    // A text holding a line break stands for as many lines: a To line must
    // never hold one, and the texts after it would belong to other lines.
    qsizetype answered = lines.size();
    for (const QString &line : lines)
        answered += line.count(u'\n');
    if (answered != m_batch.size()) {
        // One of Apertium's programs may have died inside its pipeline, which
        // the script does not report: the raw answer shows what came.
        QString text = TextLookup::text(QStringLiteral("Apertium answered %1 lines for %2 lines sent."))
                           .arg(answered)
                           .arg(m_batch.size())
            + u'\n' + shownText(m_output, ShownBytes) + errorOutput();
        emit lineFinished({ LineResult::Status::Failed, text, m_batch.constFirst() });
        return;
    }
    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = m_markup ? unescapeMarkupText(lines[i]) : lines[i];
        emit lineFinished({ LineResult::Status::Translated, text, m_batch[i] });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
}

void ApertiumEngine::onTimeout()
{
    if (!m_process)
        return;
    endProcess();
    emit lineFinished(errorResult(
        TextLookup::text(QStringLiteral("Apertium (%1) did not finish %2 lines within %3 seconds."))
            .arg(m_direction)
            .arg(m_batch.size())
            .arg(double(m_timeout.count()) / 1000.0)));
}

void ApertiumEngine::endProcess()
{
    m_timer.stop();
    // The whole pipeline, not only the shell: it runs in the process group
    // of its own that the start gave it.
    if (m_process)
        ChildProcesses::killGroup(*m_process);
    discardProcess(m_process, this, std::chrono::milliseconds(1000));
}

LineResult ApertiumEngine::errorResult(const QString &text) const
{
    return { LineResult::Status::Error, text, m_batch.isEmpty() ? QString() : m_batch.constFirst() };
}

void ApertiumEngine::stop()
{
    m_stopRequested = true;
    // The batch on its way is given up with its pipeline: a stop is a stop.
    if (!m_process)
        return;
    endProcess();
    answerLater({ LineResult::Status::Cancelled, QString(), QString() });
}

void ApertiumEngine::release()
{
    startNewGeneration();
    endProcess();
    m_batch.clear();
    m_output.clear();
    m_errors.clear();
}
