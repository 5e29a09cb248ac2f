// The walk over one line list that the window and the command line share.
#include "engines/translationrun.h"

#include "core/text.h"
#include "engines/answertext.h"
#include "engines/enginedescriptor.h"
#include "engines/parallelengine.h"
#include "i18n/textlookup.h"
#include "subtitles/cues.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/rowtexts.h"
#include "subtitles/tags.h"

#include <QLocale>

#include <algorithm>

TranslationRun::TranslationRun(QObject *parent)
    : QObject(parent)
{ }

TranslationRun::~TranslationRun()
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    if (m_engine) {
        // Quit quietly: nobody is left to hear how the run ended.
        m_engine->disconnect(this);
        if (m_running)
            m_engine->release();
    }
}

std::unique_ptr<TranslationEngine> TranslationRun::createEngine(
    const EngineDescriptor &descriptor, const EngineSettings &settings)
{
    // A server that scales out gets that many requests at once, each from an
    // engine of its own; a value the engine's settings check refuses is left
    // to that check.
    if (!descriptor.requestsAtOnceKey.isEmpty()) {
        bool number = false;
        const int count = settings.value(descriptor.requestsAtOnceKey).trimmed().toInt(&number);
        if (number && count > 1 && count <= MaxRequestsAtOnce)
            return std::make_unique<ParallelEngine>(descriptor.create, count);
    }
    return descriptor.create();
}

std::optional<SettingsProblem> TranslationRun::checkSettings(
    const EngineDescriptor &descriptor, const TranslationEngine &engine, const EngineSettings &settings)
{
    if (auto problem = descriptor.missingSettingProblem(settings))
        return problem;
    if (!descriptor.requestsAtOnceKey.isEmpty()) {
        const QString atOnce = settings.value(descriptor.requestsAtOnceKey).trimmed();
        bool number = false;
        const int count = atOnce.toInt(&number);
        if (!atOnce.isEmpty() && (!number || count < 1 || count > MaxRequestsAtOnce))
            return SettingsProblem { SettingsProblem::Kind::MissingSetting,
                TextLookup::text(QStringLiteral("Requests at once must be a whole number from 1 to %1."))
                    .arg(MaxRequestsAtOnce),
                TextLookup::key(QStringLiteral("WARNING")), descriptor.requestsAtOnceKey };
    }
    return engine.checkSettings(settings);
}

