// The status bar's account of a translation run.
#include "app/runfeedback.h"

#include "app/elidinglabel.h"
#include "engines/translationrun.h"
#include "i18n/textlookup.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/rowtexts.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QStatusBar>

// The feedback object is a child of the status bar, so it is deleted with the bar, like the
// widgets it adds there.
RunFeedback::RunFeedback(QStatusBar *statusBar)
    : QObject(statusBar)
{
    statusBar->setObjectName(QStringLiteral("statusBar"));
    // As wide as its text: a count or "Tokens: 9,484 sent, 7,534 received"
    // is read whole, in every language.
    m_sent = new QLabel(statusBar);
    m_sent->setObjectName(QStringLiteral("sentCharactersLabel"));
    m_sent->setTextFormat(Qt::PlainText);
    m_progress = new ElidingLabel(statusBar);
    // With an ignored horizontal size and a stretch of 1, a long progress text is shortened to fit
    // and never widens the status bar beyond its 50-pixel minimum.
    m_progress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_progress->setObjectName(QStringLiteral("progressLabel"));
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->setMinimumWidth(50);
    m_bar = new QProgressBar(statusBar);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setFixedWidth(160);
    m_bar->setFormat(QStringLiteral("%v / %m"));
    // The bar stays hidden until a run starts on the tab that is shown.
    m_bar->hide();
    statusBar->addWidget(m_sent);
    statusBar->addWidget(m_progress, 1);
    statusBar->addPermanentWidget(m_bar);
}

RunFeedback::~RunFeedback() = default;

void RunFeedback::showTab(const QObject *tab)
{
    m_shown = tab;
    // A tab with no stored texts shows an empty count and the shared note.
    const auto texts = m_texts.constFind(tab);
    m_sent->setText(texts != m_texts.cend() ? texts->sent : QString());
    m_progress->setText(texts != m_texts.cend() ? texts->progress : m_sharedNote);
    m_bar->setVisible(m_runTab && m_runTab == tab);
}

RunFeedback::Texts &RunFeedback::textsOf(const QObject *tab)
{
    // The first write for a tab creates its entry with the current shared note as panel 1, so
    // setting only the count leaves the note in place.
    auto texts = m_texts.find(tab);
    if (texts == m_texts.end())
        texts = m_texts.insert(tab, { QString(), m_sharedNote });
    return *texts;
}

void RunFeedback::setSent(const QObject *tab, const QString &text)
{
    textsOf(tab).sent = text;
    if (tab == m_shown)
        m_sent->setText(text);
}

void RunFeedback::setProgress(const QObject *tab, const QString &text)
{
    textsOf(tab).progress = text;
    if (tab == m_shown)
        m_progress->setText(text);
}

void RunFeedback::showNote(const QObject *tab, const QString &text)
{
    // With no tab, the shared note replaces panel 1 of every stored tab, and tabs not yet stored
    // get it through the lookup fallback.
    if (tab) {
        setProgress(tab, text);
        return;
    }
    m_sharedNote = text;
    for (Texts &texts : m_texts)
        texts.progress = text;
    // The label is set whichever tab is shown, since every tab now shows this note.
    m_progress->setText(text);
}

QString RunFeedback::note(const QObject *tab) const
{
    const auto texts = m_texts.constFind(tab);
    return texts != m_texts.cend() ? texts->progress : m_sharedNote;
}

void RunFeedback::watch(TranslationRun *run)
{
    // Texts from the run go to the run's tab and are dropped when no run is going.
    connect(run, &TranslationRun::sentCharactersTextChanged, this, [this](const QString &text) {
        if (m_runTab)
            setSent(m_runTab, text);
    });
    connect(run, &TranslationRun::progressTextChanged, this, [this](const QString &text) {
        if (m_runTab)
            setProgress(m_runTab, text);
    });
    connect(run, &TranslationRun::lineStarted, this, [this](int row, int rowCount) {
        m_bar->setMaximum(rowCount);
        m_bar->setValue(row);
    });
}

void RunFeedback::runStarted(const QObject *tab)
{
    m_runTab = tab;
    // The clock starts here and is read by summary, so "Done" reports the time since the run
    // started.
    m_clock.start();
    m_translatedLines = 0;
    m_lastWrittenRow = -1;
    m_bar->setValue(0);
    m_bar->setVisible(tab == m_shown);
}

void RunFeedback::countWritten(const LineListModel &list, int firstRow, int lastRow)
{
    // Lines copied unchanged (numbers, times, blanks, a script's or a WebVTT
    // file's other lines) are not translations.
    for (int row = firstRow; row <= lastRow && row < list.count(); ++row) {
        if (!passesThrough(list.pair(row)))
            ++m_translatedLines;
    }
    m_lastWrittenRow = lastRow;
}

void RunFeedback::runFinished(const RunOutcome &outcome)
{
    // The tab is kept before m_runTab is cleared, so the summary still goes to the run's tab.
    const QObject *tab = m_runTab;
    m_runTab = nullptr;
    m_bar->hide();
    setProgress(tab, summary(outcome));
    // A language model's server counts tokens, which is what it bills.
    if (const QString tokens = TranslationRun::tokensText(outcome.tokens, QLocale()); !tokens.isEmpty())
        setSent(tab, tokens);
}

QString RunFeedback::fromMemory(const RunOutcome &outcome)
{
    if (outcome.memoryLineCount <= 0)
        return {};
    // The count uses the locale's digit grouping, for example 1,200 in an English locale.
    return u' '
        + TextLookup::text(QStringLiteral("(%1 from the translation memory)"))
              .arg(QLocale().toString(outcome.memoryLineCount));
}

QString RunFeedback::summary(const RunOutcome &outcome) const
{
    switch (outcome.kind) {
    case RunOutcome::Kind::Completed:
        return TextLookup::text(QStringLiteral("Done: %1 lines translated in %2 s"))
                   .arg(m_translatedLines)
                   .arg(QLocale().toString(m_clock.elapsed() / 1000.0, 'f', 1))
            + fromMemory(outcome);
    case RunOutcome::Kind::Stopped:
        return TextLookup::text(QStringLiteral("Stopped after line %1")).arg(m_lastWrittenRow + 1)
            + fromMemory(outcome);
    case RunOutcome::Kind::Failed:
    case RunOutcome::Kind::Error:
        // A known failing row is named directly; otherwise the report falls back to the last row
        // written.
        if (outcome.row >= 0)
            return TextLookup::text(QStringLiteral("Failed at line %1")).arg(outcome.row + 1);
        return TextLookup::text(QStringLiteral("Failed after line %1")).arg(m_lastWrittenRow + 1);
    }
    // Reached only for a kind outside the listed enumerators, giving an empty panel 1.
    return {};
}
