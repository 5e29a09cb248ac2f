// lumacue-cli tracks FILE...: the subtitle tracks of videos, one line each.
#include "cli/trackscommand.h"

#include "cli/clicommand.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/videoinput.h"
#include "media/mediatrackreader.h"

#include <algorithm>
#include <optional>

namespace {

// Why file has no track to translate, or nothing when it has one.
std::optional<QString> noTextTrack(const QString &file, const QList<SubtitleTrack> &tracks)
{
    if (tracks.isEmpty())
        return noSubtitleTrackText(file);
    if (std::any_of(tracks.cbegin(), tracks.cend(),
            [](const SubtitleTrack &track) { return textFormatFor(track.codec).has_value(); }))
        return std::nullopt;
    const bool pictures = std::all_of(
        tracks.cbegin(), tracks.cend(), [](const SubtitleTrack &track) { return isImageCodec(track.codec); });
    return QStringLiteral("Cannot read the subtitles of \"%1\". It has no text subtitle track%2")
        .arg(file, pictures ? QStringLiteral(": ") + imageTrackText() + u'.' : QStringLiteral("."));
}

} // namespace

int runTracksCommand(const QStringList &files)
{
    int status = ExitDone;
    for (const QString &file : files) {
        const Result<QList<SubtitleTrack>> tracks = listVideoTracks(file);
        if (!tracks) {
            status = fail(ExitFile, tracks.error());
            continue;
        }
        // The tabs between the fields are the listing's own; anything a
        // title or name holds that could steer a terminal is escaped.
        QString lines;
        for (const SubtitleTrack &track : *tracks) {
            QStringList fields = trackListingLine(track).split(u'\t');
            if (files.size() > 1)
                fields.prepend(file);
            for (QString &field : fields)
                field = escapeControlCharacters(field);
            lines += fields.join(u'\t') + u'\n';
        }
        writeRaw(stdout, lines);
        // A video with nothing to translate fails as a file that cannot be
        // read does: a script learns it from the status.
        if (const std::optional<QString> none = noTextTrack(file, *tracks))
            status = fail(ExitFile, *none);
    }
    return status;
}
