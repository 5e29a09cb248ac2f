// The line pairs of one engine tab: From (the loaded line) and To (its translation).
#include "subtitles/linelistmodel.h"

#include "i18n/textlookup.h"
#include "subtitles/rowtexts.h"
#include "subtitles/substation.h"
#include "subtitles/webvtt.h"

#include <QLocale>

#include <algorithm>

LineListModel::LineListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_captions { QStringLiteral("From"), QStringLiteral("To") }
{ }

int LineListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : int(m_pairs.size());
}

int LineListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineListModel::data(const QModelIndex &index, int role) const
{
    // Row numbers past the list, such as those of a view that has not yet caught up with a change,
    // answer nothing.
    if (!index.isValid() || index.row() >= m_pairs.size())
        return {};
    const LinePair &p = m_pairs[index.row()];
    // A reading is shown only in the To cell of its cue's first row, the key of m_readings.
    if (index.column() == ToColumn) {
        const auto reading = m_readings.constFind(index.row());
        if (reading != m_readings.cend()) {
            // The speed is rounded and written in the user's locale: 23.6 characters a second
            // shows as "24".
            const QString speed = QLocale().toString(qRound(reading->charactersPerSecond()));
            const QString said = reading->tooFast
                ? TextLookup::text(QStringLiteral("Reads too fast: %1 characters a second, at most %2"))
                      .arg(speed, QLocale().toString(m_charactersPerSecond))
                : TextLookup::text(QStringLiteral("Reads at %1 characters a second")).arg(speed);
            // Only the reading's roles are answered here; Display and Edit fall through to the
            // cell's text below.
            switch (role) {
            case CueReadingRole:
                return TextLookup::text(QStringLiteral("%1 cps")).arg(speed);
            case CueTooFastRole:
                return reading->tooFast;
            case Qt::AccessibleDescriptionRole:
                return said;
            case Qt::ToolTipRole:
                // An empty To leaves the tooltip with the reading alone, with no blank line above
                // it.
                return p.to.isEmpty() ? said : p.to + u'\n' + said;
            default:
                break;
            }
        }
    }
    // Any other role, and any reading role of a row without a reading, gives an empty variant.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    return index.column() == FromColumn ? p.from : p.to;
}

void LineListModel::setCueReadings(const QList<CueReading> &cues, int charactersPerSecond)
{
    // The new readings are built aside and then swapped in whole, so no reading from an earlier
    // call survives.
    QHash<int, CueReading> readings;
    for (const CueReading &cue : cues) {
        // A cue not translated yet, or without a timing, has nothing to say.
        if (cue.firstRow >= 0 && cue.firstRow < m_pairs.size() && cue.characters > 0
            && cue.charactersPerSecond() > 0)
            readings.insert(cue.firstRow, cue);
    }
    // Nothing before and nothing now: no views need to paint again, so no signal is sent.
    if (readings.isEmpty() && m_readings.isEmpty())
        return;
    m_readings = std::move(readings);
    m_charactersPerSecond = charactersPerSecond;
    // The whole To column is signalled, because any row may have gained or lost a reading; an
    // empty list is skipped, since index(-1, ToColumn) would be invalid.
    if (!m_pairs.isEmpty())
        emit dataChanged(index(0, ToColumn), index(int(m_pairs.size()) - 1, ToColumn),
            { CueReadingRole, CueTooFastRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole });
}

void LineListModel::dropCueReadings()
{
    // No signal is sent here: each caller clears inside a reset or a row removal, whose own
    // signals make views read the model again.
    m_readings.clear();
}

QVariant LineListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return m_captions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void LineListModel::setLines(const QStringList &fileLines)
{
    beginResetModel();
    dropCueReadings();
    // The plain-text branch appends, so the list must be empty before it.
    m_pairs.clear();
    // A WebVTT file says so on its first line, whatever its cues hold.
    if (isWebVttFile(fileLines)) {
        m_pairs = webVttRows(fileLines);
    } else if (isSubStationScript(fileLines)) {
        m_pairs = scriptRows(fileLines);
    } else {
        m_pairs.reserve(fileLines.size());
        for (const QString &line : fileLines)
            m_pairs.append(LinePair { line, QString() });
    }
    endResetModel();
}

