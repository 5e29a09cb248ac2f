// A desktop that records what the program asks of it and answers from a queue.
#include "support/fakedesktop.h"

FakeDesktop::FakeDesktop()
{
    // Every call made through Desktop reaches this fake until it is destroyed.
    Desktop::setInstance(this);
}

FakeDesktop::~FakeDesktop()
{
    // The instance is reset to null here even if another one was installed in the meantime.
    Desktop::setInstance(nullptr);
}

int FakeDesktop::message(QWidget *, Icon icon, const QString &caption, const QString &text,
    const QStringList &buttons, int cancelButton)
{
    messages.append({ icon, caption, text, buttons, cancelButton });
    // The call is recorded before it is answered; with no queued answer it returns 0.
    return messageAnswers.isEmpty() ? 0 : messageAnswers.dequeue();
}

QString FakeDesktop::openFileName(QWidget *, const FileDialog &dialog)
{
    dialogs.append({ false, dialog });
    // File open, file save and directory choice all take from the one fileAnswers queue, so queued
    // names are used in call order across all three.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString FakeDesktop::saveFileName(QWidget *, const FileDialog &dialog)
{
    dialogs.append({ true, dialog });
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString FakeDesktop::existingDirectory(QWidget *, const QString &title, const QString &start)
{
    // Start folder and title go into two parallel lists, one entry per call at the same index.
    directoryStarts.append(start);
    directoryTitles.append(title);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

bool FakeDesktop::openUrl(const QUrl &url)
{
    openedUrls.append(url);
    return openUrlResult;
}

void FakeDesktop::setClipboardText(const QString &text)
{
    clipboard = text;
    ++clipboardWrites;
}

void FakeDesktop::beep()
{
    ++beeps;
}