TranslationRun::StartResult TranslationRun::start(
    const EngineDescriptor &descriptor, const RunRequest &request, std::unique_ptr<TranslationEngine> engine)
{
    if (m_running)
        return { StartStatus::AlreadyRunning, std::nullopt };
    if (!request.model)
        return { StartStatus::NoList, std::nullopt };
    if (!engine)
        engine = createEngine(descriptor, request.settings);
    if (auto problem = checkSettings(descriptor, *engine, request.settings))
        return { StartStatus::SettingsProblem, std::move(problem) };

    m_descriptor = &descriptor;
    m_engine = std::move(engine);
    m_style = m_engine->runStyle();
    m_limits = m_engine->batchLimits();
    m_limits.maxLines = std::max(1, m_limits.maxLines);
    m_limits.firstBatchLines = request.quickFirstBatch
        ? std::clamp(m_limits.firstBatchLines, 1, m_limits.maxLines)
        : m_limits.maxLines;
    m_limits.maxCharacters = std::max<qsizetype>(0, m_limits.maxCharacters);
    m_request = request;
    m_model = request.model;
    m_secretMasks.clear();
    for (const EngineSettingDeclaration &setting : descriptor.settings) {
        if (setting.secret && !request.settings.value(setting.key).isEmpty()) {
            m_secretMasks.append(KeyMask());
            m_secretMasks.last().setKey(request.settings.value(setting.key));
        }
    }
    // The blocks inside a script's Dialogue Text are never text.
    m_engine->setKeepsTags(request.keepTags || request.model->holdsScriptText());
    m_index = 0;
    m_batchUnits.clear();
    m_sentUnits.clear();
    m_written = 0;
    m_resendUnits.clear();
    m_known.clear();
    m_askedMemory.clear();
    m_knownFromCode.clear();
    m_knownToCode.clear();
    m_memoryLines = 0;
    m_aloneBefore = 0;
    m_answered = 0;
    m_firstBatch = true;
    m_progressText.clear();
    m_waiting = false;
    m_stopFlag = false;
    m_listReset = false;
    m_errorLines = 0;
    m_firstErrorText.clear();
    m_firstErrorRow = -1;
    m_running = true;

    connect(m_engine.get(), &TranslationEngine::lineFinished, this, &TranslationRun::onLineFinished);
    connect(m_engine.get(), &TranslationEngine::statusTextChanged, this, &TranslationRun::onEngineStatusText);
    // A reload or a clear replaces the list the user asked to translate:
    // whatever is in flight belongs to lines that no longer exist.
    m_modelConnections = {
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &TranslationRun::onListReset),
        connect(m_model, &QObject::destroyed, this, &TranslationRun::onListReset),
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TranslationRun::onRowsRemoved),
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &TranslationRun::onRowsInserted),
    };

    // Only now that the run is under way: a run refused by its settings
    // check must not cost the user a translation.
    if (request.emptyToRowOnStart >= 0 && request.emptyToRowOnStart < m_model->count())
        m_model->setTo(request.emptyToRowOnStart, QString());

    emit started();
    // Panel 0 counts what this run sends, from nothing.
    emit sentCharactersTextChanged(m_style.showsSentCharacters ? sentCharactersText(0) : QString());

    // The run has started either way: a failed set-up ends it as an error,
    // with the engine released like at any other end.
    if (const Result<void> setUp = m_engine->setUp(m_request.settings); !setUp) {
        finish({ RunOutcome::Kind::Error, setUp.error(), -1 });
        return { StartStatus::Started, std::nullopt };
    }
    m_sentCharacters = 0;
    scheduleNext();
    return { StartStatus::Started, std::nullopt };
}

void TranslationRun::stop()
{
    m_stopFlag = true;
    if (m_running && m_waiting && m_engine)
        m_engine->stop();
}

bool TranslationRun::prepareSelectedRun(RunRequest &request, const QList<int> &selectedRows)
{
    request.selectedOnly = !selectedRows.isEmpty();
    request.emptyToRowOnStart
        = request.selectedOnly ? *std::min_element(selectedRows.cbegin(), selectedRows.cend()) : -1;
    return request.selectedOnly;
}

QString TranslationRun::tokensText(const TokenUsage &tokens, const QLocale &locale)
{
    if (tokens.sent <= 0 && tokens.received <= 0)
        return {};
    QLocale withGroups = locale;
    withGroups.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return TextLookup::text(QStringLiteral("Tokens: %1 sent, %2 received"))
        .arg(withGroups.toString(tokens.sent), withGroups.toString(tokens.received));
}

QString TranslationRun::sentCharactersText(qint64 count)
{
    return sentCharactersText(count, QLocale::system());
}

QString TranslationRun::sentCharactersText(qint64 count, const QLocale &locale)
{
    // A whole number with the locale's group separator, no decimals.
    QLocale withGroups = locale;
    withGroups.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return TextLookup::text(QStringLiteral("Sent Characters: %1")).arg(withGroups.toString(count));
}

