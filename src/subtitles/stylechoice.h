// Which styles of a SubStation script a run translates: signs, songs and
// karaoke are the user's to leave as they are.
#pragma once

#include "subtitles/linepair.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct StyleChoice
{
    // When not empty, only these styles are sent; styles in skipped never
    // are. Names compare without regard to letter case, as a user types them.
    QSet<QString> only;
    QSet<QString> skipped;

    // "A,B" as the command line takes it: names separated by commas, blanks
    // around them dropped.
    static QSet<QString> namesOf(const QString &list);

    bool sends(const QString &style) const;
    bool choosesAll() const { return only.isEmpty() && skipped.isEmpty(); }
};

// The styles the Dialogue lines of rows use, in the order first met.
QStringList stylesOf(const QList<LinePair> &rows);
