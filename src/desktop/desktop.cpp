// The one door to the desktop: message boxes, file dialogs, shell-open,
// clipboard and beep.
#include "desktop/desktop.h"

#include "i18n/textlookup.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Every method but openUrl, setClipboardText and beep builds a modal dialog on the stack and runs
// exec(), so the call returns only once the user has closed that dialog.
class RealDesktop final : public Desktop
{
public:
    // Anything clickedButton() reports that is not one of the buttons made here, null included,
    // makes the call answer cancelButton.
    int message(QWidget *parent, Icon icon, const QString &caption, const QString &text,
        const QStringList &buttons, int cancelButton) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(caption);
        // Texts break their lines with a lone CR, as message boxes on
        // Windows do; Qt breaks at LF.
        QString shown = text;
        // CR LF is replaced first: turning lone CRs into LF before it would make each CR LF pair
        // two breaks and leave an empty line.
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        box.setText(shown);
        box.setTextFormat(Qt::PlainText);
        switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        }
        const QStringList captions
            = buttons.isEmpty() ? QStringList { TextLookup::text(QStringLiteral("OK")) } : buttons;
        // A lone button is its own cancel button, so Escape and the frame's close button answer 0
        // rather than -1.
        if (captions.size() == 1)
            cancelButton = 0;
        // Qt takes the one reject-role button as the escape button; two such
        // buttons leave the box without one, and then Escape and the frame's
        // close button do nothing.
        QList<QAbstractButton *> made;
        // Button 0 always takes the accept role, even when cancelButton is 0, and a button that is
        // neither first nor cancelButton takes the destructive role, so at most one button has the
        // reject role. For {Save, Cancel, Discard} with cancelButton 1 the roles are accept,
        // reject, destructive.
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
                : i == cancelButton                     ? QMessageBox::RejectRole
                                                        : QMessageBox::DestructiveRole;
            made.append(box.addButton(captions[i], role));
        }
        // A cancelButton out of range, -1 included, leaves the box without an escape button.
        if (cancelButton >= 0 && cancelButton < made.size())
            box.setEscapeButton(made[cancelButton]);
        // The first caption is the default button, the one Enter presses; captions always holds at
        // least one entry, so made.first() exists.
        box.setDefaultButton(qobject_cast<QPushButton *>(made.first()));
        box.exec();
        const qsizetype clicked = made.indexOf(box.clickedButton());
        return clicked >= 0 ? int(clicked) : cancelButton;
    }

    QString openFileName(QWidget *parent, const FileDialog &d) override
    {
        return fileName(parent, d, QFileDialog::AcceptOpen);
    }

    QString saveFileName(QWidget *parent, const FileDialog &d) override
    {
        return fileName(parent, d, QFileDialog::AcceptSave);
    }

    QString existingDirectory(QWidget *parent, const QString &title, const QString &start) override
    {
        QFileDialog dialog(parent, title, start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // The hidden flag is added to the dialog's current filter rather than replacing it, so the
        // other filter bits stay as they were.
        dialog.setFilter(dialog.filter() | QDir::Hidden);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }

    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    void setClipboardText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }

    void beep() override { QApplication::beep(); }

private:
    // The open dialog takes an existing file; the save dialog any name.
    static QString fileName(QWidget *parent, const FileDialog &d, QFileDialog::AcceptMode mode)
    {
        // d.filter arrives in the "A|*.a" form and is turned into Qt's form here; d.directory may
        // name a folder or a file to start from.
        QFileDialog dialog(parent, d.title, d.directory, qtFilter(d.filter));
        dialog.setAcceptMode(mode);
        dialog.setFileMode(
            mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(d.defaultSuffix);
        // A name typed without an extension gets the one of the filter chosen.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
            // Only a filter with one pattern changes the suffix; picking one with several patterns
            // or "*.*" keeps the suffix set last. The connection has the dialog as its context, so
            // it ends with the dialog, before the captured reference goes out of scope.
            const QString suffix = filterSuffix(filter);
            if (!suffix.isEmpty())
                dialog.setDefaultSuffix(suffix);
        });
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
};

// Not owned; written by setInstance() and read by instance().
Desktop *installed = nullptr;

} // namespace

Desktop &Desktop::instance()
{
    // The real desktop is built on the first call even while a fake is installed, and lives until
    // the program exits.
    static RealDesktop real;
    return installed ? *installed : real;
}

void Desktop::setInstance(Desktop *desktop)
{
    installed = desktop;
}

// "Subtitles|*.srt;*.vtt|All files|*.*" becomes "Subtitles (*.srt *.vtt);;All files (*.*)".
QString Desktop::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are taken in pairs; a trailing description without patterns is dropped, and an empty
    // filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        QString description = parts[i];
        // A description that already carries " (...)" loses it, so "SRT File (*.srt)|*.srt" gives
        // "SRT File (*.srt)" and not a doubled pair of parentheses.
        const qsizetype paren = description.indexOf(QLatin1String(" ("));
        if (paren >= 0)
            description.truncate(paren);
        entries.append(description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

QString standardErrorText(const QString &message)
{
    // Compares code points: '.' is U+002E, so a message ending in a letter or digit gains a full
    // stop, while one ending in '.', '!', ')' or '"' keeps its end. An empty message stays empty.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showStandardErrorBox(const QString &message)
{
    Desktop::instance().message(QApplication::activeWindow(), Desktop::Icon::Critical,
        QApplication::applicationName(), standardErrorText(message));
}

QString filterSuffix(const QString &qtFilterEntry)
{
    // "SRT File (*.srt)" -> "srt"; a filter of several patterns or "*.*" gives none.
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)$"));
    // Trimmed first because the $ anchor needs the closing parenthesis last; the character class
    // holds no '*' or blank, so "(*.*)" and "(*.srt *.vtt)" do not match.
    const QRegularExpressionMatch match = single.match(qtFilterEntry.trimmed());
    return match.hasMatch() ? match.captured(1) : QString();
}

bool openUrlOrShowAddress(QWidget *parent, const QUrl &url)
{
    Desktop &desktop = Desktop::instance();
    if (desktop.openUrl(url))
        return true;
    // A local file is shown as its path rather than as a file: URL, so the copied text can be
    // pasted where a path is expected.
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // Button 1, Close, is the cancel button, so Escape and the frame's close button answer 1 and
    // copy nothing.
    const int answer = desktop.message(parent, Desktop::Icon::Information, QApplication::applicationName(),
        TextLookup::text(QStringLiteral("The desktop could not open this address:")) + QStringLiteral("\n\n")
            + address,
        { TextLookup::text(QStringLiteral("Copy")), TextLookup::text(QStringLiteral("Close")) }, 1);
    if (answer == 0)
        desktop.setClipboardText(address);
    return false;
}
