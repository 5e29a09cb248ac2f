// One step of a list's undo history.
#pragma once

#include "subtitles/linelistmodel.h"

#include <QList>
#include <QPointer>
#include <QUndoCommand>

// The whole list before and after a command. The lists share their
// strings, so a step costs little memory.
class ListChangeCommand : public QUndoCommand
{
public:
    ListChangeCommand(
        LineListModel *model, const QString &text, QList<LinePair> before, QList<LinePair> after);

    void undo() override;
    void redo() override;

private:
    QPointer<LineListModel> m_model;
    QList<LinePair> m_before;
    QList<LinePair> m_after;
    bool m_firstRedo = true;
};
