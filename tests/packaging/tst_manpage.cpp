// The lumacue-cli manual page: it renders cleanly and stays in step with what
// the built lumacue-cli says in --help.
#include "toolrun.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QString ManPage = QStringLiteral(LUMACUE_MANPAGE);
const QString Cli = QStringLiteral(LUMACUE_CLI);

// Option names as they stand in running text: "-o", "--engine", but not the
// "-cli" of "lumacue-cli" or the "-8" of "UTF-8".
const QRegularExpression OptionName(QStringLiteral("(?<![\\w-])(--?[A-Za-z][A-Za-z0-9-]*)"));

QSet<QString> optionNames(const QString &text)
{
    QSet<QString> names;
    for (auto it = OptionName.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

int indentOf(const QString &line)
{
    int i = 0;
    while (i < line.size() && line.at(i) == u' ')
        ++i;
    return i;
}

// The page as a reader sees it: sections by heading, with the tags of their
// tagged paragraphs. The man macros put a heading at column 0, a tag at
// column 7 and its text at column 14 (on the tag's line when the tag is short).
struct RenderedPage
{
    QMap<QString, QString> text;
    QMap<QString, QStringList> tags;

    static RenderedPage fromText(const QString &rendered)
    {
        RenderedPage page;
        const QStringList lines = rendered.split(u'\n');
        const QRegularExpression heading(QStringLiteral("^[A-Z][A-Z ]*$"));
        QString section;
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (heading.match(line).hasMatch()) {
                section = line;
                continue;
            }
            if (section.isEmpty())
                continue;
            page.text[section] += line + u'\n';
            if (indentOf(line) != 7)
                continue;
            const QString next = i + 1 < lines.size() ? lines.at(i + 1) : QString();
            if (line.size() > 14 && line.at(13) == u' ' && line.at(14) != u' ')
                page.tags[section].append(line.mid(7, 7).trimmed());
            else if (indentOf(next) == 14 && !next.trimmed().isEmpty())
                page.tags[section].append(line.trimmed());
        }
        return page;
    }
};

} // namespace

class TestManPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageRendersWithoutWarnings_data();
    void pageRendersWithoutWarnings();
    void pageHasAWhatisEntry_data();
    void pageHasAWhatisEntry();
    void helpItemIsDocumented_data();
    void helpItemIsDocumented();
    void documentedOptionIsInHelp_data();
    void documentedOptionIsInHelp();
    void helpEngineIsDocumented_data();
    void helpEngineIsDocumented();

private:
    QString m_help;
    RenderedPage m_page;
    QSet<QString> m_helpOptions;
    QStringList m_helpCommands;
    QStringList m_helpStatuses;
    QStringList m_helpEngines;
};

void TestManPage::initTestCase()
{
    const ToolRun help = runTool(Cli, { QStringLiteral("--help") });
    QVERIFY2(help.started, qPrintable(QStringLiteral("cannot start ") + Cli));
    QCOMPARE(help.exitCode, 0);
    m_help = help.out;

    // The tagged paragraphs are what a reader scans for an option.
    const ToolRun rendered = runTool(QStringLiteral("groff"),
        { QStringLiteral("-man"), QStringLiteral("-Tascii"), QStringLiteral("-P-cbou"), ManPage });
    if (!rendered.started)
        QSKIP(qPrintable(missingToolText(QStringLiteral("groff"), QStringLiteral("groff-base"))));
    QCOMPARE(rendered.exitCode, 0);
    m_page = RenderedPage::fromText(rendered.out);

    m_helpOptions = optionNames(m_help);
    const QRegularExpression usage(QStringLiteral("^\\s*(?:Usage:\\s*|or:\\s*)?lumacue-cli ([a-z]+)\\b"));
    const QRegularExpression status(QStringLiteral("^\\s+(\\d+)\\s{2,}\\S"));
    bool inStatuses = false;
    for (const QString &line : m_help.split(u'\n')) {
        if (const auto match = usage.match(line); match.hasMatch())
            m_helpCommands.append(match.captured(1));
        if (line.startsWith(QStringLiteral("Exit status")))
            inStatuses = true;
        else if (inStatuses && !line.isEmpty() && !line.startsWith(u' '))
            inStatuses = false;
        else if (const auto match = status.match(line); inStatuses && match.hasMatch())
            m_helpStatuses.append(match.captured(1));
    }
    // "--engine argos|azure|...": the engines the registry offers.
    const QRegularExpression engines(
        QStringLiteral("^\\s*--engine ([a-z|]+)"), QRegularExpression::MultilineOption);
    if (const auto match = engines.match(m_help); match.hasMatch())
        m_helpEngines = match.captured(1).split(u'|');
    // An empty list would let every check below pass without looking.
    QVERIFY2(m_helpEngines.size() >= 2, qPrintable(m_help));
    QVERIFY2(m_helpOptions.size() >= 4, qPrintable(m_help));
    QVERIFY2(!m_helpCommands.isEmpty(), qPrintable(m_help));
    QVERIFY2(m_helpStatuses.size() >= 4, qPrintable(m_help));
    for (const QString &section :
        { QStringLiteral("OPTIONS"), QStringLiteral("COMMANDS"), QStringLiteral("EXIT STATUS") })
        QVERIFY2(!m_page.tags.value(section).isEmpty(), qPrintable(QStringLiteral("no tagged ") + section));
}

