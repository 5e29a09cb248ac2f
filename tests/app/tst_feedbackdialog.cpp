// The feedback dialog: its layout, the choice panels, validation, and sending
// to a stand-in service on 127.0.0.1.
#include "app/feedbackdialog.h"
#include "core/appinfo.h"
#include "fakemakerservice.h"
#include "i18n/textlookup.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The message texts are compared whole against what FakeDesktop recorded, paragraph breaks
// included.
const QString SuccessText = u"Your feedback is received.\n\nThank you!"_s;
const QString FailureText
    = u"Something went wrong. Your feedback could not be delivered.\n\nPlease try again later."_s;
// This text is shown when the https request itself failed. In answers that is the httpsFailed
// column.
const QString NoSecureConnectionText = u"Something went wrong. Your feedback could not be delivered.\n\n"
                                       u"Feedback is sent over a secure connection only, and no secure "
                                       u"connection could be made.\n\nPlease try again later."_s;

// A dialog on the stand-in service, shown so that focus and keys work.
struct Fixture
{
    // The dialog sends to the service's endpoint with the given timeout in milliseconds. The
    // controls are found by object name and stay null if missing, which layout checks.
    explicit Fixture(FakeMakerService &service, int timeoutMs = 2000)
        : form(std::make_unique<FeedbackDialog>(nullptr, service.endpoint(u"/lumacue/feedback"_s), timeoutMs))
    {
        form->show();
        // Focus checks (hasFocus) and key clicks need the dialog to be the active window, not just
        // visible.
        QApplication::setActiveWindow(form.get());
        memo = form->findChild<QPlainTextEdit *>(u"messageEdit"_s);
        email = form->findChild<QLineEdit *>(u"emailEdit"_s);
        send = form->findChild<QPushButton *>(u"sendButton"_s);
        like = form->findChild<QFrame *>(u"likePanel"_s);
        dislike = form->findChild<QFrame *>(u"dislikePanel"_s);
    }
    std::unique_ptr<FeedbackDialog> form;
    QPlainTextEdit *memo = nullptr;
    QLineEdit *email = nullptr;
    QPushButton *send = nullptr;
    QFrame *like = nullptr;
    QFrame *dislike = nullptr;
};

bool looksSelected(const QFrame *panel)
{
    // Both marks are needed: a sunken frame alone, or the highlight colour alone, does not count
    // as selected.
    return panel->frameShadow() == QFrame::Sunken
        && panel->palette().color(QPalette::Window) == QApplication::palette().color(QPalette::Highlight);
}

} // namespace

class TestFeedbackDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void choicePanels();
    void emailPattern_data();
    void emailPattern();
    void emptyFeedbackIsNotSent_data();
    void emptyFeedbackIsNotSent();
    void invalidEmailIsNotSent();
    void sends_data();
    void sends();
    void translatedChoiceIsSentBesideTheEnglish();
    void answers_data();
    void answers();
    void failureKeepsTheTextAndResends();
    void waitCursorWhileSending();
    void escapeCloses_data();
    void escapeCloses();
    void closingWhileSendingDropsTheRequest();

private:
    std::unique_ptr<TestCertificate> m_cert;
    std::unique_ptr<FakeMakerService> m_service;
    std::unique_ptr<FakeDesktop> m_desktop;
};

void TestFeedbackDialog::initTestCase()
{
    // One certificate serves every test; a fresh service is built on it in init.
    m_cert = std::make_unique<TestCertificate>();
    QVERIFY2(m_cert->isValid(), qPrintable(m_cert->error));
    setAppInfo(programAppInfo());
}

void TestFeedbackDialog::init()
{
    // Each test starts with no translations loaded, so German from the translated test cannot leak
    // into the others.
    TextLookup::reset();
    m_desktop = std::make_unique<FakeDesktop>();
    m_service = std::make_unique<FakeMakerService>(m_cert->certificate, m_cert->key);
    // By default the https answer is OK, so a send succeeds unless a test plans otherwise.
    m_service->https.body = "OK";
}

void TestFeedbackDialog::cleanup()
{
    // The service is dropped before the desktop, and translations are cleared again after each
    // test.
    m_service.reset();
    m_desktop.reset();
    TextLookup::reset();
}

