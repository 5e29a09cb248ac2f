// Which source lines a translation run copies unchanged instead of translating.
#include "subtitles/passthrough.h"

bool isWholeInteger(QStringView line)
{
    Q_UNUSED(line);
    return false; // TODO(subtitles): implement
}

bool isPassThroughLine(QStringView line)
{
    Q_UNUSED(line);
    return false; // TODO(subtitles): implement
}