QString TranslationRun::failureBoxText(const QString &sentText, const QString &fromCode,
    const QString &toCode, const QString &responseHeading, const QString &response, const QString &reason)
{
    QString text = sentText + u'\r' + fromCode + u'-' + toCode + QStringLiteral("\r\r");
    if (!reason.isEmpty())
        text += reason + QStringLiteral("\r\r");
    text += responseHeading + u'\r';
    const QStringList lines = splitResponseLines(response);
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

std::pair<QString, QString> TranslationRun::codesNow() const
{
    if (m_request.currentCodes)
        return m_request.currentCodes();
    return { m_request.settings.fromCode, m_request.settings.toCode };
}

namespace {

// How many rows one step may walk before the event loop runs again, so the
// window repaints and STOP is seen also in a long stretch of lines that are
// copied unchanged.
constexpr int RowsPerStep = 10000;

// Whether text holds anything a reader sees: tags, blanks (control
// characters and spaces of any width) and invisible characters are nothing
// to translate.
bool hasText(QStringView text)
{
    return showsText(text);
}

// Engines answer with stray blanks (" Dijo que  vendría."): the ends of
// each line go and a run of blanks inside becomes one. A source that has
// runs of blanks itself (a table, a verse) keeps the answer's inside as the
// engine gave it. Only spaces and tabs are blanks here: a no-break space is
// typography.
QString tidyAnswer(const QString &answer, const QString &source)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    bool sourceHasRuns = false;
    for (qsizetype i = 1; i < source.size() && !sourceHasRuns; ++i)
        sourceHasRuns = isBlank(source[i]) && isBlank(source[i - 1]);
    QString tidy;
    tidy.reserve(answer.size());
    const QStringList lines = answer.split(u'\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l > 0)
            tidy += u'\n';
        const QString &line = lines[l];
        qsizetype begin = 0;
        qsizetype end = line.size();
        while (begin < end && isBlank(line[begin]))
            ++begin;
        while (end > begin && (isBlank(line[end - 1]) || line[end - 1] == u'\r'))
            --end;
        for (qsizetype i = begin; i < end; ++i) {
            if (!sourceHasRuns && isBlank(line[i])) {
                if (!isBlank(line[i - 1]))
                    tidy += u' ';
                continue;
            }
            tidy += line[i];
        }
        if (end < line.size() && line.back() == u'\r')
            tidy += u'\r';
    }
    return tidy;
}

} // namespace

void TranslationRun::scheduleNext()
{
    // Each step starts from the event loop, so the window repaints and a
    // STOP press is seen before the next batch or stretch.
    if (m_stepQueued)
        return;
    m_stepQueued = true;
    QMetaObject::invokeMethod(this, &TranslationRun::step, Qt::QueuedConnection);
}

TranslationRun::LineKind TranslationRun::kindOf(int row) const
{
    if (m_request.selectedOnly && !(m_request.isSelected && m_request.isSelected(row)))
        return LineKind::Skipped;
    const LinePair &pair = m_model->pair(row);
    if (m_request.emptyOnly && !pair.to.isEmpty())
        return LineKind::Skipped;
    if (m_style.skipBlankLines && isBlank(pair.from))
        return LineKind::Skipped;
    if (pair.format == RowFormat::ScriptText && !m_request.styles.sends(pair.style))
        return LineKind::PassThrough;
    return passesThrough(pair) ? LineKind::PassThrough : LineKind::Text;
}

void TranslationRun::showProgress(int row)
{
    // The first batch waits for the engine to start (Argos loads its
    // models), whatever line it holds.
    if (m_firstBatch && m_style.initializingFirstLine) {
        m_progressText = QStringLiteral("Initializing, please wait...");
        emit progressTextChanged(m_progressText);
        return;
    }
    // The text the engine gets, not the row: a Dialogue line's tags and
    // drawings, or the tags kept around a line, say nothing of where the
    // run is.
    const QStringList texts = rowTexts(m_model->pair(row), m_request.keepTags).texts;
    const auto named
        = std::find_if(texts.cbegin(), texts.cend(), [](const QString &text) { return hasText(text); });
    if (named == texts.cend())
        return;
    m_progressText = QStringLiteral("Translating \"") + *named + QStringLiteral("\"...");
    emit progressTextChanged(m_progressText);
}

void TranslationRun::copyStretch(int firstRow, int endRow)
{
    // Rows firstRow..endRow-1 are pass-through lines: one write, one change
    // signal for all of them.
    QStringList texts;
    texts.reserve(endRow - firstRow);
    for (int row = firstRow; row < endRow; ++row)
        texts.append(m_model->pair(row).from);
    m_model->setToRange(firstRow, texts);
    m_index = endRow;
    emit linesWritten(firstRow, endRow - 1);
}

void TranslationRun::copyPassThroughBefore(int endRow)
{
    // The lines between two lines of a batch, written as the answer below
    // them arrives so that the list fills from the top. A line edited into
    // text meanwhile is left as it is: the batch was cut without it.
    int row = m_index;
    while (row < endRow) {
        if (kindOf(row) != LineKind::PassThrough) {
            ++row;
            continue;
        }
        int end = row + 1;
        while (end < endRow && kindOf(end) == LineKind::PassThrough)
            ++end;
        copyStretch(row, end);
        if (!m_running || m_listReset || !m_model)
            return;
        row = end;
    }
    m_index = std::max(m_index, endRow);
}