void TestFeedbackDialog::layout()
{
    Fixture f(*m_service);
    QCOMPARE(f.form->windowTitle(), u"Lumacue feedback"_s);
    QCOMPARE(f.form->size(), QSize(525, 326));
    QVERIFY(f.form->isModal());
    QVERIFY(f.memo && f.email && f.send && f.like && f.dislike);
    QCOMPARE(f.form->findChild<QLabel *>(u"likeCaption"_s)->text(), u"I like it!"_s);
    QCOMPARE(f.form->findChild<QLabel *>(u"dislikeCaption"_s)->text(), u"I dislike it!"_s);
    QCOMPARE(f.form->findChild<QLabel *>(u"appreciationLabel"_s)->text(),
        u"We would really appreciate your feedback."_s);
    QCOMPARE(f.form->findChild<QLabel *>(u"questionLabel"_s)->text(), u"What did you like or dislike?"_s);
    QCOMPARE(f.form->findChild<QLabel *>(u"emailLabel"_s)->text(), u"Include my e-mail:"_s);
    QCOMPARE(f.send->text(), u"Send"_s);
    QCOMPARE(f.send->size(), QSize(172, 33));
    // Send is never the default button, neither explicitly nor by autoDefault.
    QVERIFY(!f.send->isDefault() && !f.send->autoDefault());
    QCOMPARE(f.email->maxLength(), 100);
    QCOMPARE(f.like->height(), 46);
    QVERIFY(!looksSelected(f.like) && !looksSelected(f.dislike));

    // The memo holds at most 10000 characters.
    f.memo->setPlainText(QString(10005, u'x'));
    QCOMPARE(f.memo->toPlainText().size(), 10000);
}

