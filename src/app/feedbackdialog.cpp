// The feedback dialog: a like or dislike, a comment and an optional e-mail
// address, sent to the maker's web service.
#include "app/feedbackdialog.h"

#include "core/appinfo.h"
#include "app/desktop.h"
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

constexpr int MemoMaxLength = 10000;
constexpr int EmailMaxLength = 100;

const QString LikeText = QStringLiteral("I like it!");
const QString DislikeText = QStringLiteral("I dislike it!");

QFont pixelFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TFeedbackForm::TFeedbackForm(QWidget *parent, QString endpoint, int timeoutMs)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_endpoint(std::move(endpoint))
    , m_timeoutMs(timeoutMs)
{
    setObjectName(QStringLiteral("FeedbackForm"));
    setModal(true);
    setFont(pixelFont(11));
    FormCreate();
}

TFeedbackForm::~TFeedbackForm()
{
    setBusy(false);
}

void TFeedbackForm::SendFeedback1Click(QWidget *parent)
{
    auto *form = new TFeedbackForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->exec();
}

QFrame *TFeedbackForm::makeChoicePanel(
    const QString &panelName, const QString &imageName, const QString &englishText, QLabel *&caption)
{
    auto *panel = new QFrame(this);
    panel->setObjectName(panelName);
    panel->setCursor(Qt::PointingHandCursor);
    panel->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 2, 6, 2);

    auto *image = new QLabel(panel);
    image->setObjectName(imageName);
    image->setFixedSize(32, 32);
    const bool like = englishText == LikeText;
    image->setPixmap(
        style()->standardIcon(like ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton).pixmap(32, 32));
    image->installEventFilter(this);
    row->addWidget(image);

    caption = new QLabel(panel);
    caption->setObjectName(panelName + QStringLiteral("Caption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(pixelFont(16));
    caption->setAlignment(Qt::AlignCenter);
    caption->setText(TextLookup::text(englishText));
    caption->installEventFilter(this);
    row->addWidget(caption, 1);

    panel->installEventFilter(this);
    paintChoice(panel, false);
    return panel;
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(appInfo().productName + QLatin1Char(' ') + TextLookup::text(QStringLiteral("feedback")));
    setFixedSize(525, 326);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *choices = new QWidget(this);
    choices->setFixedHeight(46);
    auto *choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(0);
    m_panel4 = makeChoicePanel(QStringLiteral("Panel4"), QStringLiteral("Image1"), LikeText, m_caption4);
    m_panel5 = makeChoicePanel(QStringLiteral("Panel5"), QStringLiteral("Image2"), DislikeText, m_caption5);
    choiceRow->addWidget(m_panel4, 1);
    choiceRow->addWidget(m_panel5, 1);
    layout->addWidget(choices);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 4);
    body->setSpacing(4);
    m_label1
        = new QLabel(TextLookup::text(QStringLiteral("We would really appreciate your feedback.")), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setFont(pixelFont(16));
    body->addWidget(m_label1);
    m_label2 = new QLabel(TextLookup::text(QStringLiteral("What did you like or dislike?")), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setTextFormat(Qt::PlainText);
    m_label2->setFont(pixelFont(13, true));
    body->addWidget(m_label2);

    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo1->setFont(pixelFont(13));
    m_memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo1->setTabChangesFocus(true);
    connect(m_memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_memo1->toPlainText();
        if (text.size() <= MemoMaxLength)
            return;
        const int position = qMin(m_memo1->textCursor().position(), MemoMaxLength);
        m_memo1->setPlainText(text.left(MemoMaxLength));
        QTextCursor cursor = m_memo1->textCursor();
        cursor.setPosition(position);
        m_memo1->setTextCursor(cursor);
    });
    body->addWidget(m_memo1, 1);

    auto *emailRow = new QHBoxLayout;
    emailRow->setSpacing(6);
    m_label3 = new QLabel(TextLookup::text(QStringLiteral("Include my e-mail:")), this);
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_label3->setTextFormat(Qt::PlainText);
    m_label3->setFont(pixelFont(13));
    m_label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setFont(pixelFont(13));
    m_edit1->setMaxLength(EmailMaxLength);
    m_label3->setBuddy(m_edit1);
    emailRow->addWidget(m_label3);
    emailRow->addWidget(m_edit1, 1);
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
    m_bitBtn1 = new QPushButton(TextLookup::text(QStringLiteral("Send")), bottom);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    m_bitBtn1->setFont(pixelFont(16));
    m_bitBtn1->setFixedSize(172, 33);
    m_bitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // No default button: Enter in the e-mail field does not send.
    m_bitBtn1->setAutoDefault(false);
    m_bitBtn1->setDefault(false);
    connect(m_bitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    bottomRow->addWidget(m_bitBtn1);
    layout->addWidget(bottom);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_memo1->setFocus();
}

void TFeedbackForm::paintChoice(QFrame *panel, bool selected)
{
    QPalette p = panel->palette();
    const QPalette standard = QApplication::palette(panel);
    p.setColor(QPalette::Window, standard.color(selected ? QPalette::Highlight : QPalette::Button));
    p.setColor(
        QPalette::WindowText, standard.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(p);
    panel->setFrameStyle(QFrame::Panel | (selected ? QFrame::Sunken : QFrame::Raised));
    panel->setLineWidth(2);
}

void TFeedbackForm::Image1Click()
{
    // A choice can be switched but not withdrawn.
    m_likeSelected = true;
    m_dislikeSelected = false;
    paintChoice(m_panel4, true);
    paintChoice(m_panel5, false);
}

void TFeedbackForm::Image2Click()
{
    m_dislikeSelected = true;
    m_likeSelected = false;
    paintChoice(m_panel5, true);
    paintChoice(m_panel4, false);
}

QString TFeedbackForm::choiceLine(const QString &english, const QLabel *caption) const
{
    // The maker always receives the English choice, and the translated one beside it.
    const QString shown = caption->text();
    return shown == english ? english : english + QStringLiteral(" (") + shown + QLatin1Char(')');
}

QString TFeedbackForm::feedbackText() const
{
    QString text;
    if (m_likeSelected)
        text += choiceLine(LikeText, m_caption4) + QLatin1Char('\r');
    if (m_dislikeSelected)
        text += choiceLine(DislikeText, m_caption5) + QLatin1Char('\r');
    QString memo = m_memo1->toPlainText();
    memo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text + trimControls(memo);
}

bool TFeedbackForm::isValidEmail(const QString &trimmedAddress)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+")));
    return !trimmedAddress.isEmpty() && pattern.match(trimmedAddress).hasMatch();
}

void TFeedbackForm::BitBtn1Click()
{
    if (m_call)
        return;
    QString memo = m_memo1->toPlainText();
    memo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (trimControls(memo).isEmpty()) {
        // A choice alone is not sent.
        m_memo1->setFocus();
        Desktop::instance().beep();
        return;
    }
    const QString email = trimControls(m_edit1->text());
    if (!email.isEmpty() && !isValidEmail(email)) {
        m_edit1->setFocus();
        Desktop::instance().message(this, Desktop::Icon::Critical,
            TextLookup::text(QStringLiteral("Failure")),
            TextLookup::text(QStringLiteral("Invalid e-mail address!")));
        return;
    }

    const AppInfo &info = appInfo();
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
    m_call = new ServiceCall(m_endpoint, fields, m_timeoutMs, this);
    connect(m_call, &ServiceCall::finished, this, &TFeedbackForm::sendFinished);
    m_call->start();
}

void TFeedbackForm::sendFinished()
{
    const ServiceAnswer answer = m_call->answer();
    m_call->deleteLater();
    m_call.clear();
    setBusy(false);

    if (answer.ok && trimControls(answer.text) == QStringLiteral("OK")) {
        Desktop::instance().message(this, Desktop::Icon::Information,
            TextLookup::text(QStringLiteral("Success")),
            TextLookup::text(QStringLiteral("Your feedback is received.")) + QStringLiteral("\n\n")
                + TextLookup::text(QStringLiteral("Thank you!")));
        accept();
        return;
    }
    // The dialog keeps the user's text and choice for another try.
    Desktop::instance().message(this, Desktop::Icon::Critical, TextLookup::text(QStringLiteral("Failure")),
        TextLookup::text(QStringLiteral("Something went wrong. Your feedback could not be delivered."))
            + QStringLiteral("\n\n") + TextLookup::text(QStringLiteral("Please try again later.")));
}

void TFeedbackForm::setBusy(bool busy)
{
    if (busy == m_cursorSet)
        return;
    m_cursorSet = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    if (m_bitBtn1)
        m_bitBtn1->setEnabled(!busy);
}

void TFeedbackForm::done(int result)
{
    if (m_call) {
        m_call->disconnect(this);
        delete m_call.data();
    }
    setBusy(false);
    QDialog::done(result);
}

bool TFeedbackForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == m_panel4 || m_panel4->isAncestorOf(widget))) {
            Image1Click();
            return true;
        }
        if (widget && (widget == m_panel5 || m_panel5->isAncestorOf(widget))) {
            Image2Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