void TranslationRun::step()
{
    m_stepQueued = false;
    if (!m_running || m_waiting)
        return;
    if (m_listReset || !m_model) {
        finish({ RunOutcome::Kind::Stopped, QString(), -1 });
        return;
    }

    if (!m_resendUnits.isEmpty()) {
        // The lines of a cue sent again alone come before anything below.
        if (m_stopFlag)
            finish({ RunOutcome::Kind::Stopped, QString(), -1 });
        else
            sendBatch(m_model->count());
        return;
    }

    int budget = RowsPerStep;
    for (;;) {
        // The list may have changed since the last step: count afresh.
        const int count = m_model->count();
        LineKind kind = LineKind::Skipped;
        while (m_index < count && budget > 0 && (kind = kindOf(m_index)) == LineKind::Skipped) {
            ++m_index;
            --budget;
        }
        if (m_index >= count) {
            finish({ RunOutcome::Kind::Completed, QString(), -1 });
            return;
        }
        if (budget <= 0) {
            scheduleNext();
            return;
        }
        if (m_stopFlag) {
            finish({ RunOutcome::Kind::Stopped, QString(), -1 });
            return;
        }

        const int first = m_index;
        if (kind == LineKind::Text) {
            sendBatch(count);
            return;
        }

        int end = first + 1;
        while (end < count && end - first < budget && kindOf(end) == LineKind::PassThrough)
            ++end;
        budget -= end - first;
        copyStretch(first, end);
        // Panel 1 keeps naming the last text sent: a cue number, timing or
        // blank line copied on the way is no line being translated.
        emit lineStarted(first, count);
        if (!m_running || m_listReset || !m_model)
            return step(); // a receiver reloaded the list or ended things
    }
}

bool TranslationRun::joinsCue(int row) const
{
    // The events of a script are cues of their own.
    const LinePair &pair = m_model->pair(row);
    return pair.format == RowFormat::Line && kindOf(row) == LineKind::Text
        && !startsAnotherSpeaker(pair.from);
}

TranslationRun::Unit TranslationRun::lineUnit(int row, bool joinPieces) const
{
    Unit unit;
    unit.rows.append(row);
    unit.pairs.append(m_model->pair(row));
    const RowTexts texts = rowTexts(unit.pairs.constFirst(), m_request.keepTags);
    unit.texts = texts.texts;
    unit.sources = texts.texts;
    if (joinPieces && texts.piecesMakeOneCue && texts.texts.size() <= MaxCueLines) {
        const QString joined = joinCueLines(texts.texts);
        if (joined.size() <= MaxCueCharacters)
            unit.sources = QStringList { joined };
    }
    return unit;
}

TranslationRun::Unit TranslationRun::unitAt(int row, int count)
{
    if (m_model->pair(row).format != RowFormat::Line)
        return lineUnit(row, m_request.wholeCues);
    if (!m_request.wholeCues || row < m_aloneBefore || !joinsCue(row))
        return lineUnit(row);
    int end = row + 1;
    while (end < count && end - row <= MaxCueLines && joinsCue(end))
        ++end;
    if (end - row > MaxCueLines) {
        // Too long for a cue (a text without blank lines): every line of
        // the run goes alone, not only until the rest would fit.
        while (end < count && joinsCue(end))
            ++end;
        m_aloneBefore = end;
        return lineUnit(row);
    }
    if (end - row == 1)
        return lineUnit(row);
    Unit unit;
    for (int r = row; r < end; ++r) {
        Unit line = lineUnit(r);
        unit.rows.append(r);
        unit.pairs.append(line.pairs.constFirst());
        unit.texts.append(line.texts.constFirst());
    }
    unit.sources = QStringList { joinCueLines(unit.texts) };
    if (unit.sources.constFirst().size() > MaxCueCharacters) {
        m_aloneBefore = end;
        return lineUnit(row);
    }
    return unit;
}

