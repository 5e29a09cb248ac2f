// One tab's document: its line list, undo history, paths and modified state.
#include "app/pages/linedocument.h"

#include "app/pages/listchangecommand.h"

#include <QFileInfo>
#include <QUndoStack>

namespace {

bool samePairs(const QList<LinePair> &a, const QList<LinePair> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].from != b[i].from || a[i].to != b[i].to)
            return false;
    }
    return true;
}

} // namespace

LineDocument::LineDocument(QObject *parent)
    : QObject(parent)
    , m_model(new LineListModel(this))
    , m_undo(new QUndoStack(this))
{
    m_undo->setUndoLimit(100);
    connect(m_undo, &QUndoStack::indexChanged, this, &LineDocument::historyChanged);
    connect(m_undo, &QUndoStack::cleanChanged, this, &LineDocument::historyChanged);
}

LineDocument::~LineDocument()
{
    // A stack being destroyed tells of its clean state; nobody listens by then.
    m_undo->disconnect(this);
}

void LineDocument::load(const QStringList &lines, const QString &filePath)
{
    m_model->setLines(lines);
    m_undo->clear();
    m_filePath = QFileInfo(filePath).absoluteFilePath();
    m_savePath.clear();
    ++m_generation;
    emit loaded();
}

void LineDocument::startOver()
{
    const QList<LinePair> before = m_model->pairs();
    m_model->clear();
    if (!before.isEmpty())
        recordChange(ListChangeCommand::Kind::New, before);
    m_filePath.clear();
    m_savePath.clear();
    ++m_generation;
}

void LineDocument::markSaved()
{
    m_undo->setClean();
}

void LineDocument::recordChange(ListChangeCommand::Kind kind, const QList<LinePair> &before)
{
    // Changes made while a run works on the list belong to the run's step.
    if (m_inRun)
        return;
    if (kind != ListChangeCommand::Kind::Edit || !m_personTranslations) {
        m_undo->push(new ListChangeCommand(m_model, kind, before, m_model->pairs()));
        return;
    }
    // An edit of a line that had a translation is a person's translation;
    // so is going back to the To it replaced, or forward again.
    const auto tell = [sink = m_personTranslations](const QList<LinePair> &was, const QList<LinePair> &now) {
        if (was.size() != now.size())
            return;
        for (qsizetype row = 0; row < now.size(); ++row) {
            const LinePair &pair = now[row];
            if (was[row].to.isEmpty() || pair.to.isEmpty() || pair.to == was[row].to || pair.from.isEmpty())
                continue;
            sink(pair.from, pair.to);
        }
    };
    const QList<LinePair> after = m_model->pairs();
    tell(before, after);
    m_undo->push(new ListChangeCommand(m_model, kind, before, after, tell));
}

bool LineDocument::isModified() const
{
    return !m_undo->isClean() && m_model->count() > 0;
}

void LineDocument::beginRun()
{
    m_inRun = true;
    m_beforeRun = m_model->pairs();
    m_generationAtRun = m_generation;
}

void LineDocument::endRun()
{
    m_inRun = false;
    if (m_generation == m_generationAtRun && !samePairs(m_beforeRun, m_model->pairs()))
        m_undo->push(new ListChangeCommand(
            m_model, ListChangeCommand::Kind::Translation, m_beforeRun, m_model->pairs()));
    m_beforeRun.clear();
    emit runEnded();
}
