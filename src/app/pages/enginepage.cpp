// One engine tab: settings panel, pickers, line list and document.
#include "app/pages/enginepage.h"

#include "app/editlinedialog.h"
#include "app/pages/cuereadingdelegate.h"
#include "app/pages/linedocument.h"
#include "app/panels/enginepanels.h"
#include "app/panels/enginesettingspanel.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "engines/enginedescriptor.h"
#include "engines/languagetables.h"
#include "i18n/textlookup.h"
#include "memory/languagecodematch.h"
#include "subtitles/cuefitting.h"
#include "subtitles/filenaming.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/stylechoice.h"
#include "subtitles/subtitlefile.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The index of the entry whose code is exactly code, or -1.
int indexOfCode(const QStringList &entries, const QString &code)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (languageCode(entries[i]) == code)
            return i;
    }
    return -1;
}

// The entry equal to the text exactly, else the first of its code (a
// service may name a language otherwise than the built-in table); -1 for none.
int indexOfEntry(const QComboBox *picker, const QString &text)
{
    const int index = picker->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0 || text.isEmpty())
        return index;
    const QString code = languageCode(text);
    for (int i = 0; i < picker->count(); ++i) {
        if (languageCode(picker->itemText(i)) == code)
            return i;
    }
    return -1;
}

