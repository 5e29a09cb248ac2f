// The edit dialog for one line pair.
#include "app/editlinedialog.h"

#include "i18n/textlookup.h"
#include "subtitles/linelistmodel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Returns the character after the first '&', lowered: "&OK" gives 'o'; "Cancel", or a text ending
// in '&', gives a null QChar; "&&" is not skipped, so "A&&B" gives '&'.
QChar mnemonicOf(const QString &text)
{
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    return amp >= 0 && amp + 1 < text.size() ? text.at(amp + 1).toLower() : QChar();
}

QString withMnemonic(const QString &text, const QList<QChar> &taken)
{
    QString escaped = text;
    // Every existing '&' is doubled so it shows as a character, not as a key marker.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        // A letter just after an '&' is part of an escaped "&&" and is passed over; e.g. with 'c'
        // and 'o' taken, "Cosmic" becomes "Co&smic".
        if (c.isLetter() && !taken.contains(c.toLower()) && (i == 0 || escaped.at(i - 1) != QLatin1Char('&')))
            return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
    }
    // When every letter is taken, the text comes back escaped with no Alt key.
    return escaped;
}

// Takes the smallest row number among the selected rows, so the result does not depend on the
// order of selection; null or empty selections give -1.
int currentRow(const QItemSelectionModel *selection)
{
    if (!selection)
        return -1;
    int first = -1;
    // selectedRows counts a row only when all of its columns are selected.
    const QModelIndexList rows = selection->selectedRows();
    for (const QModelIndex &index : rows) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

EditLineDialog::EditLineDialog(LineListModel *list, QItemSelectionModel *selection, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("EditLineDialog"));
    // With delete-on-close the dialog frees itself once closed; the caller keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TextLookup::text(QStringLiteral("Edit")));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    m_fromLabel = new QLabel(TextLookup::text(QStringLiteral("From:")), this);
    m_fromLabel->setObjectName(QStringLiteral("fromLabel"));
    m_fromEdit = new QLineEdit(this);
    m_fromEdit->setObjectName(QStringLiteral("fromEdit"));
    m_fromLabel->setBuddy(m_fromEdit);
    m_toLabel = new QLabel(TextLookup::text(QStringLiteral("To:")), this);
    m_toLabel->setObjectName(QStringLiteral("toLabel"));
    m_toEdit = new QLineEdit(this);
    m_toEdit->setObjectName(QStringLiteral("toEdit"));
    m_toLabel->setBuddy(m_toEdit);

    m_ok = new QPushButton(TextLookup::text(QStringLiteral("&OK")), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel = new QPushButton(TextLookup::text(QStringLiteral("Cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Enter in either line presses OK, as in any small dialog; Escape cancels.
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &EditLineDialog::acceptEdit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_fromLabel);
    layout->addWidget(m_fromEdit);
    layout->addWidget(m_toLabel);
    layout->addWidget(m_toEdit);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // Fixed at 496 by 160 pixels.
    setFixedSize(496, 160);
}

void EditLineDialog::showPair(int row)
{
    // A row outside the list leaves the dialog's earlier texts in place.
    if (!m_list || row < 0 || row >= m_list->count())
        return;
    // The captions are language names; each gets an Alt key of its own.
    const QString from = m_list->caption(LineListModel::FromColumn);
    const QString to = m_list->caption(LineListModel::ToColumn);
    // Not the keys of the buttons, whatever the language gives them.
    const QList<QChar> buttonKeys { mnemonicOf(m_ok->text()), mnemonicOf(m_cancel->text()) };
    m_fromLabel->setText(withMnemonic(from, buttonKeys));
    // The To label avoids the button keys and the key just given to the From label, so the two
    // labels never share one.
    m_toLabel->setText(withMnemonic(to, buttonKeys + QList<QChar> { mnemonicOf(m_fromLabel->text()) }));
    // Screen readers get the plain captions, without the '&' markers.
    m_fromEdit->setAccessibleName(from);
    m_toEdit->setAccessibleName(to);
    m_fromEdit->setText(m_list->from(row));
    m_toEdit->setText(m_list->to(row));
    // Focus starts on the To text.
    m_toEdit->setFocus();
}

void EditLineDialog::acceptEdit()
{
    // The selection may have changed while the dialog was open: write into
    // the pair that is current now; with none, stay open.
    const int row = currentRow(m_selection);
    // A disabled OK, while the list is busy, leaves the dialog open with its texts, just as no
    // selection does.
    if (!m_list || row < 0 || !m_ok->isEnabled())
        return;
    // The owner of the list does the writing; the dialog only hands over the list, the row and
    // both texts.
    emit editAccepted(m_list, row, m_fromEdit->text(), m_toEdit->text());
    // Ends the dialog; with delete-on-close set, it is then deleted.
    accept();
}

void EditLineDialog::setListBusy(bool busy)
{
    // Only OK is switched off; Cancel and the edits stay usable during a translation.
    m_ok->setEnabled(!busy);
}
