// Text rules that every layer shares.
#pragma once

#include <QStringView>

// Blank by the program's one rule: nothing but characters up to U+0020 (the
// blank, tabs, line ends and the other C0 controls). Unicode's wider notion
// of white space, such as the no-break space, counts as text.
inline bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}
