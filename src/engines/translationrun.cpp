// The walk over one line list that the window and the command line share.
#include "engines/translationrun.h"

#include "engines/enginefactory.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"

#include <QLocale>

#include <algorithm>
#include <exception>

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
        if (m_running) {
            try {
                m_engine->release();
            } catch (const std::exception &) { }
        }
    }
}

std::optional<SettingsProblem> TranslationRun::checkSettings(
    Engine kind, const TranslationEngine &engine, const EngineSettings &settings)
{
    if (auto problem = missingSettingProblem(kind, settings))
        return problem;
    return engine.checkSettings(settings);
}

TranslationRun::StartResult TranslationRun::start(
    Engine kind, const RunRequest &request, std::unique_ptr<TranslationEngine> engine)
{
    if (m_running)
        return { StartStatus::AlreadyRunning, std::nullopt };
    if (!engine)
        engine = createEngine(kind);
    if (!engine || !request.model)
        return { StartStatus::EngineUnavailable, std::nullopt };
    if (auto problem = checkSettings(kind, *engine, request.settings))
        return { StartStatus::SettingsProblem, std::move(problem) };

    m_kind = kind;
    m_engine = std::move(engine);
    m_style = m_engine->runStyle();
    m_request = request;
    m_model = request.model;
    m_inFlight = QPersistentModelIndex();
    m_index = 0;
    m_waiting = false;
    m_stopFlag = false;
    m_listReset = false;
    m_running = true;

    connect(m_engine.get(), &TranslationEngine::lineFinished, this, &TranslationRun::onLineFinished);
    // A reload or a clear replaces the list the user asked to translate:
    // whatever is in flight belongs to lines that no longer exist.
    m_modelConnections = {
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &TranslationRun::onListReset),
        connect(m_model, &QObject::destroyed, this, &TranslationRun::onListReset),
    };

    emit started();
    if (!m_style.showsSentCharacters)
        emit sentCharactersTextChanged(QString());

    try {
        m_engine->setUp(m_request.settings);
    } catch (const std::exception &e) {
        finish({ RunOutcome::Kind::Error, QString::fromLocal8Bit(e.what()), -1 });
        return { StartStatus::Started, std::nullopt };
    }
    m_sentCharacters = 0;
    scheduleNext();
    return { StartStatus::Started, std::nullopt };
}

void TranslationRun::stop()
{
    m_stopFlag = true;
}

bool TranslationRun::prepareSelectedRun(LineListModel &model, const QList<int> &selectedRows)
{
    if (selectedRows.isEmpty())
        return false;
    const int first = *std::min_element(selectedRows.cbegin(), selectedRows.cend());
    if (first >= 0 && first < model.count())
        model.setTo(first, QString());
    return true;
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
    return QStringLiteral("Sent Characters: ") + withGroups.toString(count);
}

QString TranslationRun::failureBoxText(const QString &sentText, const QString &fromCode,
    const QString &toCode, const QString &responseHeading, const QString &response)
{
    QString text
        = sentText + u'\r' + fromCode + u'-' + toCode + QStringLiteral("\r\r") + responseHeading + u'\r';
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

void TranslationRun::scheduleNext()
{
    // Each line starts from the event loop, so the window repaints and a
    // STOP press is seen before the next line.
    if (m_stepQueued)
        return;
    m_stepQueued = true;
    QMetaObject::invokeMethod(this, &TranslationRun::step, Qt::QueuedConnection);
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

    for (;;) {
        // The list may have changed since the last line: count afresh.
        const int count = m_model->count();
        if (m_index >= count) {
            finish({ RunOutcome::Kind::Completed, QString(), -1 });
            return;
        }
        const int row = m_index;
        if (m_request.selectedOnly && !(m_request.isSelected && m_request.isSelected(row))) {
            ++m_index;
            continue;
        }
        const QString from = m_model->from(row);
        if (m_style.skipBlankLines && from.trimmed().isEmpty()) {
            ++m_index;
            continue;
        }
        if (m_stopFlag) {
            finish({ RunOutcome::Kind::Stopped, QString(), -1 });
            return;
        }
        if (row == 0 && m_style.initializingFirstLine)
            emit progressTextChanged(QStringLiteral("Initializing, please wait..."));
        else
            emit progressTextChanged(QStringLiteral("Translating \"") + from + QStringLiteral("\"..."));
        emit lineStarted(row, count);
        if (!m_running || m_listReset || !m_model)
            return step(); // a receiver reloaded the list or ended things

        if (isPassThroughLine(from)) {
            m_model->setTo(row, from);
            emit lineWritten(row);
            m_index = row + 1;
            scheduleNext();
            return;
        }

        m_inFlight = QPersistentModelIndex(m_model->index(row, LineListModel::FromColumn));
        m_waiting = true;
        try {
            const auto [fromCode, toCode] = codesNow();
            m_engine->updateCodes(fromCode, toCode);
            m_engine->translate(from);
        } catch (const std::exception &e) {
            m_waiting = false;
            finish({ RunOutcome::Kind::Error, QString::fromLocal8Bit(e.what()), row });
        }
        return;
    }
}

void TranslationRun::onLineFinished(const LineResult &result)
{
    if (!m_running || !m_waiting)
        return;
    m_waiting = false;
    m_sentCharacters = m_engine->sentCharacters();

    // Where the line is now: rows above it may have been deleted meanwhile.
    const int row = (m_inFlight.isValid() && !m_listReset) ? m_inFlight.row() : -1;
    m_inFlight = QPersistentModelIndex();

    switch (result.status) {
    case LineResult::Status::Translated:
        if (row >= 0) {
            m_model->setTo(row, result.text);
            emit lineWritten(row);
            m_index = row + 1;
        }
        // else: the line is gone, and the one after it now sits at m_index.
        if (m_style.showsSentCharacters)
            emit sentCharactersTextChanged(sentCharactersText(m_sentCharacters));
        scheduleNext();
        return;
    case LineResult::Status::Failed: {
        const auto [fromCode, toCode] = codesNow();
        const QString box
            = failureBoxText(result.sentText, fromCode, toCode, m_style.responseHeading, result.text);
        emit lineFailed(box);
        finish({ RunOutcome::Kind::Failed, box, row });
        return;
    }
    case LineResult::Status::Error:
        finish({ RunOutcome::Kind::Error, result.text, row });
        return;
    }
}

void TranslationRun::onListReset()
{
    m_listReset = true;
    if (m_running && !m_waiting)
        scheduleNext();
}

void TranslationRun::finish(RunOutcome outcome)
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_inFlight = QPersistentModelIndex();

    QString releaseError;
    if (m_engine) {
        m_engine->disconnect(this);
        try {
            m_engine->release();
        } catch (const std::exception &e) {
            releaseError = QString::fromLocal8Bit(e.what());
        }
        // This may run inside the engine's own signal: it goes once the
        // event loop is back.
        TranslationEngine *engine = m_engine.release();
        engine->setParent(this);
        engine->deleteLater();
    }
    if (outcome.kind != RunOutcome::Kind::Error && !releaseError.isEmpty())
        outcome = { RunOutcome::Kind::Error, releaseError, -1 };

    m_running = false;
    m_waiting = false;
    m_request = {};
    emit progressTextChanged(QString());
    emit finished(outcome);
}
