// The line list model: loading, removing, translating and its column captions.
#include "subtitles/linelistmodel.h"
#include "support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Produces "0", "1", … so that each row's From text is its starting row number, which shows which
// rows survive a removal.
QStringList numbered(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString::number(i));
    return lines;
}

// Reads the From column through the display role, the way a view does, rather than through from().
QStringList fromColumn(const LineListModel &model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row)
        lines.append(model.data(model.index(row, LineListModel::FromColumn)).toString());
    return lines;
}

} // namespace

class TestLineListModel : public QObject
{
    Q_OBJECT

private slots:
    void loadReplacesEverythingWithEmptyTo()
    {
        LineListModel model;
        // The tester checks the model's invariants on every signal it sends, and any breach fails
        // the test through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        // There are always two columns, even with no rows.
        QCOMPARE(model.columnCount(), 2);

        model.setLines({ QStringLiteral("old") });
        // A translation is set before the reload, so the later check that all To texts are empty
        // proves that a load discards old translations.
        model.setTo(0, QStringLiteral("alt"));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const QStringList lines { QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
            QStringLiteral("Hello"), QString() };
        model.setLines(lines);
        QCOMPARE(reset.size(), 1); // one batch, not one insert per line
        QCOMPARE(model.count(), 4);
        QCOMPARE(fromColumn(model), lines);
        // Each loaded line gets an empty To, and the empty fourth line is kept as a row of its
        // own.
        QCOMPARE(model.toTexts(), QStringList(4, QString()));
        QCOMPARE(model.data(model.index(2, LineListModel::FromColumn), Qt::EditRole).toString(),
            QStringLiteral("Hello"));
        // The From column offers text only: no icon and no check state.
        QVERIFY(!model.data(model.index(2, LineListModel::FromColumn), Qt::DecorationRole).isValid());
        QVERIFY(!model.data(model.index(2, LineListModel::FromColumn), Qt::CheckStateRole).isValid());

        model.setLines({});
        QCOMPARE(model.count(), 0);
        QVERIFY(model.toTexts().isEmpty());
    }

    void translationsAndEditsChangeOneRow()
    {
        LineListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLines(numbered(3));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // setTo reports just the one To cell that changed.
        model.setTo(1, QStringLiteral("eins"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, LineListModel::ToColumn));
        QCOMPARE(model.data(model.index(1, LineListModel::ToColumn)).toString(), QStringLiteral("eins"));
        QCOMPARE(model.from(1), QStringLiteral("1"));

        // setPair sends one signal that spans the row from its From cell to its To cell.
        model.setPair(2, QStringLiteral("two"), QStringLiteral("zwei"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).toModelIndex(), model.index(2, LineListModel::FromColumn));
        QCOMPARE(changed.at(1).at(1).toModelIndex(), model.index(2, LineListModel::ToColumn));
        QCOMPARE(
            model.toTexts(), (QStringList { QString(), QStringLiteral("eins"), QStringLiteral("zwei") }));

        // Rows that are gone (a list emptied mid-run) are ignored, not a crash.
        model.setTo(3, QStringLiteral("x"));
        model.setTo(-1, QStringLiteral("x"));
        model.setPair(7, QStringLiteral("x"), QStringLiteral("y"));
        // The count is still two, which shows that the out-of-range calls sent no signal.
        QCOMPARE(changed.size(), 2);

        model.appendPair(QStringLiteral("3"), QStringLiteral("drei"));
        QCOMPARE(model.count(), 4);
        QCOMPARE(model.to(3), QStringLiteral("drei"));

        model.clear();
        QCOMPARE(model.count(), 0);
    }

    // setToRange writes consecutive To cells from row first, over five rows "0" to "4". For
    // example, with first 3 and "a b c", rows 3 and 4 get "a" and "b", "c" is dropped, and one
    // signal spans rows 3 to 4.
    void rangeOfToTextsInOneSignal_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("texts"); // split by spaces
        QTest::addColumn<QString>("to"); // To texts after, split by spaces, "-" for empty
        QTest::addColumn<int>("lastChanged"); // -1: no signal

