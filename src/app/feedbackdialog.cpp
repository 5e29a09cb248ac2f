// The feedback dialog: a like or dislike, a comment and an optional e-mail
// address, sent to the maker's web service.
#include "app/feedbackdialog.h"

#include "core/appinfo.h"
#include "desktop/desktop.h"
#include "i18n/textlookup.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The textChanged handler in buildWidgets cuts the memo to this many characters; the e-mail
// field's own maxLength enforces the second limit.
constexpr int MemoMaxLength = 10000;
constexpr int EmailMaxLength = 100;

// Kept in English: captions translate them through TextLookup::text, choiceLine sends them as they
// are, and makeChoicePanel compares against LikeText to pick the icon.
const QString LikeText = TextLookup::key(QStringLiteral("I like it!"));
const QString DislikeText = TextLookup::key(QStringLiteral("I dislike it!"));

// Sizes are in pixels, not points, so the text keeps the same pixel size as the fixed widget sizes
// set in buildWidgets.
QFont pixelFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

// A fixed-size dialog with title, system menu and close box; buildWidgets runs here, so every
// widget pointer is set before a signal can reach a slot.
FeedbackDialog::FeedbackDialog(QWidget *parent, QString endpoint, int timeoutMs)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_endpoint(std::move(endpoint))
    , m_timeoutMs(timeoutMs)
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    setModal(true);
    setFont(pixelFont(11));
    buildWidgets();
}

// If the dialog is destroyed while still marked busy, the override cursor is restored; setBusy
// does nothing when no cursor was pushed.
FeedbackDialog::~FeedbackDialog()
{
    setBusy(false);
}

void FeedbackDialog::showDialog(QWidget *parent)
{
    // WA_DeleteOnClose frees the dialog once exec's event loop ends, so each call shows a fresh
    // form with empty fields.
    auto *form = new FeedbackDialog(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->exec();
}

// caption is an out-parameter, so the caller's member receives the label; event filters on the
// panel, picture and caption all send a left click to eventFilter.
QFrame *FeedbackDialog::makeChoicePanel(const QString &name, const QString &englishText, QLabel *&caption)
{
    auto *panel = new QFrame(this);
    panel->setObjectName(name + QStringLiteral("Panel"));
    panel->setCursor(Qt::PointingHandCursor);
    panel->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 2, 6, 2);

    auto *image = new QLabel(panel);
    image->setObjectName(name + QStringLiteral("Image"));
    image->setFixedSize(32, 32);
    // Any text other than LikeText gets the "no" icon.
    const bool like = englishText == LikeText;
    image->setPixmap(
        style()->standardIcon(like ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton).pixmap(32, 32));
    image->installEventFilter(this);
    row->addWidget(image);

    caption = new QLabel(panel);
    caption->setObjectName(name + QStringLiteral("Caption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(pixelFont(16));
    caption->setAlignment(Qt::AlignCenter);
    caption->setText(TextLookup::text(englishText));
    caption->installEventFilter(this);
    row->addWidget(caption, 1);

    panel->installEventFilter(this);
    // New panels start unselected: raised, in button colours.
    paintChoice(panel, false);
    return panel;
}

void FeedbackDialog::buildWidgets()
{
    setWindowTitle(TextLookup::text(QStringLiteral("%1 feedback")).arg(appInfo().productName));
    // The width and height are fixed. The choice strip (46), e-mail strip (30) and bottom bar (39)
    // have fixed heights, so the message edit takes whatever height remains.
    setFixedSize(525, 326);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *choices = new QWidget(this);
    choices->setFixedHeight(46);
    auto *choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(0);
    m_likePanel = makeChoicePanel(QStringLiteral("like"), LikeText, m_likeCaption);
    m_dislikePanel = makeChoicePanel(QStringLiteral("dislike"), DislikeText, m_dislikeCaption);
    choiceRow->addWidget(m_likePanel, 1);
    choiceRow->addWidget(m_dislikePanel, 1);
    layout->addWidget(choices);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 4);
    body->setSpacing(4);
    m_appreciationLabel
        = new QLabel(TextLookup::text(QStringLiteral("We would really appreciate your feedback.")), this);
    m_appreciationLabel->setObjectName(QStringLiteral("appreciationLabel"));
    m_appreciationLabel->setTextFormat(Qt::PlainText);
    m_appreciationLabel->setFont(pixelFont(16));
    body->addWidget(m_appreciationLabel);
    m_questionLabel = new QLabel(TextLookup::text(QStringLiteral("What did you like or dislike?")), this);
    m_questionLabel->setObjectName(QStringLiteral("questionLabel"));
    m_questionLabel->setTextFormat(Qt::PlainText);
    m_questionLabel->setFont(pixelFont(13, true));
    body->addWidget(m_questionLabel);

    m_messageEdit = new QPlainTextEdit(this);
    m_messageEdit->setObjectName(QStringLiteral("messageEdit"));
    m_messageEdit->setFont(pixelFont(13));
    m_messageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_messageEdit->setTabChangesFocus(true);
    m_messageEdit->setAccessibleName(m_questionLabel->text());
    // A paste past the limit is cut back, and the cursor returns to where it was, capped at the
    // limit. For example, a cursor at 10005 leaves 10000 characters with the cursor at 10000.
    // setPlainText emits textChanged again, but that call sees a short enough text and returns.
    connect(m_messageEdit, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_messageEdit->toPlainText();
        if (text.size() <= MemoMaxLength)
            return;
        const int position = qMin(m_messageEdit->textCursor().position(), MemoMaxLength);
        m_messageEdit->setPlainText(text.left(MemoMaxLength));
        QTextCursor cursor = m_messageEdit->textCursor();
        cursor.setPosition(position);
        m_messageEdit->setTextCursor(cursor);
    });
    body->addWidget(m_messageEdit, 1);

    auto *emailRow = new QHBoxLayout;
    emailRow->setSpacing(6);
    m_emailLabel = new QLabel(TextLookup::text(QStringLiteral("Include my e-mail:")), this);
    m_emailLabel->setObjectName(QStringLiteral("emailLabel"));
    m_emailLabel->setTextFormat(Qt::PlainText);
    m_emailLabel->setFont(pixelFont(13));
    m_emailLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_emailEdit = new QLineEdit(this);
    m_emailEdit->setObjectName(QStringLiteral("emailEdit"));
    m_emailEdit->setFont(pixelFont(13));
    m_emailEdit->setMaxLength(EmailMaxLength);
    m_emailLabel->setBuddy(m_emailEdit);
    emailRow->addWidget(m_emailLabel);
    emailRow->addWidget(m_emailEdit, 1);
    // The e-mail row sits in its own fixed-height widget, so only the message edit stretches
    // vertically.
    auto *emailStrip = new QWidget(this);
    emailStrip->setFixedHeight(30);
    emailStrip->setLayout(emailRow);
    emailRow->setContentsMargins(0, 0, 0, 0);
    body->addWidget(emailStrip);
    layout->addLayout(body, 1);

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(39);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(8, 3, 8, 3);
    bottomRow->addStretch();
    m_sendButton = new QPushButton(TextLookup::text(QStringLiteral("Send")), bottom);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setFont(pixelFont(16));
    m_sendButton->setFixedSize(172, 33);
    m_sendButton->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // No default button: Enter in the e-mail field does not send.
    m_sendButton->setAutoDefault(false);
    m_sendButton->setDefault(false);
    connect(m_sendButton, &QPushButton::clicked, this, &FeedbackDialog::send);
    bottomRow->addWidget(m_sendButton);
    layout->addWidget(bottom);

    // The dialog is centred on the primary screen's available area; with no screen, placement is
    // left to the window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_messageEdit->setFocus();
}