void LineListModel::setPairs(const QList<LinePair> &pairs)
{
    beginResetModel();
    dropCueReadings();
    m_pairs = pairs;
    endResetModel();
}

void LineListModel::clear()
{
    beginResetModel();
    dropCueReadings();
    m_pairs.clear();
    endResetModel();
}

void LineListModel::appendPair(const QString &from, const QString &to)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_pairs.append(LinePair { from, to });
    endInsertRows();
}

void LineListModel::setTo(int row, const QString &to)
{
    // A row outside the list is ignored, with no signal.
    if (row < 0 || row >= count())
        return;
    m_pairs[row].to = to;
    const QModelIndex at = index(row, ToColumn);
    emit dataChanged(at, at, { Qt::DisplayRole, Qt::EditRole });
}

void LineListModel::setToRange(int firstRow, const QStringList &texts)
{
    if (firstRow < 0 || firstRow >= count() || texts.isEmpty())
        return;
    // The range is clipped to the list: with 10 rows, firstRow 8 and 5 texts, lastRow is min(13,
    // 10) - 1 = 9, so rows 8 and 9 take texts 0 and 1.
    const int lastRow = int(std::min<qsizetype>(firstRow + texts.size(), m_pairs.size())) - 1;
    for (int row = firstRow; row <= lastRow; ++row)
        m_pairs[row].to = texts[row - firstRow];
    emit dataChanged(index(firstRow, ToColumn), index(lastRow, ToColumn), { Qt::DisplayRole, Qt::EditRole });
}

void LineListModel::setPair(int row, const QString &from, const QString &to)
{
    if (row < 0 || row >= count())
        return;
    m_pairs[row].from = from;
    m_pairs[row].to = to;
    // The signal covers both columns; fieldsBefore, format and style stay as they were.
    emit dataChanged(index(row, FromColumn), index(row, ToColumn), { Qt::DisplayRole, Qt::EditRole });
}

void LineListModel::removeRowsAt(QList<int> rows)
{
    // Sorting, dropping duplicates and dropping rows outside the list turn {7, 2, 3, 3, 12} with
    // 10 rows into [2, 3, 7].
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int rowsNow = count();
    rows.removeIf([rowsNow](int row) { return row < 0 || row >= rowsNow; });
    // From the bottom up, one call per run of adjacent rows.
    qsizetype i = rows.size() - 1;
    // Going from the bottom up keeps the numbers of the rows still to remove valid: [2, 3, 7]
    // removes row 7, then rows 2 to 3.
    while (i >= 0) {
        const int last = rows[i];
        int first = last;
        while (i > 0 && rows[i - 1] == first - 1) {
            --i;
            --first;
        }
        --i;
        beginRemoveRows({}, first, last);
        // Readings are keyed by row, and the rows below the removed ones shift, so the readings
        // go.
        dropCueReadings();
        m_pairs.remove(first, last - first + 1);
        endRemoveRows();
    }
}

QStringList LineListModel::toTexts() const
{
    QStringList texts;
    texts.reserve(m_pairs.size());
    for (const LinePair &p : m_pairs)
        texts.append(savedLine(p));
    return texts;
}

QStringList LineListModel::partialTexts() const
{
    QStringList texts;
    texts.reserve(m_pairs.size());
    for (const LinePair &p : m_pairs) {
        // An untranslated row that the run copies unchanged is written as loaded; a script's Text
        // gets its fields in front again.
        if (p.to.isEmpty() && passesThrough(p))
            texts.append(p.format == RowFormat::ScriptText ? p.fieldsBefore + p.from : p.from);
        else
            texts.append(savedLine(p));
    }
    return texts;
}

bool LineListModel::holdsScriptText() const
{
    return std::any_of(m_pairs.cbegin(), m_pairs.cend(),
        [](const LinePair &p) { return p.format == RowFormat::ScriptText; });
}

void LineListModel::setCaptions(const QString &from, const QString &to)
{
    m_captions[FromColumn] = from;
    m_captions[ToColumn] = to;
    emit headerDataChanged(Qt::Horizontal, FromColumn, ToColumn);
}