// The stored entry, exactly as stored, is chosen where the picker has it;
// else it is kept for a later list of the service's, which may have it.
void selectStoredEntry(
    QComboBox *picker, const std::optional<QString> &stored, std::optional<QString> &pending)
{
    pending.reset();
    if (!stored)
        return;
    const int index = picker->findText(*stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        picker->setCurrentIndex(index);
    else
        pending = stored;
}

// The picker takes new entries: a stored entry it lacked so far, else the
// choice it had, else the default code's entry, else the first.
void refillPicker(QComboBox *picker, const QStringList &entries, const QString &defaultCode,
    std::optional<QString> &pending)
{
    const QString chosen = picker->currentText();
    picker->clear();
    picker->addItems(entries);
    int index = -1;
    if (pending) {
        index = picker->findText(*pending, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            pending.reset();
    }
    if (index < 0)
        index = indexOfEntry(picker, chosen);
    if (index < 0)
        index = indexOfCode(entries, defaultCode);
    picker->setCurrentIndex(index < 0 && !entries.isEmpty() ? 0 : index);
}

} // namespace

EnginePage::EnginePage(const EngineDescriptor &engine, const EnginePanelEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_document(new LineDocument(this))
    , m_missingDirectionsText(entry.missingDirectionsText)
    , m_captionsFromStart(entry.captionsFromStart)
{
    setObjectName(engine.id + QStringLiteral("Page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    m_panel = entry.createPanel(engine, this);
    layout->addWidget(m_panel);
    layout->addWidget(buildLanguagePanel(this));
    if (hasDirections()) {
        m_directionsNote = new QLabel(this);
        m_directionsNote->setObjectName(engine.id + QStringLiteral("Note"));
        m_directionsNote->setTextFormat(Qt::PlainText);
        m_directionsNote->setWordWrap(true);
        m_directionsNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_directionsNote->setAccessibleName(TextLookup::text(entry.missingDirectionsName));
        m_directionsNote->hide();
        layout->addWidget(m_directionsNote);
    }
    buildList();
    // Until the pickers' languages name the columns.
    model()->setCaptions(TextLookup::text(QStringLiteral("From")), TextLookup::text(QStringLiteral("To")));
    m_view->setAccessibleName(TextLookup::text(entry.linesName));
    layout->addWidget(m_view, 1);

    connect(m_panel, &EngineSettingsPanel::languagesChanged, this, &EnginePage::takeOfferedLanguages);
    if (hasDirections())
        startListingDirections();
    connect(m_document, &LineDocument::runEnded, m_panel, &EngineSettingsPanel::runFinished);
    // Another file starts at its first line, not where the last one was left.
    connect(m_document, &LineDocument::loaded, m_view, &QTableView::scrollToTop);
    connect(model(), &QAbstractItemModel::modelReset, m_panel,
        [panel = m_panel, list = model()] { panel->showStyles(stylesOf(list->pairs())); });
}

EnginePage::~EnginePage()
{
    // The listing ends within its program's deadline; its answer, queued
    // for this page, goes with it.
    if (m_directionsReader)
        m_directionsReader->wait();
}

void EnginePage::startListingDirections()
{
    // The program reads a folder of files and may take a second or two:
    // it is asked once, away from the window, which goes on meanwhile.
    m_directionsReader.reset(QThread::create([this, list = m_engine.languages.installedDirections] {
        const QStringList directions = list ? list() : QStringList();
        QMetaObject::invokeMethod(
            this, [this, directions] { takeDirections(directions); }, Qt::QueuedConnection);
    }));
    m_directionsReader->start();
}

void EnginePage::takeDirections(const QStringList &directions)
{
    m_directions = directions;
    m_directionsListed = true;
    showDirections();
    emit directionsArrived();
}

LineListModel *EnginePage::model() const
{
    return m_document->model();
}

bool EnginePage::hasDirections() const
{
    return m_engine.languages.kind == EngineLanguageChoice::Kind::InstalledDirections;
}

QWidget *EnginePage::buildLanguagePanel(QWidget *parent)
{
    // From and To pickers with the swap button beside them.
    auto *languagePanel = new QWidget(parent);
    languagePanel->setFixedHeight(56);
    auto *grid = new QGridLayout(languagePanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    const EngineLanguageChoice &languages = m_engine.languages;
    const QStringList entries = languages.entries ? *languages.entries : QStringList();
    auto makePicker = [&](const QString &name, const QString &defaultCode) {
        auto *combo = new QComboBox(languagePanel);
        combo->setObjectName(m_engine.id + name);
        combo->addItems(entries);
        combo->setCurrentIndex(indexOfCode(entries, defaultCode));
        combo->setMaxVisibleItems(20);
        return combo;
    };
    m_from = makePicker(QStringLiteral("FromPicker"), languages.defaultFromCode);
    m_to = makePicker(QStringLiteral("ToPicker"), languages.defaultToCode);
    auto *fromLabel = new QLabel(TextLookup::text(QStringLiteral("Fro&m:")), languagePanel);
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(TextLookup::text(QStringLiteral("T&o:")), languagePanel);
    toLabel->setBuddy(m_to);
    grid->addWidget(fromLabel, 0, 0);
    grid->addWidget(m_from, 0, 1);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(m_to, 1, 1);
    m_swap = new QPushButton(languagePanel);
    m_swap->setObjectName(m_engine.id + QStringLiteral("SwapButton"));
    m_swap->setIcon(QIcon(QStringLiteral(":/icons/reverse.svg")));
    m_swap->setIconSize(QSize(20, 20));
    m_swap->setFixedSize(30, 30);
    m_swap->setToolTip(TextLookup::text(QStringLiteral("Swap the languages")));
    m_swap->setAccessibleName(TextLookup::text(QStringLiteral("Swap languages")));
    m_swap->setAccessibleDescription(TextLookup::text(QStringLiteral("Exchanges the From and To languages")));
    grid->addWidget(m_swap, 0, 2, 2, 1, Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    if (hasDirections()) {
        // The installed directions are pairs: one picker of them, so no
        // combination that does not exist can be chosen.
        fromLabel->setText(TextLookup::text(QStringLiteral("&Direction:")));
        languagePanel->setFixedHeight(m_from->sizeHint().height());
        toLabel->hide();
        m_to->hide();
        m_swap->hide();
        m_from->setAccessibleName(TextLookup::text(QStringLiteral("Translation direction")));
    }
    // activated, not currentIndexChanged: a selection made by the program
    // (the restore at start-up) must not write the settings.
    connect(m_from, &QComboBox::activated, this, [this] { pickerChanged(true); });
    if (!hasDirections()) {
        connect(m_to, &QComboBox::activated, this, [this] { pickerChanged(false); });
        connect(m_swap, &QPushButton::clicked, this, &EnginePage::swapPickers);
    }
    return languagePanel;
}

void EnginePage::buildList()
{
    m_view = new QTableView(this);
    m_view->setObjectName(m_engine.id + QStringLiteral("List"));
    m_view->setModel(model());
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setShowGrid(true);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setItemDelegateForColumn(LineListModel::ToColumn, new CueReadingDelegate(m_view));
    // Not at each line a run writes: once the list has been still a moment.
    m_readingsTimer = new QTimer(this);
    m_readingsTimer->setSingleShot(true);
    m_readingsTimer->setInterval(300);
    connect(m_readingsTimer, &QTimer::timeout, this, &EnginePage::showCueReadings);
    const auto measureSoon = [this] { m_readingsTimer->start(); };
    connect(model(), &QAbstractItemModel::dataChanged, this,
        [measureSoon](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
            if (!roles.contains(LineListModel::CueReadingRole))
                measureSoon();
        });
    connect(model(), &QAbstractItemModel::modelReset, this, measureSoon);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, measureSoon);
    connect(model(), &QAbstractItemModel::rowsInserted, this, measureSoon);
    m_view->verticalHeader()->hide();
    // Fixed row heights keep a list of hundreds of thousands of lines fast.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // A few rows stay visible however small the window is.
    m_view->setMinimumHeight(5 * (m_view->fontMetrics().height() + 6));
    // The user may resize the columns; until then they share the width.
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(true);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section == LineListModel::FromColumn && !m_fittingColumns)
            m_columnsResizedByUser = true;
    });
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_following && !m_scrollingForRun)
            m_followPaused = true;
    });
    // Tab leaves the list for the next control; the arrow keys move inside it.
    m_view->setTabKeyNavigation(false);
    m_view->setAccessibleDescription(TextLookup::text(
        QStringLiteral("The lines of the loaded file on the left, their translations on the right")));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QTableView::customContextMenuRequested, this,
        [this](const QPoint &pos) { emit contextMenuRequested(m_view->viewport()->mapToGlobal(pos)); });
    // Double-click anywhere on the list, below the last row too, edits the
    // current pair.
    m_view->viewport()->installEventFilter(this);

    // Its text comes with the interface language, at the end of start-up.
    m_emptyHint = new QLabel(m_view->viewport());
    m_emptyHint->setObjectName(m_engine.id + QStringLiteral("EmptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setEnabled(false); // drawn in the dimmed colour
    m_emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents); // drops and double-clicks reach the list
    auto *hintLayout = new QVBoxLayout(m_view->viewport());
    hintLayout->addWidget(m_emptyHint);
    const auto showHint = [hint = m_emptyHint, list = model()] { hint->setVisible(list->count() == 0); };
    connect(model(), &QAbstractItemModel::modelReset, m_emptyHint, showHint);
    connect(model(), &QAbstractItemModel::rowsInserted, m_emptyHint, showHint);
    connect(model(), &QAbstractItemModel::rowsRemoved, m_emptyHint, showHint);
}

