// One tab's document: its line list, the list's undo history, the file it
// came from and where it was saved, and whether it has unsaved changes.
#pragma once

#include "app/pages/listchangecommand.h"
#include "subtitles/linelistmodel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QUndoStack;

class LineDocument : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineDocument)

public:
    explicit LineDocument(QObject *parent = nullptr);
    ~LineDocument() override;

    LineListModel *model() const { return m_model; }
    QUndoStack *undoStack() const { return m_undo; }

    // The file loaded into the list; empty after New.
    const QString &filePath() const { return m_filePath; }
    // Where the list was last saved since it was loaded; empty until then.
    const QString &savePath() const { return m_savePath; }

    // The lines of a file just read: undo starts here and this counts as unchanged.
    void load(const QStringList &lines, const QString &filePath);
    // New: the list empties as one undo step, and the document forgets its file.
    void startOver();
    // The next Save starts at path.
    void setSavePath(const QString &path) { m_savePath = path; }
    // The list was written: the current state counts as unchanged.
    void markSaved();
    // Records a change already made to the list as one undo step.
    void recordChange(ListChangeCommand::Kind kind, const QList<LinePair> &before);

    // Where a person's translations go: an edit (a step of kind Edit) that
    // changes the To of a translated line, and the undo or redo of one, tell
    // it the line's From and its To now. Unset: nowhere.
    using PersonTranslationSink = std::function<void(const QString &from, const QString &to)>;
    void setPersonTranslationSink(PersonTranslationSink sink) { m_personTranslations = std::move(sink); }

    // Translated, edited or deleted lines since the list was loaded or saved;
    // an empty list has nothing worth saving.
    bool isModified() const;

    // A translation run works on the list from beginRun to endRun: the
    // changes it makes, and those made meanwhile, are one undo step, unless
    // the list was loaded afresh or emptied by New in between.
    void beginRun();
    void endRun();

signals:
    // The undo history moved or its clean state changed: the title may change.
    void historyChanged();
    // endRun: a run no longer writes into the list.
    void runEnded();
    // load: the list holds another file's lines.
    void loaded();

private:
    LineListModel *m_model = nullptr;
    QUndoStack *m_undo = nullptr;
    QString m_filePath;
    PersonTranslationSink m_personTranslations;
    QString m_savePath;
    int m_generation = 0; // counts loads and News, so a run knows its list was replaced
    int m_generationAtRun = 0;
    bool m_inRun = false;
    QList<LinePair> m_beforeRun;
};
