// The edit dialog for one line pair.
#pragma once

#include <QDialog>
#include <QPointer>

class LineListModel;
class QItemSelectionModel;
class QLabel;
class QLineEdit;

// Not modal. Each dialog keeps the list it was opened on: OK writes into
// that list's current pair (its first selected row at the moment OK is
// pressed), whichever tab is shown and however many dialogs are open.
class EditLineDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditLineDialog)

public:
    EditLineDialog(LineListModel *list, QItemSelectionModel *selection, QWidget *parent = nullptr);

    // Fills labels and edits from the list's captions and the given pair.
    void showPair(int row);

    void acceptEdit();

private:
    QPointer<LineListModel> m_list;
    QPointer<QItemSelectionModel> m_selection;
    QLabel *m_fromLabel;
    QLabel *m_toLabel;
    QLineEdit *m_fromEdit;
    QLineEdit *m_toEdit;
};

// The first selected row in list order, or -1.
int currentRow(const QItemSelectionModel *selection);
