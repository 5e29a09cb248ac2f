// Loads a subtitle track of a video for the window: lists the tracks, asks
// which one when there is a choice, and reads it, without ever blocking.
#pragma once

#include "media/subtitletrack.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class MediaTrackReader;
class TrackChoiceDialog;
class QWidget;

class VideoLoader : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoLoader)

public:
    // window: the parent of the choice dialog and of the loader.
    explicit VideoLoader(QWidget *window);
    ~VideoLoader() override;

    // Starts loading path, ending any load still going. The track in the
    // language fromCode is preselected (chooseTrack); a video with one text
    // track and nothing else loads it without asking. A failure shows the
    // standard error box and is reported by failed.
    void load(const QString &path, const QString &fromCode);

    // Ends the load going on, if any, without a report.
    void cancel();

    // The open choice dialog, or null.
    TrackChoiceDialog *choiceDialog() const;
    MediaTrackReader *reader() const { return m_reader; }

signals:
    // lines as read from a file of the track's format; suffix "srt", "ass"
    // or "vtt", for the Save that follows.
    void loaded(const QString &path, const QStringList &lines, const QString &suffix);
    void failed(const QString &message);
    // The user closed the track dialog without a choice.
    void cancelled();

private:
    void tracksListed(const QList<SubtitleTrack> &tracks);
    void fail(const QString &message);

    QWidget *m_window;
    MediaTrackReader *m_reader;
    QPointer<TrackChoiceDialog> m_dialog;
    QString m_path;
    QString m_fromCode;
};