QString TranslationRun::answerFor(const Unit &unit, qsizetype source, const QString &answer) const
{
    if (isErrorText(answer))
        return answer; // shown as the engine wrote it
    // Tags the line did not have never come in, kept tags or not: an engine
    // that read a tag as words answers with fake ones that hide them.
    return repairTags(tidyAnswer(answer, unit.sources[source]), unit.sources[source]);
}

QStringList TranslationRun::piecesFor(const Unit &unit, const QStringList &answers) const
{
    // Texts that went alone have an answer each.
    if (unit.sources.size() == unit.texts.size())
        return answers;
    // The engine's error text is no translation to spread over the lines:
    // each line of the unit shows it whole.
    const QString &text = answers.constFirst();
    return isErrorText(text) ? QStringList(unit.texts.size(), text)
                             : splitCueText(text, int(unit.texts.size()));
}

void TranslationRun::writeUnit(const Unit &unit, const QStringList &pieces, const QStringList &answers)
{
    if (unit.rows.size() == unit.texts.size()) {
        for (qsizetype i = 0; i < unit.rows.size(); ++i)
            m_model->setTo(unit.rows[i], rowTranslation(unit.pairs[i], m_request.keepTags, { pieces[i] }));
    } else {
        // The pieces of one Dialogue Text.
        m_model->setTo(
            unit.rows.constFirst(), rowTranslation(unit.pairs.constFirst(), m_request.keepTags, pieces));
    }
    const auto error
        = std::find_if(answers.cbegin(), answers.cend(), [this](const QString &a) { return isErrorText(a); });
    if (error == answers.cend())
        return;
    if (m_errorLines == 0) {
        m_firstErrorText = *error;
        m_firstErrorRow = unit.rows.constFirst();
    }
    m_errorLines += int(unit.rows.size());
}

void TranslationRun::failLine(const LineResult &result, const QString &sentText, int row)
{
    const auto [fromCode, toCode] = codesNow();
    const QString box
        = failureBoxText(sentText, fromCode, toCode, m_style.responseHeading, result.text, result.reason);
    emit lineFailed(box);
    finish({ RunOutcome::Kind::Failed, box, row });
}

bool TranslationRun::spreads(const Unit &unit, const QStringList &pieces) const
{
    for (qsizetype i = 0; i < unit.texts.size(); ++i) {
        if (hasText(unit.texts[i]) && !hasText(pieces[i]))
            return false;
    }
    return true;
}

bool TranslationRun::isErrorText(const QString &text) const
{
    return !m_style.errorTextPrefix.isEmpty() && text.startsWith(m_style.errorTextPrefix);
}

void TranslationRun::useCodes(const QString &fromCode, const QString &toCode)
{
    // What was learnt for one pair says nothing about another.
    if (fromCode == m_knownFromCode && toCode == m_knownToCode)
        return;
    m_known.clear();
    m_askedMemory.clear();
    m_knownFromCode = fromCode;
    m_knownToCode = toCode;
}

void TranslationRun::lookUp(QStringList sources)
{
    sources.removeIf(
        [this](const QString &source) { return isKnown(source) || m_askedMemory.contains(source); });
    if (sources.isEmpty() || !m_request.memory)
        return;
    for (const QString &source : std::as_const(sources))
        m_askedMemory.insert(source);
    const QHash<QString, QString> found
        = m_request.memory->lookup(m_descriptor->id, m_knownFromCode, m_knownToCode, sources);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        m_known.insert(it.key(), { it.value(), it.key(), true });
}

void TranslationRun::lookUpAhead(int row, int count)
{
    // One question to the memory for the units of many batches to come, so
    // an engine that takes one line at a time costs no query per line.
    constexpr qsizetype UnitsPerLookup = 500;
    const int first = row;
    QStringList sources;
    for (; row < count && sources.size() < UnitsPerLookup && row - first < RowsPerStep; ++row) {
        if (row != first && kindOf(row) != LineKind::Text)
            continue;
        const Unit unit = unitAt(row, count);
        row = unit.rows.constLast();
        for (const QString &source : unit.sources) {
            if (!isKnown(source) && !m_askedMemory.contains(source))
                sources.append(source);
        }
    }
    lookUp(std::move(sources));
}