        QTest::newRow("middle") << 1 << QStringLiteral("a b") << QStringLiteral("- a b - -") << 2;
        QTest::newRow("whole list") << 0 << QStringLiteral("a b c d e") << QStringLiteral("a b c d e") << 4;
        QTest::newRow("past the end is cut")
            << 3 << QStringLiteral("a b c") << QStringLiteral("- - - a b") << 4;
        QTest::newRow("nothing") << 2 << QString() << QStringLiteral("- - - - -") << -1;
        // Row 5 equals the row count, so it is already past the end, and nothing is written.
        QTest::newRow("row gone") << 5 << QStringLiteral("a") << QStringLiteral("- - - - -") << -1;
        QTest::newRow("negative row") << -1 << QStringLiteral("a") << QStringLiteral("- - - - -") << -1;
    }

    void rangeOfToTextsInOneSignal()
    {
        QFETCH(int, first);
        QFETCH(QString, texts);
        QFETCH(QString, to);
        QFETCH(int, lastChanged);
        LineListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLines(numbered(5));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // SkipEmptyParts turns an empty texts column into an empty list rather than a list holding
        // one empty string.
        model.setToRange(first, texts.split(u' ', Qt::SkipEmptyParts));
        QStringList expected = to.split(u' ');
        for (QString &t : expected)
            if (t == u"-")
                t.clear();
        QCOMPARE(model.toTexts(), expected);
        if (lastChanged < 0) {
            QCOMPARE(changed.size(), 0);
            return;
        }
        QCOMPARE(changed.size(), 1);
        // A single dataChanged covers the whole written run in the To column.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(first, LineListModel::ToColumn));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(lastChanged, LineListModel::ToColumn));
    }

    // Removal accepts rows in any order, with duplicates and out-of-range values. For example, {4,
    // 1, 4, 2} becomes {1, 2, 4}, which is removed as the runs 1–2 and 4, two signals, leaving "0
    // 3 5".
    void removeRowsAtKeepsTheRest_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("left"); // From texts left, split by spaces
        QTest::addColumn<int>("removals"); // rowsRemoved signals: one per run of adjacent rows

        QTest::newRow("none") << QList<int> {} << QStringLiteral("0 1 2 3 4 5") << 0;
        QTest::newRow("one") << QList<int> { 2 } << QStringLiteral("0 1 3 4 5") << 1;
        QTest::newRow("unordered with duplicates")
            << QList<int> { 4, 1, 4, 2 } << QStringLiteral("0 3 5") << 2;
        QTest::newRow("first and last") << QList<int> { 5, 0 } << QStringLiteral("1 2 3 4") << 2;
        QTest::newRow("all") << QList<int> { 3, 0, 5, 1, 4, 2 } << QString() << 1;
        // -1, 6 and 99 are dropped, and the lone row 5 is one run, so there is one signal.
        QTest::newRow("out of range ignored")
            << QList<int> { -1, 5, 6, 99 } << QStringLiteral("0 1 2 3 4") << 1;
        QTest::newRow("run next to a bad row") << QList<int> { 4, 5, 6 } << QStringLiteral("0 1 2 3") << 1;
    }

    void removeRowsAtKeepsTheRest()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QString, left);
        QFETCH(int, removals);
        LineListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLines(numbered(6));
        // Each To is "t" followed by its From, so after any removal a row whose To no longer
        // matches its From shows that the two columns slipped apart.
        for (int row = 0; row < 6; ++row)
            model.setTo(row, QStringLiteral("t") + QString::number(row));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        model.removeRowsAt(rows);
        QCOMPARE(fromColumn(model), left.split(u' ', Qt::SkipEmptyParts));
        QCOMPARE(removed.size(), removals);
        // Each To stays with its From.
        for (int row = 0; row < model.count(); ++row)
            QCOMPARE(model.to(row), QStringLiteral("t") + model.from(row));
    }

    void captionsStartAsFromAndTo()
    {
        LineListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("From"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("To"));

        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        // A single headerDataChanged covers both sections: the signal's second and third arguments
        // are the first and last section, 0 and 1.
        model.setCaptions(QStringLiteral("English [en]"), QStringLiteral("Japanese [ja]"));
        QCOMPARE(header.size(), 1);
        QCOMPARE(header.at(0).at(1).toInt(), 0);
        QCOMPARE(header.at(0).at(2).toInt(), 1);
        QCOMPARE(model.caption(LineListModel::FromColumn), QStringLiteral("English [en]"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Japanese [ja]"));

        // A load keeps the captions.
        model.setLines(numbered(2));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("English [en]"));
    }
};

LUMACUE_TEST_MAIN(TestLineListModel)
#include "tst_linelistmodel.moc"
