// What lumacue-cli shows on standard error while it works.
#include "cli/progress.h"

#include "cli/clicommand.h"

#include <QStringList>

#include <algorithm>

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
    m_fileCount = fileCount;
    m_files.append({ fileNumber, escapeControlCharacters(name), 0, 0, -1 });
    if (m_terminal)
        drawJobBars();
}

void Progress::fileReached(int fileNumber, int row, int count)
{
    if (!m_terminal)
        return; // a line per file, written by the job
    const auto file = std::find_if(
        m_files.begin(), m_files.end(), [&](const FileBar &bar) { return bar.fileNumber == fileNumber; });
    if (file == m_files.end())
        return;
    const int percent = count > 0 ? int(qint64(row) * 100 / count) : 0;
    const bool changed = percent != file->percent;
    file->row = row;
    file->count = count;
    file->percent = percent;
    // A terminal redraws in place, but not faster than the eye can follow.
    if (m_drawn && !changed && m_sinceOutput.elapsed() < 200)
        return;
    drawJobBars();
}

void Progress::endFile(int fileNumber)
{
    m_files.removeIf([&](const FileBar &bar) { return bar.fileNumber == fileNumber; });
}

void Progress::setJobLine(const QString &text)
{
    m_jobLine = text;
    if (m_terminal && m_drawn)
        drawJobBars();
}

void Progress::reached(int row, int count, const QString &text)
{
    if (!m_terminal) {
        // The first step, then every 1,000 lines or every second; the
        // first line sent is named however soon it follows. Lines copied
        // before it have no text to name.
        const bool firstNamed = !text.isEmpty() && !m_named;
        if (!firstNamed && m_lastRow >= 0 && row - m_lastRow < LinesPerReport
            && m_sinceOutput.elapsed() < 1000)
            return;
        m_named = m_named || !text.isEmpty();
        m_lastRow = row;
        m_sinceOutput.restart();
        const QString place = QStringLiteral("[%1/%2]").arg(row + 1).arg(count);
        writeEscaped(stderr, (text.isEmpty() ? place : place + u' ' + text) + u'\n');
        return;
    }
    const int percent = count > 0 ? int(qint64(row) * 100 / count) : 0;
    // A terminal redraws in place, but not faster than the eye can follow.
    if (m_drawn && percent == m_lastPercent && m_sinceOutput.elapsed() < 200)
        return;
    m_lastPercent = percent;
    m_sinceOutput.restart();
    drawFileBar(row, count, row + 1);
}

void Progress::completed(int count)
{
    // The last batch started below 100%: the bar that stays must not.
    if (m_terminal && m_drawn)
        drawFileBar(count, count, count);
}

void Progress::drawFileBar(int row, int count, int shownRow)
{
    const int percent = count > 0 ? int(qint64(row) * 100 / count) : 0;
    writeRaw(stderr,
        QStringLiteral("\r%1 %2% %3/%4 ").arg(bar(row, count)).arg(percent, 3).arg(shownRow).arg(count));
    m_drawn = true;
}

QString Progress::jobBarLine(const FileBar &file, int columns) const
{
    const QString files = QStringLiteral("[%1/%2] ").arg(file.fileNumber).arg(m_fileCount);
    const QString lines = file.count > 0
        ? QStringLiteral(" %1 %2/%3 lines").arg(bar(file.row, file.count)).arg(file.row).arg(file.count)
        : QString();
    const qsizetype room = columns - 1 - files.size() - lines.size();
    return files + elidedAtStart(file.name, room) + lines;
}

void Progress::drawJobBars()
{
    QStringList lines;
    const int columns = terminalColumns();
    for (const FileBar &file : std::as_const(m_files))
        lines.append(jobBarLine(file, columns));
    if (!m_jobLine.isEmpty())
        lines.append(elidedAtStart(m_jobLine, columns - 1));
    if (lines.isEmpty()) {
        end();
        return;
    }
    // Back to the first line of the last drawing; "\x1b[K" clears what a
    // longer line left, "\x1b[J" the lines of a larger drawing below.
    QString out;
    if (m_drawn && m_drawnLines > 1)
        out += QStringLiteral("\x1b[%1A").arg(m_drawnLines - 1);
    out += u'\r' + lines.join(QStringLiteral("\x1b[K\n")) + QStringLiteral("\x1b[K");
    if (m_drawn && m_drawnLines > lines.size())
        out += QStringLiteral("\x1b[J");
    writeRaw(stderr, out);
    m_drawn = true;
    m_drawnLines = int(lines.size());
    m_sinceOutput.restart();
}

void Progress::note(const QString &text)
{
    end();
    writeEscaped(stderr, text.endsWith(u'\n') ? text : text + u'\n');
    if (m_mode == Mode::Job && m_terminal && (!m_files.isEmpty() || !m_jobLine.isEmpty()))
        drawJobBars();
}

void Progress::end()
{
    if (!m_drawn)
        return;
    if (m_mode == Mode::OneFile)
        writeRaw(stderr, QStringLiteral("\n"));
    else if (m_drawnLines > 1)
        writeRaw(stderr, QStringLiteral("\x1b[%1A\r\x1b[J").arg(m_drawnLines - 1));
    else
        writeRaw(stderr, QStringLiteral("\r\x1b[K"));
    m_drawn = false;
    m_drawnLines = 0;
}
