// What lumacue-cli shows on standard error while it works.
#pragma once

#include <QElapsedTimer>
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
// A job of several files: the bar also names the file and counts the
// files; elsewhere only the notes are written, which the job makes one per
// file.
class Progress
{
public:
    enum class Mode { OneFile, Job };

    explicit Progress(Mode mode, bool terminal = standardErrorIsTerminal());

    // Job: the file the next lines belong to, fileNumber counting from 1.
    void startFile(int fileNumber, int fileCount, const QString &name);
    // The run reached row of count; text is its progress text ("Translating ...").
    void reached(int row, int count, const QString &text);
    // A line of its own (a line end is added), escaped.
    void note(const QString &text);
    // Takes the bar off the line: a file's bar stays on the terminal, a job's goes.
    void end();

private:
    void drawFileBar(int row, int count);
    void drawJobBar(int row, int count);

    static constexpr int LinesPerReport = 1000;
    Mode m_mode;
    bool m_terminal;
    bool m_drawn = false;
    int m_lastRow = -1;
    int m_lastPercent = -1;
    int m_fileNumber = 0;
    int m_fileCount = 0;
    QString m_fileName;
    QElapsedTimer m_sinceOutput;
};
