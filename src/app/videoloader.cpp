// Loads a subtitle track of a video for the window.
#include "app/videoloader.h"

#include "app/trackchoicedialog.h"
#include "desktop/desktop.h"
#include "media/mediatrackreader.h"

#include <QFileInfo>
#include <QWidget>

// The loader is a child of window and the reader a child of the loader, so both are deleted with
// the window.
VideoLoader::VideoLoader(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_reader(new MediaTrackReader(this))
{
    // Both reader results arrive by signal. An error goes to fail; a success moves the load on to
    // the choice or the report.
    connect(
        m_reader, &MediaTrackReader::tracksListed, this, [this](const Result<QList<SubtitleTrack>> &tracks) {
            if (!tracks)
                fail(tracks.error());
            else
                tracksListed(tracks.value());
        });
    connect(m_reader, &MediaTrackReader::trackExtracted, this, [this](const Result<ExtractedTrack> &track) {
        if (!track)
            fail(track.error());
        else
            emit loaded(m_path, track->lines, track->suffix);
    });
}

VideoLoader::~VideoLoader() = default;

TrackChoiceDialog *VideoLoader::choiceDialog() const
{
    return m_dialog;
}

void VideoLoader::cancel()
{
    if (m_dialog) {
        // Closed without its signals: nothing is reported.
        m_dialog->disconnect(this);
        m_dialog->deleteLater();
    }
    m_dialog = nullptr;
    // The reader is cancelled even when no dialog is open, which ends a listing or a reading still
    // going.
    m_reader->cancel();
}

void VideoLoader::load(const QString &path, const QString &fromCode)
{
    // A new load drops any choice dialog left from an earlier one.
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    m_path = path;
    m_fromCode = fromCode;
    m_reader->listTracks(path);
}

void VideoLoader::tracksListed(const QList<SubtitleTrack> &tracks)
{
    // chooseTrack gives the index to preselect, or nothing when no track will do, which fails the
    // load with the no-track message.
    const std::optional<qsizetype> chosen = chooseTrack(tracks, m_fromCode);
    if (!chosen) {
        fail(noSubtitleTrackText(m_path));
        return;
    }
    // Nothing to choose: the one track, or no text track, whose refusal
    // the reader words.
    const bool anyText = std::any_of(tracks.cbegin(), tracks.cend(),
        [](const SubtitleTrack &t) { return textFormatFor(t.codec).has_value(); });
    // Example: a single image track is still handed to the reader, which words the refusal, while
    // two tracks of which one is text open the dialog.
    if (tracks.size() == 1 || !anyText) {
        m_reader->extractTrack(m_path, tracks.at(*chosen));
        return;
    }
    // The dialog shows only the file name, not its folder.
    m_dialog = new TrackChoiceDialog(QFileInfo(m_path).fileName(), tracks, *chosen, m_window);
    // The dialog deletes itself when closed, after which the QPointer m_dialog reads null.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QDialog::accepted, this,
        [this] { m_reader->extractTrack(m_path, m_dialog->chosenTrack()); });
    // The first track read ahead is not wanted any more.
    connect(m_dialog, &QDialog::rejected, this, [this] {
        m_reader->cancel();
        emit cancelled();
    });
    m_dialog->open();
}

void VideoLoader::fail(const QString &message)
{
    // Every failure passes through here: a failed listing, a failed reading, or no suitable track.
    showStandardErrorBox(message);
    emit failed(message);
}
