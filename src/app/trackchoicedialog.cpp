// The small dialog that asks which subtitle track of a video to load.
#include "app/trackchoicedialog.h"

#include "i18n/textlookup.h"
#include "media/mediatrackreader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The tracks are copied, so the reference chosenTrack returns stays valid whatever happens to the
// caller's list. Every track gets a row, loadable or not, so row n of m_list is always
// m_tracks[n].
TrackChoiceDialog::TrackChoiceDialog(
    const QString &fileName, const QList<SubtitleTrack> &tracks, qsizetype preselected, QWidget *parent)
    : QDialog(parent)
    , m_tracks(tracks)
{
    setObjectName(QStringLiteral("TrackChoiceDialog"));
    setWindowTitle(TextLookup::text(QStringLiteral("Subtitle Tracks")));

    // A "&" in the file name is text, not the label's Alt key.
    QString shownName = fileName;
    // For example "Tom & Jerry.mkv" becomes "Tom && Jerry.mkv", which the label shows with one
    // ampersand, while the "&S" of the label's own text stays its Alt key.
    shownName.replace(u'&', QStringLiteral("&&"));
    m_label = new QLabel(TextLookup::text(QStringLiteral("&Subtitle tracks in %1:")).arg(shownName), this);
    m_label->setObjectName(QStringLiteral("trackLabel"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("trackList"));
    m_list->setAccessibleName(TextLookup::text(QStringLiteral("Subtitle tracks")));
    // With the list as buddy, the label's Alt key moves the focus into the list.
    m_label->setBuddy(m_list);
    for (const SubtitleTrack &track : m_tracks) {
        auto *item = new QListWidgetItem(trackCaption(track), m_list);
        // A track is refused when it is image-based or has no text format to be read as. Only
        // image tracks get a tooltip that explains why; the others get an empty one.
        if (isImageCodec(track.codec) || !textFormatFor(track.codec)) {
            // Listed, so the user sees the film has it, but not loadable.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setToolTip(isImageCodec(track.codec) ? imageTrackText() : QString());
        }
    }

    m_load = new QPushButton(TextLookup::text(QStringLiteral("&Load")), this);
    m_load->setObjectName(QStringLiteral("loadTrackButton"));
    m_load->setDefault(true);
    m_cancel = new QPushButton(TextLookup::text(QStringLiteral("&Cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_load, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Load follows the current row, so moving onto a refused track greys the button out.
    connect(m_list, &QListWidget::currentRowChanged, this, &TrackChoiceDialog::updateLoadButton);
    // Double-click or Enter accepts only on an enabled row; on a refused row it does nothing.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (item->flags() & Qt::ItemIsEnabled)
            accept();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_load);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    // An out-of-range preselected, such as -1 or the track count, leaves no row current, so Load
    // starts disabled.
    if (preselected >= 0 && preselected < m_list->count())
        m_list->setCurrentRow(int(preselected));
    // Called by hand because currentRowChanged never fires when no row was preselected.
    updateLoadButton();
    m_list->setFocus();
}

const SubtitleTrack &TrackChoiceDialog::chosenTrack() const
{
    // With no current row (-1) this falls back to the first track.
    return m_tracks.at(std::max(0, m_list->currentRow()));
}

void TrackChoiceDialog::updateLoadButton()
{
    const QListWidgetItem *item = m_list->currentItem();
    // Load is disabled when there is no current item (an empty list, for one) or when the current
    // item is a refused track.
    m_load->setEnabled(item && (item->flags() & Qt::ItemIsEnabled));
}