void EnginePage::restorePickers(const Settings &settings)
{
    const EngineLanguageChoice &languages = m_engine.languages;
    if (hasDirections())
        return; // refreshDirections keeps the chosen direction
    selectStoredEntry(m_from, settings.stored(languages.fromKey), m_pendingFrom);
    refillTargets();
    selectStoredEntry(m_to, settings.stored(languages.toKey), m_pendingTo);
}

void EnginePage::takeOfferedLanguages(const QStringList &entries)
{
    if (hasDirections() || entries.isEmpty())
        return;
    // The columns named after the pickers follow them; "From" and "To"
    // stay until the user picks or a run starts.
    const bool captionsFollow = model()->caption(LineListModel::FromColumn) == m_from->currentText()
        && model()->caption(LineListModel::ToColumn) == m_to->currentText();
    refillPicker(m_from, entries, m_engine.languages.defaultFromCode, m_pendingFrom);
    if (!refillTargets())
        refillPicker(m_to, entries, m_engine.languages.defaultToCode, m_pendingTo);
    if (captionsFollow)
        refreshCaptions();
}

bool EnginePage::refillTargets()
{
    const std::optional<QStringList> targets = m_panel->targetEntries(languageCode(m_from->currentText()));
    if (!targets)
        return false;
    refillPicker(m_to, *targets, m_engine.languages.defaultToCode, m_pendingTo);
    return true;
}

void EnginePage::refreshDirections(const Settings &settings)
{
    if (!hasDirections())
        return;
    const EngineLanguageChoice &languages = m_engine.languages;
    if (m_from->count() == 0)
        m_wantedDirection
            = settings.value(languages.directionKey, languages.directionEntry(languages.defaultDirection));
    if (m_directionsListed)
        showDirections();
}

void EnginePage::showDirections()
{
    const EngineLanguageChoice &languages = m_engine.languages;
    const QString chosen = m_from->count() > 0 ? m_from->currentText() : m_wantedDirection;
    QStringList entries;
    for (const QString &direction : std::as_const(m_directions))
        entries.append(languages.directionEntry(direction));
    m_from->clear();
    m_from->addItems(entries);
    int index = m_from->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        // A choice stored with codes in another form ("[en-es]" for eng-spa).
        const auto [fromCode, toCode] = splitDirection(languageCode(chosen));
        const QString fromKey = languageKey(fromCode);
        const QString toKey = languageKey(toCode);
        for (qsizetype i = 0; index < 0 && !fromKey.isEmpty() && i < m_directions.size(); ++i) {
            const auto [from, to] = splitDirection(m_directions[i]);
            if (languageKey(from) == fromKey && languageKey(to) == toKey)
                index = int(i);
        }
    }
    if (index >= 0)
        m_from->setCurrentIndex(index);
    const QString missing = m_missingDirectionsText ? m_missingDirectionsText(m_directions) : QString();
    m_directionsNote->setText(missing);
    m_directionsNote->setVisible(!missing.isEmpty());
    refreshCaptions();
}