// Both programs' pages: lumacue-cli's, checked against its --help below, and
// the window program's.
void TestManPage::pageRendersWithoutWarnings_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::newRow("lumacue-cli") << ManPage << QStringLiteral("lumacue-cli");
    QTest::newRow("lumacue") << QStringLiteral(LUMACUE_PROGRAM_MANPAGE) << QStringLiteral("lumacue");
}

void TestManPage::pageRendersWithoutWarnings()
{
    QFETCH(QString, page);
    // -ww turns every warning on; -z throws the page away.
    const ToolRun run = runTool(QStringLiteral("groff"),
        { QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"), page });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
}

void TestManPage::pageHasAWhatisEntry_data()
{
    pageRendersWithoutWarnings_data();
}

// mandb indexes a page for whatis and apropos from its NAME section.
void TestManPage::pageHasAWhatisEntry()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    const ToolRun run = runTool(QStringLiteral("lexgrog"), { page });
    if (!run.started)
        QSKIP(qPrintable(missingToolText(QStringLiteral("lexgrog"), QStringLiteral("man-db"))));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(u'"' + name + QStringLiteral(" - ")), qPrintable(run.out));
}

void TestManPage::helpItemIsDocumented_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("item");
    QStringList options = m_helpOptions.values();
    options.sort();
    for (const QString &option : std::as_const(options))
        QTest::newRow(qPrintable(QStringLiteral("option ") + option)) << QStringLiteral("OPTIONS") << option;
    for (const QString &command : std::as_const(m_helpCommands))
        QTest::newRow(qPrintable(QStringLiteral("command ") + command))
            << QStringLiteral("COMMANDS") << command;
    for (const QString &status : std::as_const(m_helpStatuses))
        QTest::newRow(qPrintable(QStringLiteral("exit status ") + status))
            << QStringLiteral("EXIT STATUS") << status;
}

// What --help offers has a paragraph of its own in the page.
void TestManPage::helpItemIsDocumented()
{
    QFETCH(QString, section);
    QFETCH(QString, item);
    const QStringList tags = m_page.tags.value(section);
    const bool found = section == u"OPTIONS" ? std::any_of(tags.cbegin(), tags.cend(),
                           [&](const QString &tag) { return optionNames(tag).contains(item); })
                                             : tags.contains(item);
    QVERIFY2(found,
        qPrintable(QStringLiteral("%1 is in lumacue-cli --help but has no entry under %2 in %3")
                       .arg(item, section, ManPage)));
    if (section == u"COMMANDS")
        QVERIFY2(
            m_page.text.value(QStringLiteral("SYNOPSIS")).contains(QStringLiteral("lumacue-cli ") + item),
            "the command is missing from the SYNOPSIS");
}

void TestManPage::documentedOptionIsInHelp_data()
{
    QTest::addColumn<QString>("option");
    QSet<QString> documented;
    for (const QString &tag : m_page.tags.value(QStringLiteral("OPTIONS")))
        documented.unite(optionNames(tag));
    QStringList options = documented.values();
    options.sort();
    for (const QString &option : std::as_const(options))
        QTest::newRow(qPrintable(option)) << option;
}

// An option taken out of the program must go from the page too.
void TestManPage::documentedOptionIsInHelp()
{
    QFETCH(QString, option);
    QVERIFY2(m_helpOptions.contains(option),
        qPrintable(QStringLiteral("%1 is documented in %2 but lumacue-cli --help does not know it")
                       .arg(option, ManPage)));
}

void TestManPage::helpEngineIsDocumented_data()
{
    QTest::addColumn<QString>("engine");
    for (const QString &engine : std::as_const(m_helpEngines))
        QTest::newRow(qPrintable(engine)) << engine;
}

// Every engine lumacue-cli offers is named wherever the page lists the
// engines: in each synopsis line that takes --engine, and in the entry of
// --engine under OPTIONS.
void TestManPage::helpEngineIsDocumented()
{
    QFETCH(QString, engine);
    const QRegularExpression list(QStringLiteral("--engine\\s+([a-z|]+)"));
    int lists = 0;
    for (auto it = list.globalMatch(m_page.text.value(QStringLiteral("SYNOPSIS"))); it.hasNext();) {
        ++lists;
        QVERIFY2(it.next().captured(1).split(u'|').contains(engine),
            qPrintable(QStringLiteral("--engine %1 is in lumacue-cli --help but not in a SYNOPSIS line of %2")
                           .arg(engine, ManPage)));
    }
    QVERIFY2(lists > 0, "the SYNOPSIS lists no engines");
    const QStringList tags = m_page.tags.value(QStringLiteral("OPTIONS"));
    QVERIFY2(std::any_of(tags.cbegin(), tags.cend(),
                 [&](const QString &tag) {
                     const QRegularExpressionMatch match = list.match(tag);
                     return match.hasMatch() && match.captured(1).split(u'|').contains(engine);
                 }),
        qPrintable(QStringLiteral("--engine %1 is in lumacue-cli --help but not in the --engine entry of %2")
                       .arg(engine, ManPage)));
}

QTEST_GUILESS_MAIN(TestManPage)
#include "tst_manpage.moc"
