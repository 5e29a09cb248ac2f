// lumacue-cli tracks FILE...: the subtitle tracks of videos, one line each.
#include "cli/trackscommand.h"

#include "cli/clicommand.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "cli/videoinput.h"
#include "media/mediatrackreader.h"

int runTracksCommand(const QStringList &files)
{
    int status = ExitDone;
    for (const QString &file : files) {
        const Result<QList<SubtitleTrack>> tracks = listVideoTracks(file);
        if (!tracks) {
            status = fail(ExitFile, tracks.error());
            continue;
        }
        if (tracks->isEmpty())
            writeEscaped(stderr, CliName + QStringLiteral(": ") + noSubtitleTrackText(file) + u'\n');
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
    }
    return status;
}
