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
        QString lines;
        for (const SubtitleTrack &track : *tracks) {
            if (files.size() > 1)
                lines += file + u'\t';
            lines += trackListingLine(track) + u'\n';
        }
        writeEscaped(stdout, lines);
    }
    return status;
}