void FeedbackDialog::paintChoice(QFrame *panel, bool selected)
{
    // Colours come from the application palette, not from the panel's current one, so repainting
    // never builds on an earlier selection. A selected panel gets Highlight colours and a sunken
    // frame.
    QPalette p = panel->palette();
    const QPalette standard = QApplication::palette(panel);
    p.setColor(QPalette::Window, standard.color(selected ? QPalette::Highlight : QPalette::Button));
    p.setColor(
        QPalette::WindowText, standard.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(p);
    panel->setFrameStyle(QFrame::Panel | (selected ? QFrame::Sunken : QFrame::Raised));
    panel->setLineWidth(2);
}

void FeedbackDialog::chooseLike()
{
    // A choice can be switched but not withdrawn.
    m_likeSelected = true;
    m_dislikeSelected = false;
    // Both panels are repainted, so the previous choice shows raised again.
    paintChoice(m_likePanel, true);
    paintChoice(m_dislikePanel, false);
}

// This mirrors chooseLike: after either call, exactly one of the two flags is true.
void FeedbackDialog::chooseDislike()
{
    m_dislikeSelected = true;
    m_likeSelected = false;
    paintChoice(m_dislikePanel, true);
    paintChoice(m_likePanel, false);
}

QString FeedbackDialog::choiceLine(const QString &english, const QLabel *caption) const
{
    // The maker always receives the English choice, and the translated one beside it.
    const QString shown = caption->text();
    return shown == english ? english : english + QStringLiteral(" (") + shown + QLatin1Char(')');
}

QString FeedbackDialog::feedbackText() const
{
    // The chosen line ends in a bare CR, then the memo follows with LF turned into CRLF and
    // trimmed by trimControls. If no choice is made, the text is the memo alone.
    QString text;
    if (m_likeSelected)
        text += choiceLine(LikeText, m_likeCaption) + QLatin1Char('\r');
    if (m_dislikeSelected)
        text += choiceLine(DislikeText, m_dislikeCaption) + QLatin1Char('\r');
    QString memo = m_messageEdit->toPlainText();
    memo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text + trimControls(memo);
}

bool FeedbackDialog::isValidEmail(const QString &trimmedAddress)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+")));
    return !trimmedAddress.isEmpty() && pattern.match(trimmedAddress).hasMatch();
}

