// What lumacue-cli shows on standard error while it works.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdio>

// text as UTF-8, flushed at once.
void writeRaw(FILE *stream, const QString &text);

// The same with control characters escaped (escapeControlCharacters): for
// anything that quotes subtitle lines, server answers or file names.
void writeEscaped(FILE *stream, const QString &text);

bool standardErrorIsTerminal();

// Progress on standard error, in proportion to the work and never a line
// per line of a file. On a terminal it is a bar redrawn in place; other
// lines (notes) go above it.
//
// One file: the bar shows lines done of lines; elsewhere a line is written
// at the start and every 1,000 lines or every second.
// A job of several files: a bar for each file under way names the file and
// counts its lines and the files, and with a job line set that line follows
// them; elsewhere only the notes are written, which the job makes one per
// file.
class Progress
{
public:
    enum class Mode { OneFile, Job };

    explicit Progress(Mode mode, bool terminal = standardErrorIsTerminal());

    // Job: a file whose lines come now, fileNumber counting from 1; several
    // may be under way at once.
    void startFile(int fileNumber, int fileCount, const QString &name);
    // Job: the file reached row of count.
    void fileReached(int fileNumber, int row, int count);
    // Job: the file's bar goes (with the next drawing).
    void endFile(int fileNumber);
    // Job: the line under the files' bars (empty: none).
    void setJobLine(const QString &text);
    // One file: the run reached row of count; text is its progress text
    // ("Translating ..."), empty before the first line sent.
    void reached(int row, int count, const QString &text);
    // One file: every line of count was walked; a bar shows 100%.
    void completed(int count);
    // A line of its own (a line end is added), escaped. A job's bars are
    // drawn again under it.
    void note(const QString &text);
    // Takes the bars off the terminal: a file's bar stays on the terminal,
    // a job's go.
    void end();

private:
    struct FileBar
    {
        int fileNumber = 0;
        QString name; // escaped
        int row = 0;
        int count = 0;
        int percent = -1;
    };

    void drawFileBar(int row, int count, int shownRow);
    void drawJobBars();
    QString jobBarLine(const FileBar &file, int columns) const;

    static constexpr int LinesPerReport = 1000;
    Mode m_mode;
    bool m_terminal;
    bool m_drawn = false;
    int m_drawnLines = 0; // Job: the lines of the last drawing
    int m_lastRow = -1;
    bool m_named = false; // a progress text was written
    int m_lastPercent = -1;
    int m_fileCount = 0;
    QList<FileBar> m_files; // Job: the files under way, in the order they began
    QString m_jobLine;
    QElapsedTimer m_sinceOutput;
};
