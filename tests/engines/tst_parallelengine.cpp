// Several engines of one kind behind one: parts in flight at once, answers
// passed on in the order of the lines, nothing after a line that failed.
#include "engines/engineregistry.h"
#include "engines/parallelengine.h"
#include "engines/translationrun.h"
#include "support/testsupport.h"

#include <QSignalSpy>

#include <memory>

namespace {

// What every engine of a test saw; the test answers their parts by hand.
struct Board
{
    struct Part
    {
        int engine = 0;
        QStringList lines;
        QStringList before;
    };
    QList<Part> parts;
    QList<int> busy; // engines with a part not answered yet
    int mostBusy = 0;
    int stops = 0;
    int releases = 0;
};

class HandEngine : public TranslationEngine
{
public:
    HandEngine(std::shared_ptr<Board> board, int id)
        : m_board(std::move(board))
        , m_id(id)
    { }

    std::optional<SettingsProblem> checkSettings(const EngineSettings &) const override { return std::nullopt; }
    Result<void> setUp(const EngineSettings &) override { return Result<void>::success(); }
    BatchLimits batchLimits() const override { return { 3, 0, 2 }; }
    void translate(const QString &from) override { translateBatch({ from }); }
    void translateBatch(const QStringList &lines) override
    {
        m_board->parts.append({ m_id, lines, m_before });
        m_board->busy.append(m_id);
        m_board->mostBusy = std::max(m_board->mostBusy, int(m_board->busy.size()));
        m_lines = lines;
    }
    void setPrecedingLines(const QStringList &lines) override { m_before = lines; }
    void stop() override { ++m_board->stops; }
    void release() override { ++m_board->releases; }

