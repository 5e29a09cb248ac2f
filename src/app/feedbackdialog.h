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

class FeedbackDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackDialog)

public:
    // endpoint and time-out are the maker's unless a test points elsewhere.
    explicit FeedbackDialog(QWidget *parent = nullptr,
        QString endpoint = QStringLiteral(LUMACUE_FEEDBACK_ENDPOINT), int timeoutMs = FeedbackTimeoutMs);
    ~FeedbackDialog() override;

    // Help > Send Feedback: a fresh dialog, modal, freed when it closes.
    static void showDialog(QWidget *parent);

    static bool isValidEmail(const QString &trimmedAddress);

    void chooseLike(); // "I like it!"
    void chooseDislike(); // "I dislike it!"
    void send(); // Send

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
    void buildWidgets();
    // The panel, picture and caption of one choice, named name + "Panel",
    // "Image" and "Caption".
    QFrame *makeChoicePanel(const QString &name, const QString &englishText, QLabel *&caption);
    void paintChoice(QFrame *panel, bool selected);
    QString choiceLine(const QString &english, const QLabel *caption) const;
    void sendFinished();
    void setBusy(bool busy);

    QString m_endpoint;
    int m_timeoutMs;
    QFrame *m_likePanel = nullptr;
    QFrame *m_dislikePanel = nullptr;
    QLabel *m_likeCaption = nullptr;
    QLabel *m_dislikeCaption = nullptr;
    QLabel *m_appreciationLabel = nullptr;
    QLabel *m_questionLabel = nullptr;
    QLabel *m_emailLabel = nullptr;
    QPlainTextEdit *m_messageEdit = nullptr;
    QLineEdit *m_emailEdit = nullptr;
    QPushButton *m_sendButton = nullptr;
    bool m_likeSelected = false;
    bool m_dislikeSelected = false;
    QPointer<ServiceCall> m_call;
    bool m_cursorSet = false;
};
