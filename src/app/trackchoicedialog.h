// The small dialog that asks which subtitle track of a video to load.
#pragma once

#include "media/subtitletrack.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;

class TrackChoiceDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackChoiceDialog)

public:
    // Lists tracks of the video fileName (a name, shown as it is), with
    // preselected (an index into tracks) chosen. Image tracks are listed
    // but cannot be chosen.
    TrackChoiceDialog(const QString &fileName, const QList<SubtitleTrack> &tracks, qsizetype preselected,
        QWidget *parent = nullptr);

    // The chosen track; meaningful once accepted.
    const SubtitleTrack &chosenTrack() const;

    QListWidget *trackList() const { return m_list; }
    QPushButton *loadButton() const { return m_load; }

private:
    void updateLoadButton();

    QList<SubtitleTrack> m_tracks;
    QLabel *m_label = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_cancel = nullptr;
};
