// The window that shows pip installing Argos Translate.
#pragma once

#include <QDialog>

class PipInstaller;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Non-modal: the user can go on working while pip runs. Closing it while pip
// runs stops pip. It deletes itself when closed.
class PipInstallDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PipInstallDialog)

public:
    explicit PipInstallDialog(QWidget *parent = nullptr);

    // Starts pip in programsFolder (the environment's bin folder).
    void start(const QString &programsFolder);

    PipInstaller *installer() const { return m_installer; }

signals:
    // After pip has ended; succeeded when it reported success.
    void installFinished(bool succeeded);

protected:
    void done(int result) override;

private:
    void showFinished(int exitCode);

    PipInstaller *m_installer;
    QLabel *m_heading;
    QPlainTextEdit *m_output;
    QLabel *m_status;
    QPushButton *m_close;
};

// Starts installing Argos Translate with the pip in Klasor (the environment's
// bin folder) and shows its progress; returns at once with the dialog shown.
PipInstallDialog *showPipInstallation(const QString &Klasor, QWidget *parent = nullptr);
