// The one door to the desktop: message boxes, file dialogs, shell-open,
// clipboard and beep. Tests install a fake that records and answers.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

class Desktop
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    struct FileDialog
    {
        QString title;
        QString directory; // start folder or file name
        QString filter; // "Description|pattern|Description|pattern"
        QString defaultSuffix; // appended to a name typed without one
    };

    virtual ~Desktop() = default;

    // Shows a message box with the given button captions (OK alone when
    // empty) and returns the index of the chosen button, or -1 when closed.
    virtual int message(QWidget *parent, Icon icon, const QString &caption, const QString &text,
        const QStringList &buttons = {})
        = 0;
    // An empty string when the user cancels.
    virtual QString openFileName(QWidget *parent, const FileDialog &dialog) = 0;
    virtual QString saveFileName(QWidget *parent, const FileDialog &dialog) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &title, const QString &start) = 0;
    // Opens a web page or a file in the program the desktop chooses.
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void setClipboardText(const QString &text) = 0;
    virtual void beep() = 0;

    // The desktop in use; the real one unless a test installed another.
    static Desktop &instance();
    // Does not take ownership; nullptr brings the real desktop back.
    static void setInstance(Desktop *desktop);

    // "A|*.a|B|*.b" to the "A (*.a);;B (*.b)" that Qt's dialogs take.
    static QString qtFilter(const QString &filter);
};

// The extension of a Qt file-dialog filter entry with one pattern
// ("SRT File (*.srt)" -> "srt"); empty for several patterns or "*.*".
QString filterSuffix(const QString &qtFilterEntry);

// Opens a web page or a file; when the desktop cannot (no browser, no
// handler), a box shows the address with a "Copy" button instead. Returns
// whether the desktop opened it.
bool openUrlOrShowAddress(QWidget *parent, const QUrl &url);

// The standard error box: the message with "." appended when it ends in a
// character after ".", an error icon, OK, and the application title.
QString standardErrorText(const QString &message);
void showStandardErrorBox(const QString &message);
