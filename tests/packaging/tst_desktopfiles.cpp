// The desktop entry and AppStream metainfo, as desktops and software centres
// read them.
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

const QString PackagingFolder = QStringLiteral(LUMACUE_PACKAGING_DIR);
const QString DesktopEntry = PackagingFolder + QStringLiteral("/example.talvexa.lumacue.desktop");
const QString Metainfo = PackagingFolder + QStringLiteral("/example.talvexa.lumacue.metainfo.xml");

struct Screenshot
{
    QString url;
    int width = 0;
    int height = 0;
};

struct MetainfoFacts
{
    QList<Screenshot> screenshots;
    QMap<QString, QString> releaseDates; // version -> date
};

MetainfoFacts readMetainfo()
{
    MetainfoFacts facts;
    QFile file(Metainfo);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    QXmlStreamReader xml(&file);
    bool inScreenshot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"screenshot")
            inScreenshot = true;
        else if (xml.isEndElement() && xml.name() == u"screenshot")
            inScreenshot = false;
        else if (xml.isStartElement() && inScreenshot && xml.name() == u"image") {
            Screenshot shot;
            shot.width = xml.attributes().value(QStringLiteral("width")).toInt();
            shot.height = xml.attributes().value(QStringLiteral("height")).toInt();
            shot.url = xml.readElementText().trimmed();
            facts.screenshots.append(shot);
        } else if (xml.isStartElement() && xml.name() == u"release") {
            facts.releaseDates.insert(xml.attributes().value(QStringLiteral("version")).toString(),
                xml.attributes().value(QStringLiteral("date")).toString());
        }
    }
    return facts;
}

// Lines of a validator's output that are more than a hint or a note.
QStringList complaints(const QString &output, const QRegularExpression &harmless)
{
    QStringList found;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        if (!harmless.match(line).hasMatch())
            found.append(line);
    }
    return found;
}

} // namespace

class TestDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void desktopEntryPassesValidation();
    void metainfoPassesValidation();
    void metainfoScreenshotIsTheRepositoryPicture();
    void metainfoHasThisRelease();
};

void TestDesktopFiles::desktopEntryPassesValidation()
{
    const ToolRun run = runTool(QStringLiteral("desktop-file-validate"), { DesktopEntry });
    if (!run.started)
        QSKIP(qPrintable(
            missingToolText(QStringLiteral("desktop-file-validate"), QStringLiteral("desktop-file-utils"))));
    const QString output = run.out + run.err;
    QVERIFY2(run.exitCode == 0, qPrintable(output));
    // Hints are advice on style; errors and warnings are faults.
    const QStringList faults = complaints(output, QRegularExpression(QStringLiteral(": hint: ")));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestDesktopFiles::metainfoPassesValidation()
{
    const ToolRun run = runTool(
        QStringLiteral("appstreamcli"), { QStringLiteral("validate"), QStringLiteral("--no-net"), Metainfo });
    if (!run.started)
        QSKIP(qPrintable(missingToolText(QStringLiteral("appstreamcli"), QStringLiteral("appstream"))));
    // appstreamcli fails on errors and warnings; notes ("I:") pass.
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
}

// The screenshot is published from packaging/; the metainfo must name a
// picture that is there, with the size it really has, or software centres
// show a stretched or missing picture.
void TestDesktopFiles::metainfoScreenshotIsTheRepositoryPicture()
{
    const MetainfoFacts facts = readMetainfo();
    QVERIFY2(!facts.screenshots.isEmpty(), "the metainfo names no screenshot");
    for (const Screenshot &shot : facts.screenshots) {
        const QUrl url(shot.url);
        QVERIFY2(url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"),
            qPrintable(QStringLiteral("not a web address: ") + shot.url));
        const QString picture = QDir(PackagingFolder).filePath(url.fileName());
        QVERIFY2(QFileInfo::exists(picture), qPrintable(QStringLiteral("no picture ") + picture));
        QImageReader reader(picture);
        QCOMPARE(reader.format(), QByteArray("png"));
        if (shot.width != 0 || shot.height != 0) // the size is optional, but must be right
            QCOMPARE(reader.size(), QSize(shot.width, shot.height));
    }
}

// Software centres show the newest release as the version; a version change
// without its release entry shows the old one.
void TestDesktopFiles::metainfoHasThisRelease()
{
    const MetainfoFacts facts = readMetainfo();
    const QString version = QStringLiteral(LUMACUE_RELEASE);
    QVERIFY2(facts.releaseDates.contains(version),
        qPrintable(QStringLiteral("no <release version=\"%1\"> in the metainfo").arg(version)));
    const QDate date = QDate::fromString(facts.releaseDates.value(version), Qt::ISODate);
    QVERIFY2(date.isValid(), "the release has no date in the form YYYY-MM-DD");
}

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
