// Which files are read through ffmpeg: by their first bytes or their name.
#include "media/mediafile.h"
#include "support/testsupport.h"

class TestMediaFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void detectsVideos_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("media");
        const QByteArray ebml("\x1A\x45\xDF\xA3\x01\x00\x00\x00", 8);
        const QByteArray mp4("\x00\x00\x00\x20"
                             "ftypisom",
            12);
        const QByteArray subRip("1\r\n00:00:01,000 --> 00:00:02,000\r\nftyp\r\n");
        QTest::newRow("matroska") << u"a.mkv"_qs << ebml << true;
        QTest::newRow("matroska named srt") << u"a.srt"_qs << ebml << true;
        QTest::newRow("mp4 named txt") << u"a.txt"_qs << mp4 << true;
        QTest::newRow("subrip") << u"a.srt"_qs << subRip << false;
        QTest::newRow("ftyp elsewhere") << u"a.srt"_qs << QByteArray("xxxxxftyp") << false;
        // Text that has "ftyp" where a box's name would be is still text: a
        // box starts with its size, whose first byte is zero.
        QTest::newRow("text with ftyp at 4") << u"a.srt"_qs << QByteArray("Wftyp and more\r\n") << false;
        QTest::newRow("marked text with ftyp at 4")
            << u"a.srt"_qs << QByteArray("\xEF\xBB\xBFWftypEBVTf'e B") << false;
        QTest::newRow("only the mark's start") << u"a.srt"_qs << QByteArray("\x1A\x45\xDF") << false;
        QTest::newRow("empty") << u"a.srt"_qs << QByteArray() << false;
        // The name alone is enough: ffprobe then says what is wrong.
        QTest::newRow("video name, text inside") << u"a.MP4"_qs << subRip << true;
        QTest::newRow("subtitle-only matroska name") << u"a.mks"_qs << QByteArray() << true;
        QTest::newRow("webm") << u"a.webm"_qs << QByteArray() << true;
    }

    void detectsVideos()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u'/' + name);
        writeBytes(path, bytes);
        QTEST(isMediaFile(path), "media");
    }

    void missingFileGoesByName()
    {
        QVERIFY(isMediaFile(m_dir.filePath(u"gone.mkv"_qs)));
        QVERIFY(!isMediaFile(m_dir.filePath(u"gone.srt"_qs)));
        QVERIFY(!isMediaFile(m_dir.filePath(u"folder.mkv/"_qs)));
    }
};

LUMACUE_TEST_MAIN(TestMediaFile)
#include "tst_mediafile.moc"