void EnginePage::translateNewerTexts()
{
    m_emptyHint->setText(TextLookup::text(QStringLiteral("Open or drop a subtitle file, Ctrl+O")));
}

void EnginePage::showCueReadings()
{
    // A long list is measured once its run is over: the window keeps up
    // with the run first.
    constexpr int LongList = 20000;
    if (m_following && model()->count() > LongList)
        return;
    const QString toCode = codes().second;
    const ReadingProfile profile = defaultReadingProfile(toCode);
    const SavedCues measured = savedCueLines(model()->pairs(), LineBreaker(profile, toCode), false);
    model()->setCueReadings(measured.cues, profile.charactersPerSecond);
}

void EnginePage::refreshCaptions()
{
    // Another target, another profile.
    if (m_readingsTimer)
        m_readingsTimer->start();
    if (hasDirections() && m_from->count() == 0) {
        // Nothing installed: no direction to name.
        model()->setCaptions(
            TextLookup::text(QStringLiteral("From")), TextLookup::text(QStringLiteral("To")));
        return;
    }
    if (hasDirections()) {
        // "English → Spanish [eng-spa]": each column gets its language's name.
        const auto [from, to] = codes();
        const QString entry = m_from->currentText().section(QStringLiteral(" ["), 0, 0);
        model()->setCaptions(
            entry.section(QStringLiteral(" \u2192 "), 0, 0) + QStringLiteral(" [") + from + QLatin1Char(']'),
            entry.section(QStringLiteral(" \u2192 "), 1) + QStringLiteral(" [") + to + QLatin1Char(']'));
        return;
    }
    model()->setCaptions(m_from->currentText(), m_to->currentText());
}

std::pair<QString, QString> EnginePage::codes() const
{
    if (hasDirections())
        return splitDirection(languageCode(m_from->currentText()));
    return { languageCode(m_from->currentText()), languageCode(m_to->currentText()) };
}

QList<int> EnginePage::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList indexes = m_view->selectionModel()->selectedRows();
    rows.reserve(indexes.size());
    for (const QModelIndex &index : indexes)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void EnginePage::pickerChanged(bool fromSide)
{
    const EngineLanguageChoice &languages = m_engine.languages;
    const QString &key = hasDirections() ? languages.directionKey
        : fromSide                       ? languages.fromKey
                                         : languages.toKey;
    // The user's choice replaces a stored entry still waiting for its list.
    (fromSide ? m_pendingFrom : m_pendingTo).reset();
    emit settingEdited(key, (fromSide ? m_from : m_to)->currentText());
    if (fromSide && !hasDirections()) {
        // To may offer other targets now; a choice it loses is stored anew.
        const QString to = m_to->currentText();
        refillTargets();
        if (m_to->currentText() != to)
            emit settingEdited(languages.toKey, m_to->currentText());
    }
    refreshCaptions();
}

void EnginePage::swapPickers()
{
    // By entry, not by index: To may list other entries than From.
    m_pendingFrom.reset();
    m_pendingTo.reset();
    const QString from = m_from->currentText();
    const int fromIndex = indexOfEntry(m_from, m_to->currentText());
    if (fromIndex >= 0)
        m_from->setCurrentIndex(fromIndex);
    refillTargets();
    const int toIndex = indexOfEntry(m_to, from);
    if (toIndex >= 0)
        m_to->setCurrentIndex(toIndex);
    pickerChanged(true);
    pickerChanged(false);
}

void EnginePage::deleteSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    const QList<LinePair> before = model()->pairs();
    model()->removeRowsAt(rows);
    m_document->recordChange(ListChangeCommand::Kind::Delete, before);
}

void EnginePage::deleteAll()
{
    const QList<LinePair> before = model()->pairs();
    if (before.isEmpty())
        return;
    model()->clear();
    m_document->recordChange(ListChangeCommand::Kind::DeleteAll, before);
}

void EnginePage::editPair(int row, const QString &from, const QString &to)
{
    const QList<LinePair> before = model()->pairs();
    model()->setPair(row, from, to);
    m_document->recordChange(ListChangeCommand::Kind::Edit, before);
}

