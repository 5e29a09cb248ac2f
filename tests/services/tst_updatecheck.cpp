// The update check's decisions, seen through its per-user store in a
// temporary folder and a stand-in service on 127.0.0.1.
#include "core/appinfo.h"
#include "fakemakerservice.h"
#include "services/updatecheck.h"
#include "support/testsupport.h"

#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed day is handed to the check through settings.today, so the daily counting never depends
// on the real clock.
const QDate Today(2024, 3, 15);
// A fixed US locale makes the stored date text predictable, whatever locale the test machine uses.
const QLocale UsLocale(QLocale::English, QLocale::UnitedStates);

QString todayText()
{
    // This is the same text the check writes to LastUpdateCheck, so the stored value can be
    // compared as a string.
    return UsLocale.toString(Today, QLocale::ShortFormat);
}

// An answer with every value at its fixed line.
QByteArray answer(const QString &version,
    const QString &urlLine = u"<url>https://talvexa.example/get</url>"_s,
    const QString &resultLine = u"<result>1</result>"_s, const QString &noticeLine = QString())
{
    // The lines come in a fixed order: version, address, date, result, size. The notice therefore
    // sits at the sixth line when it is given.
    QStringList lines { u"<version>"_s + version + u"</version>"_s, urlLine, u"<date>2024-01-01</date>"_s,
        resultLine, u"<size>12</size>"_s };
    // The check is for a null string, not an empty one, so QString() adds neither the notice line
    // nor the extra line.
    if (!noticeLine.isNull())
        lines << noticeLine << u"<extra>x</extra>"_s;
    return lines.join(u"\r\n"_s).toUtf8() + "\r\n";
}

} // namespace

// init and cleanup run around every test, so each test gets an empty store folder and a service
// with no recorded requests.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decisions_data();
    void decisions();
    void requestFieldsInOrder();
    void answerValuesAreRecorded();
    void addressOverPlainHttpIsNotTrusted();
    void notice_data();
    void notice();
    void failedChecksAreNotCounted();
    void missingInstallationId();
    void unusableStore();
    void checkerThreadFreesItself();

private:
    UpdateCheckSettings settings() const;
    void store(const QVariantMap &values);
    QVariant stored(const QString &key) const;
    std::unique_ptr<CheckResults> run();

    std::unique_ptr<TestCertificate> m_cert;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeMakerService> m_service;
};

void TestUpdateCheck::initTestCase()
{
    m_cert = std::make_unique<TestCertificate>();
    QVERIFY2(m_cert->isValid(), qPrintable(m_cert->error));
    // The expectations below take the running version as 2.6, both in the stored InstalledVersion
    // and in the version field of the form.
    setAppInfo(programAppInfo());
}

void TestUpdateCheck::init()
{
    // A new temporary folder for each test means the store file starts out missing.
    m_dir = std::make_unique<QTemporaryDir>();
    m_service = std::make_unique<FakeMakerService>(m_cert->certificate, m_cert->key);
    QVERIFY(m_service->isListening());
}

void TestUpdateCheck::cleanup()
{
    // The service is freed before the folder.
    m_service.reset();
    m_dir.reset();
}

UpdateCheckSettings TestUpdateCheck::settings() const
{
    UpdateCheckSettings s;
    s.storePath = m_dir->filePath(u"TALVEXA/Lumacue/updatecheck.ini"_s);
    s.endpoint = m_service->endpoint();
    // 2000 ms bounds any wait for a hanging answer.
    s.timeoutMs = 2000;
    s.today = [] { return Today; };
    s.dateLocale = UsLocale;
    s.installationId = [] { return u"f00d"_s; };
    return s;
}

