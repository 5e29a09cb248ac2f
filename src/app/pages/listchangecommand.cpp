// One step of a list's undo history.
#include "app/pages/listchangecommand.h"

ListChangeCommand::ListChangeCommand(LineListModel *model, const QString &text, QList<LinePair> before,
    QList<LinePair> after, Applied applied)
    : QUndoCommand(text)
    , m_model(model)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_applied(std::move(applied))
{ }

void ListChangeCommand::undo()
{
    if (!m_model)
        return;
    m_model->setPairs(m_before);
    if (m_applied)
        m_applied(m_after, m_before);
}

void ListChangeCommand::redo()
{
    // The change was made before the step was recorded.
    if (m_firstRedo) {
        m_firstRedo = false;
        return;
    }
    if (!m_model)
        return;
    m_model->setPairs(m_after);
    if (m_applied)
        m_applied(m_before, m_after);
}
