// One engine tab: its settings panel, its From and To pickers (or the one
// picker of installed directions), its line list and the document behind it.
#pragma once

#include "subtitles/cuefitting.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class EngineSettingsPanel;
class LineDocument;
class LineListModel;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class Settings;
struct EngineDescriptor;
struct EnginePanelEntry;

class EnginePage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginePage)

public:
    EnginePage(const EngineDescriptor &engine, const EnginePanelEntry &entry, QWidget *parent = nullptr);
    ~EnginePage() override;

    const EngineDescriptor &engine() const { return m_engine; }
    LineDocument *document() const { return m_document; }
    LineListModel *model() const;
    QTableView *view() const { return m_view; }
    QComboBox *fromPicker() const { return m_from; }
    QComboBox *toPicker() const { return m_to; }
    EngineSettingsPanel *settingsPanel() const { return m_panel; }

    // The pickers take the stored entries; nothing is written.
    void restorePickers(const Settings &settings);
    // The picker takes the installed directions, keeping the chosen one
    // (else the stored one); the note says what to install when there is
    // none. Nothing for a fixed table. The directions are listed once, in
    // the background, from the page's start: until they come the picker is
    // empty, and it fills when they do.
    void refreshDirections(const Settings &settings);
    // False while the installed directions are still being listed.
    bool directionsListed() const { return !hasDirections() || m_directionsListed; }
    // The hint over an empty list, in the interface language once it is loaded.
    void translateNewerTexts();
    // The column captions from the pickers.
    void refreshCaptions();
    bool captionsFromStart() const { return m_captionsFromStart; }
    // The From and To codes of the pickers (a direction's halves).
    std::pair<QString, QString> codes() const;
    // Rows of the list that are selected, in list order.
    QList<int> selectedRows() const;

    // List commands: each change is one undo step.
    void deleteSelected();
    void deleteAll();
    void editPair(int row, const QString &from, const QString &to);
    // Save: asks first when lines hold the engine's error text, then offers
    // a name beside the source (see translatedFilePath). rememberedExtension
    // decides the file types; lastSavePath is where any list was last saved.
    // With both languages the file is a copy to read: the list keeps its
    // unsaved changes and the path its next Save starts from.
    bool save(const QString &rememberedExtension, QString &lastSavePath,
        SavedLanguages languages = SavedLanguages::Translation);

    // While a run writes into the list, the line being written stays in
    // view unless the user scrolls away; bringing it back resumes following.
    void startFollowing();
    void stopFollowing();
    void follow(int row);

signals:
    // A picker's choice to store under that settings.ini key.
    void settingEdited(const QString &key, const QString &value);
    // A double-click on the list, on a row or below the last one.
    void editRequested();
    void contextMenuRequested(const QPoint &globalPos);
    // The installed directions were listed and the picker holds them.
    void directionsArrived();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasDirections() const;
    QWidget *buildLanguagePanel(QWidget *parent);
    void buildList();
    void pickerChanged(bool fromSide);
    void swapPickers();
    // The panel's service told its languages: From takes them, To the
    // targets of the chosen From, each keeping its choice where it can.
    void takeOfferedLanguages(const QStringList &entries);
    // To takes the panel's targets of the chosen From; false when the panel
    // has none of its own and To keeps its list.
    bool refillTargets();
    void fitColumns();
    // Measures each cue's translation against the target's reading profile
    // and lets the list show it; a while after the list last changed.
    void showCueReadings();
    // Lists the installed directions on a thread of its own.
    void startListingDirections();
    void takeDirections(const QStringList &directions);
    void showDirections();

    const EngineDescriptor &m_engine;
    LineDocument *m_document = nullptr;
    EngineSettingsPanel *m_panel = nullptr;
    QComboBox *m_from = nullptr;
    QComboBox *m_to = nullptr;
    QPushButton *m_swap = nullptr;
    QLabel *m_directionsNote = nullptr; // what to install when no direction is there
    QTableView *m_view = nullptr;
    QTimer *m_readingsTimer = nullptr;
    QLabel *m_emptyHint = nullptr; // shown over an empty list
    std::function<QString(const QStringList &)> m_missingDirectionsText;
    // Stored entries the pickers did not list at start-up: a service's own
    // list, once it comes, may have them.
    std::optional<QString> m_pendingFrom;
    std::optional<QString> m_pendingTo;
    std::unique_ptr<QThread> m_directionsReader;
    QStringList m_directions; // as listed
    QString m_wantedDirection; // the stored entry, until the listing comes
    bool m_directionsListed = false;
    bool m_captionsFromStart = false;
    bool m_columnsResizedByUser = false;
    bool m_fittingColumns = false;
    bool m_following = false;
    bool m_followPaused = false;
    bool m_scrollingForRun = false;
};
