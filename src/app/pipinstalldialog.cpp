// The window that shows pip installing Argos Translate, or argospm
// installing one of its language models.
#include "app/pipinstalldialog.h"

#include "engines/argos/pipinstaller.h"
#include "i18n/textlookup.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PipInstallDialog::PipInstallDialog(QWidget *parent)
    : QDialog(parent)
    , m_installer(new PipInstaller(this))
    , m_heading(new QLabel(this))
    , m_output(new QPlainTextEdit(this))
    , m_status(new QLabel(this))
    , m_close(new QPushButton(this))
{
    setObjectName(QStringLiteral("PipInstallDialog"));
    // The dialog deletes itself when closed, so a pointer returned by showPipInstallation or
    // showModelInstallation must not be used after the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(TextLookup::text(QStringLiteral("Install Argos Translate")));
    resize(640, 360);

    m_heading->setObjectName(QStringLiteral("PipCommand"));
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_heading->setWordWrap(true);
    m_output->setObjectName(QStringLiteral("PipOutput"));
    m_output->setReadOnly(true);
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_status->setObjectName(QStringLiteral("PipStatus"));
    m_status->setWordWrap(true);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_close->setObjectName(QStringLiteral("PipClose"));
    m_close->setText(TextLookup::text(QStringLiteral("Cancel")));

    auto *buttons = new QDialogButtonBox(this);
    // In RejectRole, pressing this button emits rejected, which calls reject and then done, so a
    // running installation gets cancelled.
    buttons->addButton(m_close, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_output, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    // Each line the installer reports is added to the end of the read-only log.
    connect(m_installer, &PipInstaller::outputLine, m_output, &QPlainTextEdit::appendPlainText);
    // showFinished picks its wording from m_model, so each start method must set or clear m_model
    // before starting the installer.
    connect(m_installer, &PipInstaller::finished, this, &PipInstallDialog::showFinished);
}

void PipInstallDialog::start(const QString &programsFolder)
{
    // Clearing m_model makes showFinished report on pip rather than on a model from an earlier run
    // of this dialog.
    m_model.reset();
    m_output->clear();
    m_installer->start(programsFolder);
    // The title and the button text are set again because a dialog that has already run would
    // otherwise keep a model's title or the Close label.
    setWindowTitle(TextLookup::text(QStringLiteral("Install Argos Translate")));
    // The command line is read from the installer only after it was started with this folder.
    m_heading->setText(m_installer->commandLine());
    m_status->setText(TextLookup::text(QStringLiteral("Installing Argos Translate, please wait...")));
    m_close->setText(TextLookup::text(QStringLiteral("Cancel")));
}

void PipInstallDialog::startModelInstallation(const QString &programsFolder, const MissingArgosModel &model)
{
    // Keeping the model lets showFinished name its two languages and argospm in the result.
    m_model = model;
    m_output->clear();
    m_installer->startModelInstallation(programsFolder, model.packageName);
    setWindowTitle(
        TextLookup::text(QStringLiteral("Install the %1 → %2 model")).arg(model.fromName, model.toName));
    m_heading->setText(m_installer->commandLine());
    m_status->setText(TextLookup::text(QStringLiteral("Installing the %1 → %2 model, please wait..."))
                          .arg(model.fromName, model.toName));
    m_close->setText(TextLookup::text(QStringLiteral("Cancel")));
}

// accept, reject and closing the window all end here, so this is the one place that stops a
// running installer.
void PipInstallDialog::done(int result)
{
    // Closing while it runs means the user gave up on the installation.
    if (m_installer->isRunning())
        m_installer->cancel();
    QDialog::done(result);
}

// Exit code 0 is success, a negative code means the program could not be started, and a positive
// code is shown as is; for example, 1 from pip gives "Installation failed (pip exit code 1).".
void PipInstallDialog::showFinished(int exitCode)
{
    const bool succeeded = exitCode == 0;
    if (m_model) {
        if (succeeded)
            m_status->setText(
                TextLookup::text(QStringLiteral("The %1 → %2 model is installed. Press Translate to start."))
                    .arg(m_model->fromName, m_model->toName));
        else if (exitCode < 0)
            m_status->setText(
                TextLookup::text(QStringLiteral("Installation failed: argospm could not be started.")));
        else
            m_status->setText(TextLookup::text(QStringLiteral("Installation failed (argospm exit code %1)."))
                                  .arg(exitCode));
    } else if (succeeded) {
        m_status->setText(
            TextLookup::text(QStringLiteral("Argos Translate is installed. Press Translate to start.")));
    } else if (exitCode < 0) {
        m_status->setText(TextLookup::text(QStringLiteral("Installation failed: pip could not be started.")));
    } else {
        m_status->setText(
            TextLookup::text(QStringLiteral("Installation failed (pip exit code %1).")).arg(exitCode));
    }
    // Nothing is left to cancel, so the button becomes Close; pressing it still goes through done,
    // which finds the installer not running.
    m_close->setText(TextLookup::text(QStringLiteral("Close")));
    // Emitted after the texts are updated, with true only for exit code 0.
    emit installFinished(succeeded);
}

PipInstallDialog *showPipInstallation(const QString &pythonFolder, QWidget *parent)
{
    // The parent owns the dialog, which also frees itself on close; the function returns without
    // waiting for the installation.
    auto *dialog = new PipInstallDialog(parent);
    dialog->show();
    // The Python bin folder is passed as the folder that holds pip.
    dialog->start(pythonFolder);
    return dialog;
}

PipInstallDialog *showModelInstallation(
    const QString &programsFolder, const MissingArgosModel &model, QWidget *parent)
{
    auto *dialog = new PipInstallDialog(parent);
    dialog->show();
    dialog->startModelInstallation(programsFolder, model);
    return dialog;
}
