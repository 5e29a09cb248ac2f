// One step of a list's undo history.
#include "app/pages/listchangecommand.h"

#include "i18n/textlookup.h"

// The caption is computed once, from caption(kind), when the step is built, so the Edit menu keeps
// the interface language that was current at that moment.
ListChangeCommand::ListChangeCommand(
    LineListModel *model, Kind kind, QList<LinePair> before, QList<LinePair> after, Applied applied)
    : QUndoCommand(caption(kind))
    , m_model(model)
    , m_kind(kind)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_applied(std::move(applied))
{ }

QString ListChangeCommand::caption(Kind kind)
{
    // Every Kind has a case, so the empty string after the switch is reached only by a value
    // outside the enum.
    switch (kind) {
    case Kind::Edit:
        return TextLookup::text(QStringLiteral("Edit"));
    case Kind::Delete:
        return TextLookup::text(QStringLiteral("Delete"));
    case Kind::DeleteAll:
        return TextLookup::text(QStringLiteral("Delete All"));
    case Kind::New:
        return TextLookup::text(QStringLiteral("New"));
    case Kind::Translation:
        return TextLookup::text(QStringLiteral("Translation"));
    }
    return {};
}

void ListChangeCommand::undo()
{
    // m_model is a QPointer, so once the model is destroyed, undo and redo change nothing and skip
    // the callback too.
    if (!m_model)
        return;
    m_model->setPairs(m_before);
    // The callback gets the lists in the order the list moved: on undo, after first and then
    // before.
    if (m_applied)
        m_applied(m_after, m_before);
}

void ListChangeCommand::redo()
{
    // The change was made before the step was recorded.
    if (m_firstRedo) {
        // QUndoStack::push calls redo at once, but the list already holds m_after, so that first
        // call neither sets the list nor calls the callback.
        m_firstRedo = false;
        return;
    }
    if (!m_model)
        return;
    m_model->setPairs(m_after);
    if (m_applied)
        m_applied(m_before, m_after);
}
