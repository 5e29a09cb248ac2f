// What lumacue-cli shows on standard error while it works.
#include "cli/progress.h"

#include "cli/clicommand.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

constexpr int BarWidth = 30;

QString bar(int row, int count)
{
    const int filled = count > 0 ? int(qint64(row) * BarWidth / count) : 0;
    return u'[' + QString(filled, u'#') + QString(BarWidth - filled, u'.') + u']';
}

// The terminal's columns, for a bar that must stay on one line.
int terminalColumns()
{
#ifndef Q_OS_WIN
    winsize size = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

// The end of a long path, which names the file; its start is elided.
QString elidedAtStart(const QString &text, qsizetype width)
{
    if (text.size() <= width)
        return text;
    if (width <= 1)
        return QString();
    return QStringLiteral("\u2026") + text.right(width - 1);
}

} // namespace

void writeRaw(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void writeEscaped(FILE *stream, const QString &text)
{
    writeRaw(stream, escapeControlCharacters(text));
}

bool standardErrorIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(2);
#else
    return ::isatty(STDERR_FILENO);
#endif
}

Progress::Progress(Mode mode, bool terminal)
    : m_mode(mode)
    , m_terminal(terminal)
{
    m_sinceOutput.start();
}

void Progress::startFile(int fileNumber, int fileCount, const QString &name)
{
    m_fileNumber = fileNumber;
    m_fileCount = fileCount;
    m_fileName = escapeControlCharacters(name);
    m_lastPercent = -1;
    if (m_terminal)
        drawJobBar(0, 0);
}

void Progress::reached(int row, int count, const QString &text)
{
    if (!m_terminal) {
        if (m_mode == Mode::Job)
            return; // a line per file, written by the job
        // The first step, then every 1,000 lines or every second.
        if (m_lastRow >= 0 && row - m_lastRow < LinesPerReport && m_sinceOutput.elapsed() < 1000)
            return;
        m_lastRow = row;
        m_sinceOutput.restart();
        writeEscaped(stderr, QStringLiteral("[%1/%2] %3\n").arg(row + 1).arg(count).arg(text));
        return;
    }
    const int percent = count > 0 ? int(qint64(row) * 100 / count) : 0;
    // A terminal redraws in place, but not faster than the eye can follow.
    if (m_drawn && percent == m_lastPercent && m_sinceOutput.elapsed() < 200)
        return;
    m_lastPercent = percent;
    m_sinceOutput.restart();
    if (m_mode == Mode::Job)
        drawJobBar(row, count);
    else
        drawFileBar(row, count);
}

void Progress::drawFileBar(int row, int count)
{
    const int percent = count > 0 ? int(qint64(row) * 100 / count) : 0;
    writeRaw(stderr,
        QStringLiteral("\r%1 %2% %3/%4 ").arg(bar(row, count)).arg(percent, 3).arg(row + 1).arg(count));
    m_drawn = true;
}

void Progress::drawJobBar(int row, int count)
{
    const QString files = QStringLiteral("[%1/%2] ").arg(m_fileNumber).arg(m_fileCount);
    const QString lines
        = count > 0 ? QStringLiteral(" %1 %2/%3 lines").arg(bar(row, count)).arg(row).arg(count) : QString();
    const qsizetype room = terminalColumns() - 1 - files.size() - lines.size();
    // "\x1b[K" clears what a longer name left on the line.
    writeRaw(stderr, u'\r' + files + elidedAtStart(m_fileName, room) + lines + QStringLiteral("\x1b[K"));
    m_drawn = true;
}

void Progress::note(const QString &text)
{
    end();
    writeEscaped(stderr, text.endsWith(u'\n') ? text : text + u'\n');
}

void Progress::end()
{
    if (!m_drawn)
        return;
    writeRaw(stderr, m_mode == Mode::Job ? QStringLiteral("\r\x1b[K") : QStringLiteral("\n"));
    m_drawn = false;
}