void TestUpdateCheck::store(const QVariantMap &values)
{
    // Writes under the "Settings" group of the same INI file the check reads, so the check starts
    // from these values.
    QSettings ini(settings().storePath, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(u"Settings/"_s + it.key(), it.value());
}

QVariant TestUpdateCheck::stored(const QString &key) const
{
    QSettings ini(settings().storePath, QSettings::IniFormat);
    // A key that was never written comes back as an invalid QVariant; the tests use that to mean
    // "not written".
    return ini.value(u"Settings/"_s + key);
}

std::unique_ptr<CheckResults> TestUpdateCheck::run()
{
    auto results = std::make_unique<CheckResults>();
    // runUpdateCheck returns only after the check is done. Each run gets new results, while the
    // store and the service carry over between runs.
    runUpdateCheck(settings(), *results);
    return results;
}

void TestUpdateCheck::decisions_data()
{
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QVariant>("count"); // LastUpdateCheckCount afterwards; invalid: not written
    QTest::addColumn<int>("howMany");

    // An invalid QVariant in the count column means the check must not write LastUpdateCheckCount
    // at all.
    const QVariant none;
    const QString today = todayText();
    const QVariantMap fresh;

    QTest::newRow("first start, newer version")
        << fresh << answer(u"2.7"_s) << true << true << QVariant(1) << 1;
    QTest::newRow("running version") << fresh << answer(u"2.6"_s) << true << false << QVariant(1) << 1;
    // Any numeric version other than the running 2.6 is offered as an update, lower ones and
    // "2.6.1" included; only an equal version is not.
    QTest::newRow("lower version") << fresh << answer(u"2.5"_s) << true << true << QVariant(1) << 1;
    QTest::newRow("running version with a third part")
        << fresh << answer(u"2.6.1"_s) << true << true << QVariant(1) << 1;
    // A version that is not numeric, is empty or has a part beyond 32 bits offers no update, but
    // the check is still counted as done.
    QTest::newRow("not numeric") << fresh << answer(u"2.7beta"_s) << true << false << QVariant(1) << 1;
    QTest::newRow("empty version") << fresh << answer(QString()) << true << false << QVariant(1) << 1;
    QTest::newRow("beyond 32 bits") << fresh << answer(u"99999.99999"_s) << true << false << QVariant(1) << 1;
    // On the same day the count goes 3 to 4 with the update shown. At 4 it goes to 5, asks the
    // service but stays quiet; at 5 no request is made.
    QTest::newRow("fourth check of the day")
        << QVariantMap { { u"LastUpdateCheck"_s, today }, { u"LastUpdateCheckCount"_s, 3 } }
        << answer(u"2.7"_s) << true << true << QVariant(4) << 1;
    QTest::newRow("fifth check of the day is quiet")
        << QVariantMap { { u"LastUpdateCheck"_s, today }, { u"LastUpdateCheckCount"_s, 4 } }
        << answer(u"2.7"_s) << true << false << QVariant(5) << 1;
    QTest::newRow("sixth start of the day asks nobody")
        << QVariantMap { { u"LastUpdateCheck"_s, today }, { u"LastUpdateCheckCount"_s, 5 } }
        << answer(u"2.7"_s) << false << false << QVariant(5) << 1;
    // A stored date different from today's text starts the count over at 1.
    QTest::newRow("five yesterday")
        << QVariantMap { { u"LastUpdateCheck"_s, UsLocale.toString(Today.addDays(-1), QLocale::ShortFormat) },
               { u"LastUpdateCheckCount"_s, 5 } }
        << answer(u"2.7"_s) << true << true << QVariant(1) << 1;
    // Dates are compared as text, so the same day written in another format counts as a new day.
    QTest::newRow("changed date format counts as a new day")
        << QVariantMap { { u"LastUpdateCheck"_s, u"15.03.24"_s }, { u"LastUpdateCheckCount"_s, 5 } }
        << answer(u"2.7"_s) << true << true << QVariant(1) << 1;
    // With ShowUpdate 0 the service is never asked and the count is not written.
    QTest::newRow("notifications off")
        << QVariantMap { { u"ShowUpdate"_s, 0 } } << answer(u"2.7"_s) << false << false << none << 1;
    // An ERROR answer or a one-line answer fails the check, and a failed check writes no count.
    QTest::newRow("ERROR answer") << fresh << QByteArray("ERROR unknown command\r\n") << true << false << none
                                  << 1;
    QTest::newRow("one line only") << fresh << QByteArray("<version>2.7</version>\r\n") << true << false
                                   << none << 1;
    // The result line must be exactly "0" or "1". A "2", or a "1" followed by a blank, rejects the
    // whole answer.
    QTest::newRow("status other than 0 or 1")
        << fresh << answer(u"2.7"_s, u"<url>x</url>"_s, u"<result>2</result>"_s) << true << false << none
        << 1;
    QTest::newRow("status with a blank")
        << fresh << answer(u"2.7"_s, u"<url>x</url>"_s, u"<result>1 </result>"_s) << true << false << none
        << 1;
    // A result of 0 is accepted and still offers the newer version; the result value does not
    // decide whether to update.
    QTest::newRow("status 0 is valid")
        << fresh << answer(u"2.7"_s, u"<url>x</url>"_s, u"<result>0</result>"_s) << true << true
        << QVariant(1) << 1;
    // HowMany starts over at 1 when the stored version differs from the running one, and goes up
    // by 1 otherwise (3 becomes 4). A negative or unreadable count also starts over at 1.
    QTest::newRow("first start of a new version")
        << QVariantMap { { u"InstalledVersion"_s, u"2.5"_s }, { u"HowMany"_s, 7 } } << answer(u"2.6"_s)
        << true << false << QVariant(1) << 1;
    QTest::newRow("another start of this version")
        << QVariantMap { { u"InstalledVersion"_s, u"2.6"_s }, { u"HowMany"_s, 3 } } << answer(u"2.6"_s)
        << true << false << QVariant(1) << 4;
    QTest::newRow("negative count") << QVariantMap { { u"InstalledVersion"_s, u"2.6"_s },
        { u"HowMany"_s, -4 } } << answer(u"2.6"_s)
                                    << true << false << QVariant(1) << 1;
    QTest::newRow("unreadable count")
        << QVariantMap { { u"InstalledVersion"_s, u"2.6"_s }, { u"HowMany"_s, u"many"_s } }
        << answer(u"2.6"_s) << true << false << QVariant(1) << 1;
}

void TestUpdateCheck::decisions()
{
    QFETCH(QVariantMap, before);
    QFETCH(QByteArray, body);
    QFETCH(bool, requested);
    QFETCH(QVariant, count);
    QFETCH(int, howMany);

    store(before);
    m_service->https.body = body;
    const auto results = run();

    // Every row must end with finished set, whether or not a request was made.
    QVERIFY(results->finished);
    QCOMPARE(m_service->requests.size(), requested ? 1 : 0);
    QCOMPARE(results->requested, requested);
    QTEST(results->update, "update");
    if (count.isValid())
        QCOMPARE(stored(u"LastUpdateCheckCount"_s).toInt(), count.toInt());
    else
        QVERIFY(!stored(u"LastUpdateCheckCount"_s).isValid());
    // The date is written only when a request was made and the count was written.
    if (count.isValid() && requested)
        QCOMPARE(stored(u"LastUpdateCheck"_s).toString(), todayText());
    // HowMany and InstalledVersion are written on every run, even when notifications are off.
    QCOMPARE(stored(u"HowMany"_s).toInt(), howMany);
    QCOMPARE(stored(u"InstalledVersion"_s).toString(), u"2.6"_s);
    if (requested)
        QCOMPARE(m_service->requests.first().fields().last(), u"howmany="_s + QString::number(howMany));
}

void TestUpdateCheck::requestFieldsInOrder()
{
    m_service->https.body = answer(u"2.7"_s);
    run();
    QCOMPARE(m_service->requests.size(), 1);
    QVERIFY(m_service->requests.first().https);
    QCOMPARE(m_service->requests.first().path, QByteArray("/lumacue/check"));
    // Field order is fixed. The guid is the identifier from settings(), and howmany is 1 on an
    // empty store.
    const QStringList expected { u"cmd=check"_s, u"appname=TALVEXA - Lumacue"_s, u"version=2.6"_s,
        u"os="_s + osDescription(), u"local="_s + localeName(), u"guid=f00d"_s, u"howmany=1"_s };
    QCOMPARE(m_service->requests.first().fields(), expected);
}

void TestUpdateCheck::answerValuesAreRecorded()
{
    // An address stored before the run must be replaced by the one in the answer.
    store({ { u"CurrentURL"_s, u"https://old.example/"_s } });
    m_service->https.body = answer(u"2.7"_s, u"<url>https://talvexa.example/lumacue-2.7</url>"_s);
    auto results = run();
    QCOMPARE(results->latestVersion, u"2.7"_s);
    QCOMPARE(results->downloadAddress, u"https://talvexa.example/lumacue-2.7"_s);
    QCOMPARE(stored(u"CurrentVersion"_s).toString(), u"2.7"_s);
    QCOMPARE(stored(u"CurrentURL"_s).toString(), u"https://talvexa.example/lumacue-2.7"_s);

    // A second line that does not match the tag stores an empty address.
    m_service->https.body = answer(u"2.7"_s, u"<URL>https://x/</URL>"_s);
    results = run();
    // An address line that does not match still leaves the check successful.
    QVERIFY(results->succeeded);
    QCOMPARE(results->downloadAddress, QString());
    QCOMPARE(stored(u"CurrentURL"_s).toString(), QString());

    // A failed check keeps the address read at its start.
    store({ { u"CurrentURL"_s, u"https://kept.example/"_s } });
    // A failed check leaves the results holding the address read from the store at its start.
    m_service->https.body = "ERROR";
    results = run();
    QCOMPARE(results->downloadAddress, u"https://kept.example/"_s);
}

void TestUpdateCheck::addressOverPlainHttpIsNotTrusted()
{
    // Anyone on the way could have written a plain-http answer: the version
    // still counts, but its address is neither shown nor kept, so the popup
    // opens the maker's home page.
    m_service->https.refuse = true;
    // The http answer's version is used, but its address line must be dropped.
    m_service->http.body = answer(u"2.7"_s, u"<url>https://evil.example/setup.sh</url>"_s);
    const auto results = run();
    QVERIFY(results->succeeded);
    QVERIFY(results->update);
    QCOMPARE(results->latestVersion, u"2.7"_s);
    QCOMPARE(results->downloadAddress, QString());
    QCOMPARE(stored(u"CurrentURL"_s).toString(), QString());
}

void TestUpdateCheck::notice_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("notice");

    QTest::newRow("none") << QString() << QString();
    // The notice is shown exactly as sent, blanks and inner tags included.
    QTest::newRow("shown untrimmed") << u"<important>  Server moves <b>today</b> </important>"_s
                                     << u"  Server moves <b>today</b> "_s;
    // A notice of blanks only counts as no notice.
    QTest::newRow("blank") << u"<important> \t </important>"_s << QString();
    QTest::newRow("wrong tag") << u"<notice>Hello</notice>"_s << QString();
}