    // Answers the part in flight: each line as "[x] line", or the line at
    // failAt as Failed.
    void answer(int failAt = -1)
    {
        m_board->busy.removeOne(m_id);
        const QStringList lines = std::exchange(m_lines, {});
        for (int i = 0; i < lines.size(); ++i) {
            if (i == failAt) {
                emit lineFinished({ LineResult::Status::Failed, QStringLiteral("garbled"), lines[i] });
                return;
            }
            emit lineFinished({ LineResult::Status::Translated, QStringLiteral("[x] ") + lines[i], lines[i] });
        }
    }

private:
    std::shared_ptr<Board> m_board;
    int m_id = 0;
    QStringList m_lines;
    QStringList m_before;
};

QStringList numbered(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

// A ParallelEngine over count hand engines, set up, with the engines at hand.
struct Rig
{
    explicit Rig(int count)
        : board(std::make_shared<Board>())
        , parallel([this] {
            auto engine = std::make_unique<HandEngine>(board, made++);
            engines.append(engine.get());
            return engine;
        },
              count)
        , answers(&parallel, &TranslationEngine::lineFinished)
    {
        engines.clear(); // the one made to answer questions before set-up
        made = 0;
        if (!parallel.setUp(EngineSettings {}))
            qFatal("set-up failed");
    }
    QStringList answered() const
    {
        QStringList texts;
        for (const QList<QVariant> &signal : answers)
            texts.append(signal.constFirst().value<LineResult>().text);
        return texts;
    }

    std::shared_ptr<Board> board;
    QList<HandEngine *> engines;
    int made = 0;
    ParallelEngine parallel;
    QSignalSpy answers;
};

} // namespace

class TestParallelEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<LineResult>(); }

    void limitsGrowWithTheEngines()
    {
        Rig rig(4);
        const BatchLimits limits = rig.parallel.batchLimits();
        QCOMPARE(limits.maxLines, 12);
        QCOMPARE(limits.firstBatchLines, 2); // the first lines still show at once
    }

    void answersComeInTheOrderOfTheLines()
    {
        Rig rig(3);
        rig.parallel.translateBatch(numbered(9));
        // Every engine got a part of three at once.
        QCOMPARE(rig.board->parts.size(), 3);
        QCOMPARE(rig.board->mostBusy, 3);
        QCOMPARE(rig.board->parts[1].lines, numbered(9).mid(3, 3));
        // The last part first: nothing is passed on until the first is back.
        rig.engines[2]->answer();
        rig.engines[1]->answer();
        QCOMPARE(rig.answers.size(), 0);
        rig.engines[0]->answer();
        QStringList expected;
        for (const QString &line : numbered(9))
            expected.append(QStringLiteral("[x] ") + line);
        QCOMPARE(rig.answered(), expected);
    }

    void moreEnginesThanLinesUseOnlyWhatIsNeeded()
    {
        Rig rig(4);
        rig.parallel.translateBatch(numbered(2));
        QCOMPARE(rig.board->parts.size(), 2);
        QCOMPARE(rig.board->parts[0].lines, numbered(1));
        rig.engines[1]->answer();
        rig.engines[0]->answer();
        QCOMPARE(rig.answered(), (QStringList { u"[x] line 1"_qs, u"[x] line 2"_qs }));
    }

    void nothingAfterALineThatFailed()
    {
        Rig rig(3);
        rig.parallel.translateBatch(numbered(9));
        // The second part fails at its second line while the first is out.
        rig.engines[1]->answer(1);
        QCOMPARE(rig.answers.size(), 0);
        QCOMPARE(rig.board->stops, 1); // the part after it is of no use any more; the one before is
        rig.engines[0]->answer();
        rig.engines[2]->answer();
        QStringList texts = rig.answered();
        QCOMPARE(texts.size(), 5); // three lines, the fourth, then the failure
        QCOMPARE(texts.first(4),
            (QStringList { u"[x] line 1"_qs, u"[x] line 2"_qs, u"[x] line 3"_qs, u"[x] line 4"_qs }));
        QCOMPARE(texts.last(), u"garbled"_qs);
        QCOMPARE(rig.answers.last().constFirst().value<LineResult>().status, LineResult::Status::Failed);
    }

    void eachPartGetsTheSourceLinesBeforeIt()
    {
        Rig rig(2);
        rig.parallel.translateBatch(numbered(6));
        QCOMPARE(rig.board->parts[0].before, QStringList());
        QCOMPARE(rig.board->parts[1].before, numbered(3));
        rig.engines[0]->answer();
        rig.engines[1]->answer();
        // The next batch follows the last one.
        rig.parallel.translateBatch({ u"line 7"_qs });
        QCOMPARE(rig.board->parts.last().before, numbered(6));
    }

    void stopCancelsThePartsNotSent()
    {
        // Two engines, three parts: the third waits for a free engine.
        Rig rig(2);
        rig.parallel.translateBatch(numbered(9));
        QCOMPARE(rig.board->parts.size(), 2);
        rig.parallel.stop();
        QCOMPARE(rig.board->stops, 2);
        // What is on the wire comes back and is passed on; the rest is
        // Cancelled at its first line, and never sent.
        rig.engines[1]->answer();
        rig.engines[0]->answer();
        QTRY_COMPARE(rig.answers.size(), 7);
        QCOMPARE(rig.answers.last().constFirst().value<LineResult>().status, LineResult::Status::Cancelled);
        QCOMPARE(rig.board->parts.size(), 2);
    }

    void releaseReachesEveryEngine()
    {
        Rig rig(3);
        rig.parallel.release();
        QCOMPARE(rig.board->releases, 3);
    }

    void theRunUsesItWhenTheSettingAsks_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("parallel");
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("one") << u"1"_qs << false;
        QTest::newRow("four") << u"4"_qs << true;
        QTest::newRow("not a number") << u"four"_qs << false;
        QTest::newRow("past the limit") << u"99"_qs << false;
    }

    void theRunUsesItWhenTheSettingAsks()
    {
        QFETCH(QString, value);
        QFETCH(bool, parallel);
        const EngineDescriptor *llm = engineById(u"llm");
        QVERIFY(llm);
        EngineSettings settings;
        if (!value.isNull())
            settings.values.insert(llm->requestsAtOnceKey, value);
        const std::unique_ptr<TranslationEngine> engine = TranslationRun::createEngine(*llm, settings);
        QCOMPARE(dynamic_cast<ParallelEngine *>(engine.get()) != nullptr, parallel);
        // An engine without the setting never is.
        QVERIFY(!dynamic_cast<ParallelEngine *>(TranslationRun::createEngine(*engineById(u"apertium"), settings).get()));
    }

    void aValueOutOfRangeStopsTheRun_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("sixteen") << u"16"_qs << true;
        QTest::newRow("zero") << u"0"_qs << false;
        QTest::newRow("seventeen") << u"17"_qs << false;
        QTest::newRow("words") << u"many"_qs << false;
    }

    void aValueOutOfRangeStopsTheRun()
    {
        QFETCH(QString, value);
        QFETCH(bool, passes);
        for (const EngineDescriptor *engine : registeredEngines()) {
            if (engine->requestsAtOnceKey.isEmpty())
                continue;
            EngineSettings settings;
            for (const EngineSettingDeclaration &declared : engine->settings)
                settings.values.insert(declared.key, declared.required ? u"x"_qs : QString());
            settings.values.insert(engine->requestsAtOnceKey, value);
            Rig rig(1); // any engine whose own check passes
            const auto problem = TranslationRun::checkSettings(*engine, rig.parallel, settings);
            QCOMPARE(!problem.has_value(), passes);
            if (problem)
                QCOMPARE(problem->fieldKey, engine->requestsAtOnceKey);
        }
    }
};

LUMACUE_TEST_MAIN(TestParallelEngine)
#include "tst_parallelengine.moc"
