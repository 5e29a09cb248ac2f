// The window that shows pip installing Argos Translate, or argospm
// installing one of its language models.
#pragma once

#include "engines/argos/argosmodels.h"

#include <QDialog>

#include <optional>

class PipInstaller;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Non-modal: the user can go on working while the installation runs. Closing
// it while the installation runs stops it. It deletes itself when closed.
class PipInstallDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipInstallDialog)

public:
    explicit PipInstallDialog(QWidget *parent = nullptr);

    // Starts pip in programsFolder (the environment's bin folder).
    void start(const QString &programsFolder);
    // Starts argospm in programsFolder to install the model.
    void startModelInstallation(const QString &programsFolder, const MissingArgosModel &model);

    PipInstaller *installer() const { return m_installer; }

signals:
    // After the installation has ended; succeeded when it reported success.
    void installFinished(bool succeeded);

protected:
    void done(int result) override;

private:
    void showFinished(int exitCode);

    PipInstaller *m_installer;
    std::optional<MissingArgosModel> m_model; // the model being installed, if any
    QLabel *m_heading;
    QPlainTextEdit *m_output;
    QLabel *m_status;
    QPushButton *m_close;
};

// Starts installing Argos Translate with the pip in pythonFolder (the environment's
// bin folder) and shows its progress; returns at once with the dialog shown.
PipInstallDialog *showPipInstallation(const QString &pythonFolder, QWidget *parent = nullptr);

// Starts installing the model with the argospm in programsFolder (the
// environment's bin folder) and shows its progress; returns at once with the
// dialog shown. The model comes from ArgosModels::missingModelIn.
PipInstallDialog *showModelInstallation(
    const QString &programsFolder, const MissingArgosModel &model, QWidget *parent = nullptr);