void TestUpdateCheck::notice()
{
    QFETCH(QString, line);
    // The answer carries the running version, so the notice is read even when no update is
    // offered.
    m_service->https.body = answer(u"2.6"_s, u"<url>x</url>"_s, u"<result>1</result>"_s, line);
    const auto results = run();
    QVERIFY(results->succeeded);
    QTEST(results->notice, "notice");
}

void TestUpdateCheck::failedChecksAreNotCounted()
{
    // Four checks today; with both sides refused, the failed run must leave the count at 4.
    store({ { u"LastUpdateCheck"_s, todayText() }, { u"LastUpdateCheckCount"_s, 4 } });
    m_service->https.refuse = true;
    m_service->http.refuse = true;
    auto results = run();
    QVERIFY(!results->succeeded);
    QCOMPARE(stored(u"LastUpdateCheckCount"_s).toInt(), 4);

    // The next start of the day asks again; over http after a refused https.
    m_service->http.refuse = false;
    m_service->http.body = answer(u"2.7"_s);
    results = run();
    QVERIFY(results->succeeded);
    // The refused first run recorded nothing, so this single request is the http one. The count
    // reaching 5 shows the failed run was never counted.
    QCOMPARE(m_service->requests.size(), 1);
    QVERIFY(!m_service->requests.first().https);
    QCOMPARE(stored(u"LastUpdateCheckCount"_s).toInt(), 5);
    QCOMPARE(stored(u"CurrentVersion"_s).toString(), u"2.7"_s);
}