void FeedbackDialog::send()
{
    // Only one send runs at a time; Send is also disabled while busy.
    if (m_call)
        return;
    // The memo is tested in the same form feedbackText sends it, so a memo that trimControls
    // reduces to nothing is refused with a beep.
    QString memo = m_messageEdit->toPlainText();
    memo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (trimControls(memo).isEmpty()) {
        // A choice alone is not sent.
        m_messageEdit->setFocus();
        Desktop::instance().beep();
        return;
    }
    // An empty address is allowed and simply left out of the request; a non-empty one must pass
    // isValidEmail.
    const QString email = trimControls(m_emailEdit->text());
    if (!email.isEmpty() && !isValidEmail(email)) {
        m_emailEdit->setFocus();
        Desktop::instance().message(this, Desktop::Icon::Critical,
            TextLookup::text(QStringLiteral("Failure")),
            TextLookup::text(QStringLiteral("Invalid e-mail address!")));
        return;
    }

    const AppInfo &info = appInfo();
    // Each field has the form name=value. The e-mail field is added only when an address was
    // given.
    QStringList fields {
        QStringLiteral("cmd=feedback"),
        QStringLiteral("appname=") + info.baseCaption,
        QStringLiteral("version=") + info.versionText,
        QStringLiteral("feedback=") + feedbackText(),
    };
    if (!email.isEmpty())
        fields.append(QStringLiteral("email=") + email);

    // The window stays responsive while the service answers; the cursor
    // shows that work goes on, and Send waits for the answer.
    setBusy(true);
    // The text and the e-mail address are the user's own: never in clear text.
    m_call = new ServiceCall(m_endpoint, fields, m_timeoutMs, this, ServiceTransport::HttpsOnly);
    // sendFinished is the only handler of the answer. m_call is a QPointer, so it reads null once
    // the call object is destroyed, which keeps send's guard and isSending accurate.
    connect(m_call, &ServiceCall::finished, this, &FeedbackDialog::sendFinished);
    m_call->start();
}

void FeedbackDialog::sendFinished()
{
    // The answer is read before the call is released. deleteLater is used because this runs from
    // the call's own finished signal, and clear() lets Send start a new call.
    const ServiceAnswer answer = m_call->answer();
    m_call->deleteLater();
    m_call.clear();
    setBusy(false);

    // Success needs both ok and a body that is exactly OK after trimControls; any other answer
    // keeps the dialog open and shows the failure box.
    if (answer.ok && trimControls(answer.text) == QStringLiteral("OK")) {
        Desktop::instance().message(this, Desktop::Icon::Information,
            TextLookup::text(QStringLiteral("Success")),
            TextLookup::text(QStringLiteral("Your feedback is received.")) + QStringLiteral("\n\n")
                + TextLookup::text(QStringLiteral("Thank you!")));
        accept();
        return;
    }
    // The dialog keeps the user's text and choice for another try.
    QString text
        = TextLookup::text(QStringLiteral("Something went wrong. Your feedback could not be delivered."));
    // The secure-connection sentence is added only when the HTTPS connection itself failed.
    if (answer.httpsFailed) {
        text += QStringLiteral("\n\n")
            + TextLookup::text(QStringLiteral(
                "Feedback is sent over a secure connection only, and no secure connection could be made."));
    }
    text += QStringLiteral("\n\n") + TextLookup::text(QStringLiteral("Please try again later."));
    Desktop::instance().message(
        this, Desktop::Icon::Critical, TextLookup::text(QStringLiteral("Failure")), text);
}

void FeedbackDialog::setBusy(bool busy)
{
    // m_cursorSet pairs each pushed override cursor with exactly one restore, so repeated calls
    // and the calls from done and the destructor never pop the cursor stack twice.
    if (busy == m_cursorSet)
        return;
    m_cursorSet = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    // Send is disabled while busy and enabled again afterwards.
    if (m_sendButton)
        m_sendButton->setEnabled(!busy);
}

void FeedbackDialog::done(int result)
{
    // A running call is first disconnected from this dialog, so its finished signal cannot reach
    // sendFinished, and is then deleted at once; the QPointer then reads null.
    if (m_call) {
        m_call->disconnect(this);
        delete m_call.data();
    }
    setBusy(false);
    QDialog::done(result);
}

bool FeedbackDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on a panel, its picture or its caption picks that choice and is
    // consumed; every other event goes to QDialog.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == m_likePanel || m_likePanel->isAncestorOf(widget))) {
            chooseLike();
            return true;
        }
        if (widget && (widget == m_dislikePanel || m_dislikePanel->isAncestorOf(widget))) {
            chooseDislike();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