void TranslationRun::sendBatch(int count)
{
    // The batch: the next texts from m_index on, across the lines between
    // them that are copied or skipped, within the engine's limits. Only the
    // texts that go to the engine count: a unit answered before, or by the
    // memory, rides along and is written in its place.
    const int maxLines = m_firstBatch ? m_limits.firstBatchLines : m_limits.maxLines;
    // Receivers of lineStarted may change the pickers (or the list): the
    // batch is cut, and the codes taken, only after them.
    const int first = m_resendUnits.isEmpty() ? m_index : m_resendUnits.constFirst().rows.constFirst();
    showProgress(first);
    emit lineStarted(first, count);
    if (!m_running || m_listReset || !m_model)
        return step(); // a receiver reloaded the list or ended things
    count = m_model->count();
    if (m_resendUnits.isEmpty() && (m_index >= count || kindOf(m_index) != LineKind::Text)) {
        // The receivers changed the rows ahead: walk them afresh.
        scheduleNext();
        return;
    }

    const auto [fromCode, toCode] = codesNow();
    useCodes(fromCode, toCode);
    QStringList lines;
    QSet<QString> sending;
    m_batchUnits.clear();
    m_sentUnits.clear();
    m_written = 0;
    qsizetype characters = 0;
    // Whether unit may join the batch; when it goes to the engine, it is
    // counted as going.
    // A unit's texts (the pieces of a Dialogue Text) go in one batch.
    const auto takes = [&](const Unit &unit) {
        QList<qsizetype> going;
        qsizetype size = 0;
        for (qsizetype i = 0; i < unit.sources.size(); ++i) {
            const QString &source = unit.sources[i];
            if (isKnown(source) || sending.contains(source)
                || std::any_of(
                    going.cbegin(), going.cend(), [&](qsizetype g) { return unit.sources[g] == source; }))
                continue;
            going.append(i);
            size += source.size();
        }
        if (going.isEmpty())
            return true;
        if (!lines.isEmpty()
            && (lines.size() + going.size() > maxLines
                || (m_limits.maxCharacters > 0 && characters + size > m_limits.maxCharacters)))
            return false;
        characters += size;
        for (const qsizetype i : std::as_const(going)) {
            lines.append(unit.sources[i]);
            sending.insert(unit.sources[i]);
            m_sentUnits.append({ m_batchUnits.size(), i });
        }
        return true;
    };

    if (!m_resendUnits.isEmpty()) {
        QStringList sources;
        for (const Unit &unit : std::as_const(m_resendUnits))
            sources.append(unit.sources);
        lookUp(std::move(sources));
    }
    while (!m_resendUnits.isEmpty() && m_batchUnits.size() < RowsPerStep && takes(m_resendUnits.constFirst()))
        m_batchUnits.append(m_resendUnits.takeFirst());
    // A cue's lines sent again go on their own: the walk below goes on
    // from m_index once they are answered.
    const bool resending = !m_batchUnits.isEmpty();
    for (int row = m_index; !resending && row < count && row - m_index < RowsPerStep; ++row) {
        if (row != m_index && kindOf(row) != LineKind::Text)
            continue;
        Unit unit = unitAt(row, count);
        if (m_request.memory
            && std::any_of(unit.sources.cbegin(), unit.sources.cend(), [this](const QString &source) {
                   return !isKnown(source) && !m_askedMemory.contains(source);
               }))
            lookUpAhead(row, count);
        if (!takes(unit))
            break;
        row = unit.rows.constLast();
        m_batchUnits.append(std::move(unit));
    }
    m_answered = 0;
    if (!lines.isEmpty())
        m_firstBatch = false;

    if (lines.isEmpty()) {
        // Every unit was answered before: nothing to wait for.
        writeReadyUnits();
        if (m_running) {
            m_batchUnits.clear();
            scheduleNext();
        }
        return;
    }
    m_waiting = true;
    m_engine->updateCodes(fromCode, toCode);
    m_engine->translateBatch(lines);
}