void TestUpdateCheck::missingInstallationId()
{
    UpdateCheckSettings s = settings();
    // An empty identifier is sent as an empty guid field and marks the https answer as untrusted.
    s.installationId = [] { return QString(); };

    // Without an identifier the https answer is not trusted...
    m_service->https.body = answer(u"2.7"_s);
    CheckResults results;
    runUpdateCheck(s, results);
    QCOMPARE(m_service->requests.size(), 1);
    QCOMPARE(m_service->requests.first().fields().at(5), u"guid="_s);
    QVERIFY(!results.succeeded);
    QVERIFY(!results.update);
    // The untrusted answer writes no date either, so it is not counted as the day's check.
    QVERIFY(!stored(u"LastUpdateCheck"_s).isValid());

    // ...but a plain-http answer after a failed https attempt clears the mark.
    m_service->https.refuse = true;
    m_service->http.body = answer(u"2.7"_s);
    CheckResults again;
    runUpdateCheck(s, again);
    QVERIFY(again.succeeded);
    QVERIFY(again.update);
}

void TestUpdateCheck::unusableStore()
{
    UpdateCheckSettings s = settings();
    // A file where the store's folder should be.
    writeBytes(m_dir->filePath(u"blocked"_s), "x");
    s.storePath = m_dir->filePath(u"blocked/updatecheck.ini"_s);
    m_service->https.body = answer(u"2.7"_s);
    CheckResults results;
    runUpdateCheck(s, results);
    QVERIFY(results.finished);
    QVERIFY(!results.succeeded);
    QVERIFY(!results.update);
    // The results still end up finished with showUpdate at 1.
    QCOMPARE(results.showUpdate, 1);
}

void TestUpdateCheck::checkerThreadFreesItself()
{
    m_service->https.body = answer(u"2.7"_s);
    // The results are shared with the check's thread so they stay alive for as long as that thread
    // writes to them.
    auto results = std::make_shared<CheckResults>();
    // A QPointer becomes null when the object it points to is deleted, which the last line uses to
    // see that the thread freed itself.
    QPointer<UpdateCheckThread> checker = UpdateCheckThread::startCheck(settings(), results);
    QVERIFY(checker);
    // QTRY runs the event loop while it waits, up to 10 s; finished is read with load().
    QTRY_VERIFY_WITH_TIMEOUT(results->finished.load(), 10000);
    QVERIFY(results->update);
    QCOMPARE(results->latestVersion, u"2.7"_s);
    QTRY_VERIFY(checker.isNull());
}

LUMACUE_TEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
