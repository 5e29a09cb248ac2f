// Which styles of a SubStation script a run translates.
#include "subtitles/stylechoice.h"

// Case-folds each name, so " Signs, ,songs" gives {"signs", "songs"}: the empty name between
// commas is dropped.
QSet<QString> StyleChoice::namesOf(const QString &list)
{
    QSet<QString> names;
    for (const QString &name : list.split(u',')) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names.insert(trimmed.toCaseFolded());
    }
    return names;
}

bool StyleChoice::sends(const QString &style) const
{
    if (choosesAll())
        return true;
    const QString name = style.toCaseFolded();
    // A style in skipped is refused even when only holds it as well.
    return (only.isEmpty() || only.contains(name)) && !skipped.contains(name);
}

QStringList stylesOf(const QList<LinePair> &rows)
{
    QStringList styles;
    QSet<QString> seen;
    for (const LinePair &row : rows) {
        // Names are compared as written here, so "Default" and "default" both appear.
        if (row.format != RowFormat::ScriptText || seen.contains(row.style))
            continue;
        seen.insert(row.style);
        styles.append(row.style);
    }
    return styles;
}