void TranslationRun::remember(const Unit &unit, qsizetype source, const LineResult &result)
{
    const QString &sent = unit.sources[source];
    m_known.insert(sent, { result.text, result.sentText, false });
    // The memory keeps translations only: no error text, no empty answer,
    // no cue answer that cannot be spread over its lines.
    if (!m_request.memory || isErrorText(result.text) || !hasText(sent) || !hasText(result.text))
        return;
    if (unit.sources.size() < unit.texts.size()
        && !spreads(unit, piecesFor(unit, { answerFor(unit, source, result.text) })))
        return;
    m_request.memory->store(
        m_descriptor->id, m_knownFromCode, m_knownToCode, sent, tidyAnswer(result.text, sent));
}

void TranslationRun::writeReadyUnits()
{
    // Top down, as far as the answers go: a unit whose text is still with
    // the engine holds back the units below it.
    while (m_running && m_written < m_batchUnits.size()) {
        QList<KnownAnswer> known;
        for (const QString &source : std::as_const(m_batchUnits[m_written].sources)) {
            const auto it = m_known.constFind(source);
            if (it == m_known.cend())
                return;
            known.append(*it);
        }
        const qsizetype index = m_written++;
        // A unit that lost a row is dropped whole: its text belongs to lines
        // that no longer stand together, and must never shift onto others.
        if (m_batchUnits[index].dropped || m_listReset || !m_model)
            continue;
        const int row = m_batchUnits[index].rows.constFirst();
        copyPassThroughBefore(row);
        if (!m_running)
            return;
        if (m_listReset || !m_model || m_batchUnits[index].dropped)
            continue;
        const Unit written = m_batchUnits[index];
        QStringList answers;
        for (qsizetype i = 0; i < known.size(); ++i) {
            const KnownAnswer &answer = known[i];
            answers.append(answerFor(written, i, answer.text));
            if (written.rows.size() == 1 && hasText(written.sources[i]) && !hasText(answers.constLast())) {
                // An empty answer for a text is no answer.
                const LineResult result { LineResult::Status::Translated, answer.text, answer.sentText,
                    TextLookup::text(QStringLiteral("The translation is empty.")) };
                failLine(result, answer.sentText.isEmpty() ? written.sources[i] : answer.sentText, row);
                return;
            }
        }
        const int last = *std::max_element(written.rows.cbegin(), written.rows.cend());
        const QStringList pieces = piecesFor(written, answers);
        if (spreads(written, pieces)) {
            writeUnit(written, pieces, answers);
            if (std::all_of(known.cbegin(), known.cend(), [](const KnownAnswer &a) { return a.fromMemory; }))
                m_memoryLines += int(written.rows.size());
            emit linesWritten(row, last);
        } else {
            // Fewer words than lines: an empty line would end the cue early
            // in a player. Its lines go again, each alone.
            for (const int r : written.rows)
                m_resendUnits.append(lineUnit(r));
        }
        m_index = std::max(m_index, last + 1);
    }
}

LineResult TranslationRun::checkedAnswer(const LineResult &result, qsizetype index, qsizetype source) const
{
    if (result.status != LineResult::Status::Translated)
        return result;
    LineResult checked = result;
    checked.text = oneLineAnswer(result.text);
    if (isErrorText(checked.text) || index < 0)
        return checked;
    const Unit &unit = m_batchUnits[index];
    // An empty answer for a cue sends its lines again, each alone; for a
    // line alone it fails once written (writeReadyUnits).
    if (const std::optional<QString> fault = structureFault(checked.text, unit.sources[source])) {
        checked.status = LineResult::Status::Failed;
        checked.text = result.text;
        checked.reason = *fault;
    }
    return checked;
}

