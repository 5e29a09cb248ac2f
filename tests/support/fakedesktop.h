// A desktop that records what the program asks of it and answers from a queue.
#pragma once

#include "desktop/desktop.h"

#include <QList>
#include <QQueue>
#include <QUrl>

class FakeDesktop : public Desktop
{
public:
    struct Message
    {
        Icon icon;
        QString caption;
        QString text;
        QStringList buttons;
        int cancelButton;
    };
    struct Dialog
    {
        bool save;
        FileDialog dialog;
    };

    // Installs itself for its lifetime.
    FakeDesktop();
    ~FakeDesktop() override;
    FakeDesktop(const FakeDesktop &) = delete;
    FakeDesktop &operator=(const FakeDesktop &) = delete;

    int message(QWidget *parent, Icon icon, const QString &caption, const QString &text,
        const QStringList &buttons, int cancelButton) override;
    QString openFileName(QWidget *parent, const FileDialog &dialog) override;
    QString saveFileName(QWidget *parent, const FileDialog &dialog) override;
    QString existingDirectory(QWidget *parent, const QString &title, const QString &start) override;
    bool openUrl(const QUrl &url) override;
    void setClipboardText(const QString &text) override;
    void beep() override;

    // Answers, taken in order; an empty queue answers 0 (the first button)
    // and an empty file name (cancel).
    QQueue<int> messageAnswers;
    QQueue<QString> fileAnswers;
    bool openUrlResult = true;

    // What happened.
    QList<Message> messages;
    QList<Dialog> dialogs;
    QList<QUrl> openedUrls;
    QStringList directoryStarts;
    QStringList directoryTitles;
    QString clipboard;
    int clipboardWrites = 0;
    int beeps = 0;
};