void TestFeedbackDialog::choicePanels()
{
    Fixture f(*m_service);
    QTest::mouseClick(f.like, Qt::LeftButton);
    QVERIFY(f.form->likeSelected() && !f.form->dislikeSelected());
    QVERIFY(looksSelected(f.like) && !looksSelected(f.dislike));

    // The picture switches too; the chosen panel cannot be withdrawn.
    QTest::mouseClick(f.form->findChild<QLabel *>(u"dislikeImage"_s), Qt::LeftButton);
    QVERIFY(!f.form->likeSelected() && f.form->dislikeSelected());
    QVERIFY(!looksSelected(f.like) && looksSelected(f.dislike));
    // Clicking the chosen panel again leaves it chosen: there is no way back to no choice.
    QTest::mouseClick(f.dislike, Qt::LeftButton);
    QVERIFY(f.form->dislikeSelected());
    QVERIFY(looksSelected(f.dislike));
    // The unchosen panel goes back to the palette's Button colour.
    QCOMPARE(f.like->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

void TestFeedbackDialog::emailPattern_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    QTest::newRow("simple") << u"me@talvexa.example"_s << true;
    QTest::newRow("several dots in the domain") << u"first.last+tag@mail.talvexa.co.uk"_s << true;
    QTest::newRow("underscore and hyphens") << u"a_b-c@x-y.org"_s << true;
    QTest::newRow("no dot after the at sign") << u"me@localhost"_s << false;
    QTest::newRow("ends in a dot") << u"me@talvexa.example."_s << false;
    QTest::newRow("ends in a hyphen") << u"me@talvexa.example-"_s << false;
    QTest::newRow("accented letter") << u"m\u00e9@talvexa.example"_s << false;
    QTest::newRow("two at signs") << u"me@@talvexa.example"_s << false;
    QTest::newRow("blank inside") << u"m e@talvexa.example"_s << false;
    QTest::newRow("nothing before the at sign") << u"@talvexa.example"_s << false;
    QTest::newRow("line break at the end") << u"me@talvexa.example\n"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestFeedbackDialog::emailPattern()
{
    QFETCH(QString, address);
    // QTEST compares isValidEmail with the row's "valid" column.
    QTEST(FeedbackDialog::isValidEmail(address), "valid");
}

void TestFeedbackDialog::emptyFeedbackIsNotSent_data()
{
    QTest::addColumn<QString>("memo");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks and line breaks") << u"  \n\t \n "_s;
}

void TestFeedbackDialog::emptyFeedbackIsNotSent()
{
    QFETCH(QString, memo);
    Fixture f(*m_service);
    // A choice is made, yet the memo's emptiness alone decides. Blanks, tabs and line breaks count
    // as empty.
    QTest::mouseClick(f.like, Qt::LeftButton); // a choice alone is not sent
    f.memo->setPlainText(memo);
    f.email->setFocus();
    QTest::mouseClick(f.send, Qt::LeftButton);
    // The refusal is one beep with no message box. QTRY then waits for focus to move back to the
    // memo.
    QCOMPARE(m_desktop->beeps, 1);
    QVERIFY(m_desktop->messages.isEmpty());
    QTRY_VERIFY(f.memo->hasFocus());
    QVERIFY(!f.form->isSending());
    QVERIFY(f.form->isVisible());
}

void TestFeedbackDialog::invalidEmailIsNotSent()
{
    Fixture f(*m_service);
    f.memo->setPlainText(u"Nice"_s);
    // The blanks around the address are trimmed before the check. "me@localhost" then fails for
    // lack of a dot after the at sign, as in emailPattern, and focus goes to the e-mail field.
    f.email->setText(u" me@localhost "_s);
    f.memo->setFocus();
    QTest::mouseClick(f.send, Qt::LeftButton);
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages.first().icon, Desktop::Icon::Critical);
    QCOMPARE(m_desktop->messages.first().caption, u"Failure"_s);
    QCOMPARE(m_desktop->messages.first().text, u"Invalid e-mail address!"_s);
    QTRY_VERIFY(f.email->hasFocus());
    QVERIFY(!f.form->isSending());
}

void TestFeedbackDialog::sends_data()
{
    QTest::addColumn<int>("choice"); // 0 none, 4 like, 5 dislike
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("feedback");
    QTest::addColumn<QString>("emailLine"); // null: no e-mail line

    // feedbackText puts the choice's caption, a "\r", then the memo. Only when a choice is made
    // does the caption come first.
    QTest::newRow("like, no e-mail") << 4 << u"Great tool"_s << QString() << u"I like it!\rGreat tool"_s
                                     << QString();
    QTest::newRow("dislike, trimmed e-mail") << 5 << u"Too slow"_s << u"  me@talvexa.example\t"_s
                                             << u"I dislike it!\rToo slow"_s << u"email=me@talvexa.example"_s;
    // The memo is trimmed whole, and its inner line breaks become "\r\n": "\n  a=b\nsecond line
    // \n\n" gives "a=b\r\nsecond line". An e-mail of blanks only gives no e-mail line, and an "="
    // in the memo is sent as it stands.
    QTest::newRow("no choice, trimmed memo with = and lines")
        << 0 << u"\n  a=b\nsecond line \n\n"_s << u"   "_s << u"a=b\r\nsecond line"_s << QString();
}

void TestFeedbackDialog::sends()
{
    QFETCH(int, choice);
    QFETCH(QString, memo);
    QFETCH(QString, email);
    QFETCH(QString, feedback);
    QFETCH(QString, emailLine);

    Fixture f(*m_service);
    QSignalSpy accepted(f.form.get(), &QDialog::accepted);
    if (choice == 4)
        QTest::mouseClick(f.like, Qt::LeftButton);
    if (choice == 5)
        QTest::mouseClick(f.dislike, Qt::LeftButton);
    f.memo->setPlainText(memo);
    f.email->setText(email);
    QCOMPARE(f.form->feedbackText(), feedback);
    QTest::mouseClick(f.send, Qt::LeftButton);
    // accepted.wait spins the event loop until the answer has come back and the dialog has closed.
    QVERIFY(accepted.wait(5000));

    QCOMPARE(m_service->requests.size(), 1);
    QCOMPARE(m_service->requests.first().path, QByteArray("/lumacue/feedback"));
    // The fields go in this order: cmd, appname, version, feedback, then e-mail only when one is
    // given. The list is compared in order, so order and count both matter.
    QStringList expected { u"cmd=feedback"_s, u"appname=TALVEXA - Lumacue"_s, u"version=2.6"_s,
        u"feedback="_s + feedback };
    if (!emailLine.isNull())
        expected << emailLine;
    QCOMPARE(m_service->requests.first().fields(), expected);
    QCOMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages.first().icon, Desktop::Icon::Information);
    QCOMPARE(m_desktop->messages.first().caption, u"Success"_s);
    QCOMPARE(m_desktop->messages.first().text, SuccessText);
    QVERIFY(!f.form->isVisible());
    // No override cursor is left: the busy cursor set while sending is taken down again.
    QVERIFY(!QApplication::overrideCursor());
}

