// The feedback dialog: a like or dislike, a comment and an optional e-mail
// address, sent to the maker's web service.
#pragma once

#include "buildconfig.h"
#include "services/servicerequest.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFeedbackForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFeedbackForm)

public:
    // endpoint and time-out are the maker's unless a test points elsewhere.
    explicit TFeedbackForm(QWidget *parent = nullptr,
        QString endpoint = QStringLiteral(LUMACUE_FEEDBACK_ENDPOINT), int timeoutMs = FeedbackTimeoutMs);
    ~TFeedbackForm() override;

    // Help > Send Feedback: a fresh dialog, modal, freed when it closes.
    static void SendFeedback1Click(QWidget *parent);

    static bool isValidEmail(const QString &trimmedAddress);

    void Image1Click(); // "I like it!"
    void Image2Click(); // "I dislike it!"
    void BitBtn1Click(); // Send

    bool likeSelected() const { return m_likeSelected; }
    bool dislikeSelected() const { return m_dislikeSelected; }
    // The feedback text as it would be sent now.
    QString feedbackText() const;
    bool isSending() const { return m_call != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape, the close box or a successful send: a running send is dropped.
    void done(int result) override;

private:
    void FormCreate();
    QFrame *makeChoicePanel(
        const QString &panelName, const QString &imageName, const QString &englishText, QLabel *&caption);
    void paintChoice(QFrame *panel, bool selected);
    QString choiceLine(const QString &english, const QLabel *caption) const;
    void sendFinished();
    void setBusy(bool busy);

    QString m_endpoint;
    int m_timeoutMs;
    QFrame *m_panel4 = nullptr;
    QFrame *m_panel5 = nullptr;
    QLabel *m_caption4 = nullptr;
    QLabel *m_caption5 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QPlainTextEdit *m_memo1 = nullptr;
    QLineEdit *m_edit1 = nullptr;
    QPushButton *m_bitBtn1 = nullptr;
    bool m_likeSelected = false;
    bool m_dislikeSelected = false;
    QPointer<ServiceCall> m_call;
    bool m_cursorSet = false;
};
