// The status bar's account of a translation run: the characters sent
// (panel 0), the run's progress in words (panel 1) and as a bar, and once
// the run has ended, how it ended.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class LineListModel;
class QLabel;
class QProgressBar;
class QStatusBar;
class TranslationRun;
struct RunOutcome;

class RunFeedback : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunFeedback)

public:
    // Puts the panels and the bar into statusBar.
    explicit RunFeedback(QStatusBar *statusBar);
    ~RunFeedback() override;

    QLabel *sentLabel() const { return m_sent; }
    QLabel *progressLabel() const { return m_progress; }
    // A note in panel 1 that stays until a run writes there.
    void showNote(const QString &text);

    // The run's texts and the bar follow run from now on.
    void watch(TranslationRun *run);
    // A run started: its clock and counts start afresh and the bar shows.
    void runStarted();
    // Rows firstRow to lastRow of list got their translations.
    void countWritten(const LineListModel &list, int firstRow, int lastRow);
    // The bar hides and panel 1 says how the run ended.
    void runFinished(const RunOutcome &outcome);

private:
    QString summary(const RunOutcome &outcome) const;
    // " (12 from the translation memory)", or nothing when none came from it.
    static QString fromMemory(const RunOutcome &outcome);

    QLabel *m_sent = nullptr;
    QLabel *m_progress = nullptr;
    QProgressBar *m_bar = nullptr;
    QElapsedTimer m_clock;
    int m_translatedLines = 0;
    int m_lastWrittenRow = -1;
};