bool EnginePage::save(const QString &rememberedExtension, QString &lastSavePath, SavedLanguages languages)
{
    // Lines that hold the engine's error text instead of a translation; an
    // engine whose failures end the run never writes one.
    const QString errorPrefix = m_engine.create()->runStyle().errorTextPrefix;
    qsizetype errorLines = 0;
    for (const LinePair &pair : model()->pairs()) {
        if (!errorPrefix.isEmpty() && pair.to.startsWith(errorPrefix))
            ++errorLines;
    }
    if (errorLines > 0) {
        const int answer = Desktop::instance().message(window(), Desktop::Icon::Warning,
            TextLookup::text(QStringLiteral("WARNING")),
            TextLookup::text(QStringLiteral("%1 lines hold an error instead of a translation. Save anyway?"))
                .arg(errorLines),
            { TextLookup::text(QStringLiteral("Yes")), TextLookup::text(QStringLiteral("No")) });
        if (answer != 0)
            return false;
    }

    const SaveDialogOffer offer = saveDialogOfferFor(rememberedExtension);
    Desktop::FileDialog dialog;
    const bool bothLanguages = languages == SavedLanguages::Both;
    dialog.title = bothLanguages ? TextLookup::text(QStringLiteral("Save Both Languages"))
                                 : TextLookup::text(QStringLiteral("Save"));
    // The translation goes beside its source, named after it with the target
    // language: "movie.en.srt" becomes "movie.ja.srt".
    // Once saved, the list's next Save starts where the user put it.
    if (!m_document->savePath().isEmpty()) {
        dialog.directory = m_document->savePath();
    } else if (!m_document->filePath().isEmpty()) {
        const auto [fromCode, toCode] = codes();
        dialog.directory = translatedFilePath(m_document->filePath(), fromCode, toCode, offer.defaultSuffix);
    } else {
        dialog.directory = lastSavePath;
    }
    dialog.filter = offer.filter;
    dialog.defaultSuffix = offer.defaultSuffix;
    const QString path = Desktop::instance().saveFileName(window(), dialog);
    if (path.isEmpty())
        return false;
    lastSavePath = path;
    if (!bothLanguages)
        m_document->setSavePath(path);
    // The file gets each cue fitted to the target's reading profile; the
    // list's rows stay as the run made them.
    QStringList lines = model()->toTexts();
    if (fitsOnSave(path)) {
        const QString toCode = codes().second;
        lines = savedCueLines(
            model()->pairs(), LineBreaker(defaultReadingProfile(toCode), toCode), true, languages)
                    .lines;
    }
    if (const Result<void> written = writeSubtitleFile(path, lines); !written) {
        showStandardErrorBox(written.error());
        return false;
    }
    if (!bothLanguages)
        m_document->markSaved();
    return true;
}

void EnginePage::startFollowing()
{
    m_following = true;
    m_followPaused = false;
}

void EnginePage::stopFollowing()
{
    m_following = false;
    if (m_readingsTimer)
        m_readingsTimer->start();
}

void EnginePage::follow(int row)
{
    const QModelIndex index = model()->index(row, 0);
    if (m_followPaused) {
        // Following starts again once the user brings the line back into view.
        if (!m_view->viewport()->rect().contains(m_view->visualRect(index)))
            return;
        m_followPaused = false;
    }
    m_scrollingForRun = true;
    m_view->scrollTo(index);
    m_scrollingForRun = false;
}

void EnginePage::fitColumns()
{
    // Each column gets half the list's width.
    m_fittingColumns = true;
    m_view->horizontalHeader()->resizeSection(LineListModel::FromColumn, m_view->viewport()->width() / 2);
    m_fittingColumns = false;
}

bool EnginePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        if (!m_columnsResizedByUser)
            fitColumns();
        break;
    case QEvent::ToolTip: {
        // A line cut off at the column's edge shows its whole text; a cue's
        // first line also says how fast it reads.
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        const QString text = index.data().toString();
        const int room = m_view->visualRect(index).width()
            - 2 * m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) - 4;
        const bool reading = index.data(LineListModel::CueReadingRole).isValid();
        if (index.isValid() && (reading || m_view->fontMetrics().horizontalAdvance(text) > room))
            QToolTip::showText(help->globalPos(), reading ? index.data(Qt::ToolTipRole).toString() : text,
                m_view->viewport(), m_view->visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        // The press before a double-click on the empty area clears the
        // selection; the row the user was on is still current.
        QItemSelectionModel *selection = m_view->selectionModel();
        if (currentRow(selection) < 0 && m_view->currentIndex().isValid())
            selection->select(
                m_view->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit editRequested();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