void TestFeedbackDialog::translatedChoiceIsSentBesideTheEnglish()
{
    QTemporaryDir languages;
    // The CSV maps 1031 to German.lang.txt, whose lines have the form "{English}translation".
    writeBytes(languages.filePath(u"LanguageCodes.csv"_s), "1031,German.lang.txt\r\n");
    writeBytes(languages.filePath(u"German.lang.txt"_s),
        QStringLiteral("{I like it!}Gef\u00e4llt mir!\r\n{I dislike it!}Gef\u00e4llt mir nicht!\r\n"
                       "{Success}Erfolg\r\n")
            .toUtf8());
    QVERIFY(TextLookup::load(languages.path(), 1031).ok());

    Fixture f(*m_service);
    QCOMPARE(f.form->findChild<QLabel *>(u"likeCaption"_s)->text(), u"Gef\u00e4llt mir!"_s);
    QTest::mouseClick(f.dislike, Qt::LeftButton);
    f.memo->setPlainText(u"Zu langsam"_s);
    // The choice goes out in English with the translation after it in brackets. The memo itself is
    // not translated.
    QCOMPARE(f.form->feedbackText(), u"I dislike it! (Gef\u00e4llt mir nicht!)\rZu langsam"_s);
    QTest::mouseClick(f.send, Qt::LeftButton);
    QTRY_COMPARE(m_desktop->messages.size(), 1);
    // The box caption is translated, since {Success} has a German entry.
    QCOMPARE(m_desktop->messages.first().caption, u"Erfolg"_s);
    // Index 3 is the feedback field, by the field order checked in sends.
    QCOMPARE(m_service->requests.first().fields().at(3),
        u"feedback=I dislike it! (Gef\u00e4llt mir nicht!)\rZu langsam"_s);
}

void TestFeedbackDialog::answers_data()
{
    QTest::addColumn<QString>("https");
    QTest::addColumn<QString>("http");
    QTest::addColumn<bool>("arrived");
    QTest::addColumn<bool>("httpsFailed");

    QTest::newRow("OK") << u"200:OK"_s << u"refuse"_s << true << false;
    QTest::newRow("OK and a line break") << u"200:OK\r\n"_s << u"refuse"_s << true << false;
    // The text and the e-mail address never go out in clear text.
    QTest::newRow("no http after a refused https") << u"refuse"_s << u"200:OK"_s << false << true;
    QTest::newRow("lower case") << u"200:ok"_s << u"refuse"_s << false << false;
    QTest::newRow("more than OK") << u"200:OK, thanks"_s << u"refuse"_s << false << false;
    QTest::newRow("ERROR") << u"200:ERROR"_s << u"refuse"_s << false << false;
    QTest::newRow("both refused") << u"refuse"_s << u"refuse"_s << false << true;
}

void TestFeedbackDialog::answers()
{
    QFETCH(QString, https);
    QFETCH(QString, http);
    QFETCH(bool, arrived);
    QFETCH(bool, httpsFailed);

    // A plan is either "refuse" or "status:body". For "200:OK, thanks", section gives status 200
    // and body "OK, thanks". A section from 1 onwards keeps any later colon in the body.
    const auto plan = [](const QString &text) {
        FakeMakerService::Answer a;
        a.refuse = text == u"refuse"_s;
        if (!a.refuse) {
            a.status = text.section(u':', 0, 0).toInt();
            a.body = text.section(u':', 1).toUtf8();
        }
        return a;
    };
    m_service->https = plan(https);
    m_service->http = plan(http);

    Fixture f(*m_service);
    f.memo->setPlainText(u"Hello"_s);
    QTest::mouseClick(f.send, Qt::LeftButton);
    QTRY_COMPARE(m_desktop->messages.size(), 1);
    const FakeDesktop::Message &box = m_desktop->messages.first();
    // Only a body of exactly "OK", optionally followed by "\r\n", counts as arrived. "ok", "OK,
    // thanks" and "ERROR" all fail.
    QCOMPARE(box.caption, arrived ? u"Success"_s : u"Failure"_s);
    // A refused https gives the secure-connection text even when http would answer OK.
    QCOMPARE(box.text, arrived ? SuccessText : httpsFailed ? NoSecureConnectionText : FailureText);
    QCOMPARE(box.icon, arrived ? Desktop::Icon::Information : Desktop::Icon::Critical);
    QCOMPARE(f.form->isVisible(), !arrived);
    // Every recorded request went over https; none fell back to http.
    for (const FakeMakerService::Request &request : std::as_const(m_service->requests))
        QVERIFY(request.https);
}

