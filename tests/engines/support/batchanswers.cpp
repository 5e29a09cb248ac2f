// Driving an engine through one batch in a test.
#include "batchanswers.h"

#include <QMetaObject>
#include <QTest>

// Texts in the order the lines finished.
QStringList BatchAnswers::texts() const
{
    QStringList t;
    for (const LineResult &r : results)
        t.append(r.text);
    return t;
}

BatchAnswers translateLines(
    TranslationEngine &engine, const QStringList &lines, const std::function<void(BatchAnswers &)> &onStatus)
{
    BatchAnswers answers;
    // Both connections capture the local answers by reference and are dropped before returning, so
    // a signal after the call cannot write to it.
    const auto results = QObject::connect(&engine, &TranslationEngine::lineFinished, &engine,
        [&](const LineResult &r) { answers.results.append(r); });
    const auto status
        = QObject::connect(&engine, &TranslationEngine::statusTextChanged, &engine, [&](const QString &text) {
              answers.statusTexts.append(text);
              // Gets the answers so far, so a test can act, such as stopping the engine, in the
              // middle of a wait.
              if (onStatus)
                  onStatus(answers);
          });
    engine.translateBatch(lines);
    // Done when every line has a result, or when the latest result is not Translated; for example,
    // with three lines and a failed second line, two results suffice.
    const auto done = [&] {
        return answers.results.size() >= lines.size()
            || (!answers.results.isEmpty() && answers.last().status != LineResult::Status::Translated);
    };
    // QTRY macros end with a plain return on failure, which cannot compile in a function that
    // returns BatchAnswers, so they run inside a lambda.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done(), 10000); }();
    // Queued calls to one object run in the order they were posted: once this
    // one has run, every answer the engine queued before it has arrived.
    bool drained = false;
    QMetaObject::invokeMethod(
        &engine, [&drained] { drained = true; }, Qt::QueuedConnection);
    [&] { QTRY_VERIFY(drained); }();
    QObject::disconnect(results);
    QObject::disconnect(status);
    return answers;
}

// The columns must be added before the rows that fill them.
void addServerTroubleRows()
{
    QTest::addColumn<QList<int>>("troubles");
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("expectedText"); // part of the error text

    // Requests count the troubles plus the answer that translates: three troubles, four requests.
    QTest::newRow("500, 502, 504: after 1, 2, 4 s") << QList<int> { 500, 502, 504 } << 4 << true << QString();
    QTest::newRow("408, 529") << QList<int> { 408, 529 } << 3 << true << QString();
    // Four failures use up four requests and the batch is not translated.
    QTest::newRow("500 four times") << QList<int>(4, 500) << 4 << false << QStringLiteral("HTTP status 500");
    QTest::newRow("closed once") << QList<int> { ClosedConnection } << 2 << true << QString();
    QTest::newRow("cut once") << QList<int> { CutAnswer } << 2 << true << QString();
    // A second cut answer is not retried: two requests, and the batch fails.
    QTest::newRow("cut twice") << QList<int> { CutAnswer, CutAnswer } << 2 << false << QStringLiteral("broke off");
}
