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
    // Called with the list before and after each time the step is undone
    // or done again.
    using Applied = std::function<void(const QList<LinePair> &was, const QList<LinePair> &now)>;

    ListChangeCommand(LineListModel *model, const QString &text, QList<LinePair> before,
        QList<LinePair> after, Applied applied = {});

    void undo() override;
    void redo() override;

private:
    QPointer<LineListModel> m_model;
    QList<LinePair> m_before;
    QList<LinePair> m_after;
    Applied m_applied;
    bool m_firstRedo = true;
};
