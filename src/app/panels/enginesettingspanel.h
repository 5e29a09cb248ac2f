// The settings panel of one engine tab: the engine's own fields above the
// options every engine shares (Translate whole cues, Keep formatting tags)
// and the note that says when settings cannot be saved. The fields are
// built from the settings the engine's descriptor declares with a label.
#pragma once

#include "subtitles/stylechoice.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class RunMemory;
class SecretKeyStore;
class Settings;
struct EngineDescriptor;
struct EngineSettingDeclaration;
struct EngineSettings;
struct SettingsProblem;
struct StartupPaths;

class EngineSettingsPanel : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineSettingsPanel)

public:
    // What an engine adds below its declared fields (a help link): called
    // once, before the shared options are added.
    using PartsHook = std::function<void(EngineSettingsPanel &panel)>;

    // A panel of the engine's declared fields, what addParts adds and the
    // shared options, headed by the descriptor's heading.
    EngineSettingsPanel(const EngineDescriptor &engine, QWidget *parent, const PartsHook &addParts = {});
    ~EngineSettingsPanel() override;

    const EngineDescriptor &engine() const { return m_engine; }

    QCheckBox *wholeCues() const { return m_wholeCues; }
    QCheckBox *keepTags() const { return m_keepTags; }
    // "Use translation memory": on by default, stored as UseMemory.
    QCheckBox *useMemory() const { return m_useMemory; }
    // The memory a run of this engine asks and tells: the window's one
    // (memory.sqlite beside settings.ini, opened on first use), or none
    // when the box is off or the memory cannot be opened.
    std::shared_ptr<RunMemory> runMemory() const;
    // A person's To for a From line, kept in that memory for the codes
    // (From, To) as a run would look it up: as the line stands, and with the
    // tags at its ends taken off. Nothing when the box is off.
    void keepPersonTranslation(
        const std::pair<QString, QString> &codes, const QString &from, const QString &to) const;
    void showSettingsNote(const QString &text);
    // The styles of the loaded script, each with a box, all on; none (and
    // the list hidden) for a file that is no script. A style the user
    // turned off stays off while the list shows it.
    void showStyles(const QStringList &styles);
    // The styles a run sends: those whose box is on.
    StyleChoice styleChoice() const;
    // A row of its own below the fields, for an engine's parts hook.
    void addPart(QWidget *part, Qt::Alignment alignment = {});
    // The keychain entry of the first declared secret field; nullptr
    // before startUp or for an engine without one.
    SecretKeyStore *keyStore() const;
    // A value no field shows, for each run: a hidden setting only a caller
    // gives (the address of a stand-in server).
    void setGivenValue(const QString &key, const QString &value);

    // Once the settings are open: the fields take their stored values.
    virtual void startUp(const StartupPaths &paths, const Settings &settings);
    // The engine's own values for a run.
    virtual void fillValues(EngineSettings &settings) const;
    // The field that holds the setting of that settings.ini key; nullptr for none.
    virtual QWidget *fieldFor(const QString &key) const;
    // True while a value is still on its way (a keychain that has not
    // answered yet): a run waits for valuesReady before its settings check.
    virtual bool valuesPending() const;
    // A settings problem the engine's panel answers itself (an offer to
    // install what is missing); false leaves it to the window.
    virtual bool handleProblem(const SettingsProblem &problem);
    // A line the engine could not translate; true when the panel told the
    // user itself, false for the window's plain warning.
    virtual bool handleLineFailure(const QString &boxText);
    // A run of this engine ended: what the run moved (a plan's usage) can
    // be asked again.
    virtual void runFinished() { }

    // The languages the service itself said it has, as picker entries: the
    // From picker's list. Empty until it said so, and the descriptor's
    // table stands.
    const QStringList &offeredLanguages() const { return m_offeredLanguages; }
    // The To picker's entries for a From code. Nothing while the service
    // has not said (To keeps its list); by default To offers From's list.
    virtual std::optional<QStringList> targetEntries(const QString &fromCode) const;

signals:
    // A field of the panel changed: the value to store under that key.
    void settingEdited(const QString &key, const QString &value);
    void wholeCuesToggled(bool on);
    void keepTagsToggled(bool on);
    void useMemoryToggled(bool on);
    void valuesReady();
    // The service told its languages: the From picker's new entries
    // (offeredLanguages), To's through targetEntries.
    void languagesChanged(const QStringList &entries);

protected:
    // The object names of the panel's widgets start with the engine's id: "<id>WholeCues".
    EngineSettingsPanel(const EngineDescriptor &engine, const QString &heading, QWidget *parent);

    QGridLayout *grid() const { return m_grid; }
    // The options and the note below the engine's own rows: the last step
    // of a panel's constructor.
    void addSharedRows();
    // A row per declared setting with a label: a line edit, masked with a
    // Show button for a secret, checked on leaving it for an address.
    void addDeclaredRows();
    // Keeps the service's list and tells the page.
    void offerLanguages(const QStringList &entries);
    // Where the store keeps a key, in the interface language; empty while
    // the keychain holds it.
    static QString keyStorageNote(const SecretKeyStore &store);

private:
    // A field built from a declaration; its note says where a secret is
    // kept, or that an address is none.
    struct DeclaredField
    {
        const EngineSettingDeclaration *declared = nullptr;
        QLineEdit *edit = nullptr;
        QLabel *note = nullptr;
        SecretKeyStore *store = nullptr;
        bool fillingFromStore = false;
    };
    void addDeclaredRow(const EngineSettingDeclaration &declared);
    void startSecret(std::size_t index, const StartupPaths &paths);
    void checkAddress(const DeclaredField &field);

    const EngineDescriptor &m_engine;
    std::vector<DeclaredField> m_fields;
    QList<std::pair<QString, QString>> m_givenValues;
    QGridLayout *m_grid = nullptr;
    QCheckBox *m_wholeCues = nullptr;
    QCheckBox *m_keepTags = nullptr;
    QCheckBox *m_useMemory = nullptr;
    QLabel *m_settingsNote = nullptr;
    QLabel *m_stylesLabel = nullptr;
    QListWidget *m_styles = nullptr;
    QStringList m_offeredLanguages;
};
