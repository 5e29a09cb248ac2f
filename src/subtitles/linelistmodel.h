// The line pairs of one engine tab: From (the loaded line) and To (its translation).
#pragma once

#include "subtitles/cuefitting.h"
#include "subtitles/linepair.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class LineListModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineListModel)

public:
    enum Column { FromColumn = 0, ToColumn = 1, ColumnCount = 2 };
    // Of the To of a cue's first text row: how fast its translation reads
    // ("24 cps"), and whether faster than the profile allows. The tooltip
    // and the accessible description say it in words.
    enum Role { CueReadingRole = Qt::UserRole + 1, CueTooFastRole };

    explicit LineListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_pairs.size()); }
    const LinePair &pair(int row) const { return m_pairs[row]; }
    QString from(int row) const { return m_pairs[row].from; }
    QString to(int row) const { return m_pairs[row].to; }

    // Replaces every pair by one pair per line of a file, each with an empty
    // To, in one reset. The lines of a SubStation script (isSubStationScript)
    // become its rows (scriptRows): a Dialogue line shows its Text alone.
    // Of a WebVTT file (isWebVttFile) only cue text is sent (webVttRows).
    void setLines(const QStringList &fileLines);
    void clear();
    void appendPair(const QString &from, const QString &to = {});
    void setTo(int row, const QString &to);
    // Sets the To of rows firstRow, firstRow + 1, ... to texts, in one change
    // signal for the whole range; texts past the last row are ignored.
    void setToRange(int firstRow, const QStringList &texts);
    // An edit of a row's texts: how the row stands in its file stays.
    void setPair(int row, const QString &from, const QString &to);
    // Removes the given rows (any order, duplicates allowed), keeping the order of the rest.
    void removeRowsAt(QList<int> rows);

    // Every pair at once, for undo: the list is shared, not copied, until one side changes.
    const QList<LinePair> &pairs() const { return m_pairs; }
    void setPairs(const QList<LinePair> &pairs);

    // The lines Save writes, one per pair in list order: each To, a Dialogue
    // Text after the other fields of its line (savedLine).
    QStringList toTexts() const;
    // The lines a run saves part way: as toTexts, but a row the run copies
    // unchanged (passesThrough) and has not reached yet is written as loaded,
    // so that the file holds every cue number, timing and header and only
    // the texts not yet translated are empty: a player shows what is done,
    // and a run can go on from it.
    QStringList partialTexts() const;

    // Whether any row is the Text of a script's Dialogue line, whose blocks
    // inside go as markup whatever the tag-keeping option says.
    bool holdsScriptText() const;

    // The readings of the list's cues (savedCueLines), each shown at its
    // first row, against a limit of charactersPerSecond; replaced whole,
    // and dropped when rows come or go until they are given again.
    void setCueReadings(const QList<CueReading> &cues, int charactersPerSecond);

    // Column captions: "From" and "To" until the pickers' entries replace them.
    QString caption(Column column) const { return m_captions[column]; }
    void setCaptions(const QString &from, const QString &to);

private:
    void dropCueReadings();

    QList<LinePair> m_pairs;
    QHash<int, CueReading> m_readings; // by first row
    int m_charactersPerSecond = 0;
    QString m_captions[ColumnCount];
};
