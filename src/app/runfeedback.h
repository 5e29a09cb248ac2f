// The status bar's account of a translation run: the characters sent
// (panel 0), the run's progress in words (panel 1) and as a bar, and once
// the run has ended, how it ended. Each tab has texts of its own, shown
// while it is the tab shown.
#pragma once

#include <QElapsedTimer>
#include <QHash>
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

    // The panels show tab's texts from now on; the bar shows while its run goes.
    void showTab(const QObject *tab);
    // A note in panel 1 of tab that stays until a run writes there; no tab:
    // a note for every tab.
    void showNote(const QObject *tab, const QString &text);
    // What panel 1 says for tab.
    QString note(const QObject *tab) const;

    // The run's texts and the bar follow run from now on.
    void watch(TranslationRun *run);
    // A run on tab's list started: its clock and counts start afresh and
    // the bar shows.
    void runStarted(const QObject *tab);
    // Rows firstRow to lastRow of list got their translations.
    void countWritten(const LineListModel &list, int firstRow, int lastRow);
    // The bar hides and panel 1 says how the run ended.
    void runFinished(const RunOutcome &outcome);

private:
    struct Texts
    {
        QString sent;
        QString progress;
    };
    Texts &textsOf(const QObject *tab);
    void setSent(const QObject *tab, const QString &text);
    void setProgress(const QObject *tab, const QString &text);
    QString summary(const RunOutcome &outcome) const;
    // " (12 from the translation memory)", or nothing when none came from it.
    static QString fromMemory(const RunOutcome &outcome);

    QLabel *m_sent = nullptr;
    QLabel *m_progress = nullptr;
    QProgressBar *m_bar = nullptr;
    QHash<const QObject *, Texts> m_texts;
    QString m_sharedNote; // a note for every tab, until a tab's own text replaces it
    const QObject *m_shown = nullptr;
    const QObject *m_runTab = nullptr; // while a run goes
    QElapsedTimer m_clock;
    int m_translatedLines = 0;
    int m_lastWrittenRow = -1;
};
