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
    // empty) and returns the index of the chosen button. cancelButton is the
    // one Escape, Alt+F4 and the frame's close button mean; a box closed
    // without a click answers it (-1 when the box has none).
    virtual int message(QWidget *parent, Icon icon, const QString &caption, const QString &text,
        const QStringList &buttons = {}, int cancelButton = -1)
        = 0;
    // An empty string when the user cancels.
    virtual QString openFileName(QWidget *parent, const FileDialog &dialog) = 0;
    virtual QString saveFileName(QWidget *parent, const FileDialog &dialog) = 0;
    // Hidden folders are offered too: a Python environment is often one
    // (~/.venv).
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
