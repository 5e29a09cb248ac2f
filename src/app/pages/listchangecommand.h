// One step of a list's undo history.
#pragma once

#include "subtitles/linelistmodel.h"

#include <QList>
#include <QPointer>
#include <QUndoCommand>

#include <functional>

// The whole list before and after a command. The lists share their
// strings, so a step costs little memory.
class ListChangeCommand : public QUndoCommand
{
public:
    // What the step did. Logic asks this, never the step's caption, which
    // is in the interface language.
    enum class Kind { Edit, Delete, DeleteAll, New, Translation };

    // Called with the list before and after each time the step is undone
    // or done again.
    using Applied = std::function<void(const QList<LinePair> &was, const QList<LinePair> &now)>;

    ListChangeCommand(LineListModel *model, Kind kind, QList<LinePair> before, QList<LinePair> after,
        Applied applied = {});

    Kind kind() const { return m_kind; }
    // The step's name in the Edit menu, in the interface language.
    static QString caption(Kind kind);

    void undo() override;
    void redo() override;

private:
    QPointer<LineListModel> m_model;
    Kind m_kind;
    QList<LinePair> m_before;
    QList<LinePair> m_after;
    Applied m_applied;
    bool m_firstRedo = true;
};
