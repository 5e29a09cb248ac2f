// The edit dialog for one line pair.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class LineListModel;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;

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

    // OK: hands the texts to the list's owner for the pair that is current
    // now; with none, the dialog stays open.
    void acceptEdit();
    // While a translation runs the list is its own: OK waits for its end.
    void setListBusy(bool busy);

signals:
    void editAccepted(LineListModel *list, int row, const QString &from, const QString &to);

private:
    QPointer<LineListModel> m_list;
    QPointer<QItemSelectionModel> m_selection;
    QLabel *m_fromLabel;
    QLabel *m_toLabel;
    QLineEdit *m_fromEdit;
    QLineEdit *m_toEdit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// The first selected row in list order, or -1.
int currentRow(const QItemSelectionModel *selection);

// A label text with an Alt key on its first letter that is not taken
// (compared without case); "&" in the text itself is kept as a character.
QString withMnemonic(const QString &text, const QList<QChar> &taken);
// The Alt key of a label text, lower case; null when it has none.
QChar mnemonicOf(const QString &text);