void TestFeedbackDialog::failureKeepsTheTextAndResends()
{
    // ERROR with status 200 still fails, so the dialog stays open with everything kept.
    m_service->https.body = "ERROR";
    Fixture f(*m_service);
    QTest::mouseClick(f.like, Qt::LeftButton);
    f.memo->setPlainText(u"Works well"_s);
    f.email->setText(u"me@talvexa.example"_s);
    QTest::mouseClick(f.send, Qt::LeftButton);
    QTRY_COMPARE(m_desktop->messages.size(), 1);
    QVERIFY(f.form->isVisible());
    QCOMPARE(f.memo->toPlainText(), u"Works well"_s);
    QVERIFY(f.form->likeSelected());
    QVERIFY(f.send->isEnabled());

    m_service->https.body = "OK";
    QTest::mouseClick(f.send, Qt::LeftButton);
    QTRY_COMPARE(m_desktop->messages.size(), 2);
    QCOMPARE(m_desktop->messages.last().caption, u"Success"_s);
    QCOMPARE(m_service->requests.size(), 2);
    // The second send repeats the first field for field, choice and e-mail included.
    QCOMPARE(m_service->requests.at(1).fields(), m_service->requests.at(0).fields());
}

void TestFeedbackDialog::waitCursorWhileSending()
{
    // Neither request is answered, so only the 300 ms timeout ends the send.
    m_service->https.hang = true;
    m_service->http.hang = true;
    Fixture f(*m_service, 300);
    f.memo->setPlainText(u"Hello"_s);
    QTest::mouseClick(f.send, Qt::LeftButton);
    QVERIFY(f.form->isSending());
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QVERIFY(!f.send->isEnabled());
    // Send is disabled, so this click starts no second request; the count of one below shows it.
    QTest::mouseClick(f.send, Qt::LeftButton); // no second request meanwhile

    QTRY_COMPARE(m_desktop->messages.size(), 1);
    QCOMPARE(m_desktop->messages.first().caption, u"Failure"_s);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(f.send->isEnabled());
    // One request only: after https times out, nothing is tried over http.
    QCOMPARE(m_service->requests.size(), 1); // https only
}

void TestFeedbackDialog::escapeCloses_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("memo") << u"messageEdit"_s;
    QTest::newRow("e-mail field") << u"emailEdit"_s;
    QTest::newRow("Send") << u"sendButton"_s;
}

void TestFeedbackDialog::escapeCloses()
{
    QFETCH(QString, control);
    Fixture f(*m_service);
    QSignalSpy rejected(f.form.get(), &QDialog::rejected);
    f.memo->setPlainText(u"not sent"_s);
    QWidget *target = f.form->findChild<QWidget *>(control);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Escape rejects the dialog from each of the three controls. The unsent memo is dropped and no
    // request is made.
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(!f.form->isVisible());
    QVERIFY(m_service->requests.isEmpty());
}

void TestFeedbackDialog::closingWhileSendingDropsTheRequest()
{
    m_service->https.hang = true;
    // The 60-second timeout is far longer than the test, so only reject can end the send.
    Fixture f(*m_service, 60000);
    f.memo->setPlainText(u"Hello"_s);
    QTest::mouseClick(f.send, Qt::LeftButton);
    // The test waits until the service has the request, so reject is shown to drop a send that is
    // under way.
    QVERIFY(m_service->waitForRequests(1));
    f.form->reject();
    QVERIFY(!f.form->isSending());
    QVERIFY(!QApplication::overrideCursor());
    // Dropping the send shows no box, and the busy cursor goes with it.
    QVERIFY(m_desktop->messages.isEmpty());
}

LUMACUE_WINDOW_TEST_MAIN(TestFeedbackDialog)
#include "tst_feedbackdialog.moc"