void TranslationRun::onLineFinished(const LineResult &engineResult)
{
    if (!m_running || !m_waiting)
        return;
    // A server may write the key back into a translation as into a
    // message: the list, the saved file and the memory get it masked too.
    LineResult masked = engineResult;
    for (const KeyMask &mask : std::as_const(m_secretMasks))
        masked.text = mask.masked(std::move(masked.text));
    m_sentCharacters = m_engine->sentCharacters();
    const qsizetype answer = m_answered++;
    const bool batchDone = m_answered >= m_sentUnits.size();
    const qsizetype index = (answer < m_sentUnits.size() && !m_listReset) ? m_sentUnits[answer].first : -1;
    // Whatever the engine let through, nothing shifts or breaks the saved file.
    const LineResult result = checkedAnswer(masked, index, index >= 0 ? m_sentUnits[answer].second : 0);

    if (result.status == LineResult::Status::Translated && index >= 0)
        remember(m_batchUnits[index], m_sentUnits[answer].second, result);
    // The units above the one answered, and the copies it answers.
    writeReadyUnits();
    if (!m_running)
        return;
    // Where the line is now: rows above it may have been deleted meanwhile,
    // and the line itself (-1).
    const int row
        = (index >= 0 && index < m_batchUnits.size() && !m_batchUnits[index].dropped && !m_listReset)
        ? m_batchUnits[index].rows.constFirst()
        : -1;

    // A request that failed was sent all the same.
    if (m_style.showsSentCharacters
        && (result.status == LineResult::Status::Translated || result.status == LineResult::Status::Failed))
        emit sentCharactersTextChanged(sentCharactersText(m_sentCharacters));
    switch (result.status) {
    case LineResult::Status::Translated:
        if (batchDone && m_running) {
            m_waiting = false;
            m_batchUnits.clear();
            m_sentUnits.clear();
            scheduleNext();
        }
        return;
    case LineResult::Status::Failed:
        failLine(result, result.sentText, row);
        return;
    case LineResult::Status::Error:
        finish({ RunOutcome::Kind::Error, result.text, row });
        return;
    case LineResult::Status::Cancelled:
        finish({ RunOutcome::Kind::Stopped, QString(), -1 });
        return;
    }
}

void TranslationRun::onEngineStatusText(const QString &text)
{
    if (m_running)
        emit progressTextChanged(text.isEmpty() ? m_progressText : text);
}

void TranslationRun::onRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int removed = last - first + 1;
    const auto moved = [&](int row) { return row > last ? row - removed : (row >= first ? -1 : row); };
    m_index = m_index > last ? m_index - removed : std::min(m_index, first);
    m_aloneBefore = m_aloneBefore > last ? m_aloneBefore - removed : std::min(m_aloneBefore, first);
    for (QList<Unit> *units : { &m_batchUnits, &m_resendUnits }) {
        for (Unit &unit : *units) {
            for (int &row : unit.rows) {
                if (row >= 0)
                    row = moved(row);
                if (row < 0)
                    unit.dropped = true;
            }
        }
    }
    // A line waiting to go again that is gone has nothing left to send.
    m_resendUnits.removeIf([](const Unit &unit) { return unit.dropped; });
}

void TranslationRun::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int added = last - first + 1;
    if (m_index > first)
        m_index += added;
    if (m_aloneBefore > first)
        m_aloneBefore += added;
    for (QList<Unit> *units : { &m_batchUnits, &m_resendUnits }) {
        for (Unit &unit : *units) {
            for (int &row : unit.rows) {
                if (row >= first)
                    row += added;
            }
        }
    }
}

void TranslationRun::onListReset()
{
    m_listReset = true;
    if (!m_running)
        return;
    if (m_waiting) {
        // Nothing of the batch can be written any more: no reason to wait.
        m_engine->stop();
        return;
    }
    scheduleNext();
}

void TranslationRun::finish(RunOutcome outcome)
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_batchUnits.clear();
    m_sentUnits.clear();
    m_resendUnits.clear();

    if (m_engine) {
        outcome.tokens = m_engine->tokenUsage();
        m_engine->disconnect(this);
        m_engine->release();
        // This may run inside the engine's own signal: it goes once the
        // event loop is back.
        TranslationEngine *engine = m_engine.release();
        engine->setParent(this);
        engine->deleteLater();
    }
    outcome.errorLineCount = m_errorLines;
    outcome.firstErrorText = m_firstErrorText;
    outcome.firstErrorRow = m_firstErrorRow;
    outcome.memoryLineCount = m_memoryLines;

    m_running = false;
    m_waiting = false;
    m_request = {};
    emit progressTextChanged(QString());
    emit finished(outcome);
}
