// Small videos with subtitle tracks, made by the real ffmpeg.
#include "videofixture.h"

#include "support/testsupport.h"

#include <QFileInfo>
#include <QProcess>

// Two CR LF separated cues; firstText becomes the first cue's only row, and the second cue has two
// rows.
QByteArray fixtureSubRip(const QByteArray &firstText)
{
    return "1\r\n00:00:00,000 --> 00:00:01,000\r\n" + firstText
        + "\r\n\r\n2\r\n00:00:01,000 --> 00:00:02,000\r\nSecond line\r\nwith two rows\r\n\r\n";
}

// The doubled backslashes are C++ escapes, so the script holds {\an8}, {\i1} and \N with single
// backslashes. Its one Dialogue line also has a comma inside its Text.
QByteArray fixtureScript()
{
    return "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
           "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
           "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
           "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\r\n\r\n"
           "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
           "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an8}Open the door, "
           "{\\i1}now{\\i0}\\Nplease\r\n";
}

// Two display sets: one at 9000 ticks, 0.1 s at 90 kHz, showing the square, and one at 90000
// ticks, 1 s, with the cleared composition and the same window.
QByteArray fixturePictures()
{
    // Each segment: "PG", presentation and decoding time (90 kHz), type,
    // size, then its body; big-endian throughout.
    const auto segment = [](quint32 time, char type, const QByteArray &body) {
        QByteArray out("PG");
        // The time goes out as four bytes, high byte first. For example, 9000 = 0x2328 gives 00 00
        // 23 28.
        for (const int shift : { 24, 16, 8, 0 })
            out += char((time >> shift) & 0xFF);
        // The decoding time is written as four zero bytes. The size is kept in two bytes, so a
        // body must stay under 65536 bytes.
        out += QByteArray(4, '\0') + type + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
        return out;
    };
    // A 64x64 screen whose one object, a 2x2 square, stands in a window at (8, 8).
    const QByteArray composition = QByteArray::fromHex("0040 0040 10 0000 80 00 00 01 0000 00 00 0008 0008");
    const QByteArray window = QByteArray::fromHex("01 00 0008 0008 0002 0002");
    const QByteArray palette = QByteArray::fromHex("00 00 01 eb 80 80 ff");
    // Run-length lines: two pixels of colour 1, then the line's end.
    const QByteArray object = QByteArray::fromHex("0000 00 c0 00000c 0002 0002 01010000 01010000");
    const QByteArray cleared = QByteArray::fromHex("0040 0040 10 0001 00 00 00 00");
    return segment(9000, 0x16, composition) + segment(9000, 0x17, window) + segment(9000, 0x14, palette)
        + segment(9000, 0x15, object) + segment(9000, char(0x80), {}) + segment(90000, 0x16, cleared)
        + segment(90000, 0x17, window) + segment(90000, char(0x80), {});
}

// Returns an empty string on success, else ffmpeg's output and error text, which callers check
// with isEmpty(). Input 0 is a generated 64x64 colour video, 2 s long at 5 frames a second.
QString makeVideo(const QString &path, const QList<FixtureTrack> &tracks)
{
    QStringList arguments { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=size=64x64:duration=2:rate=5") };
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // For example, "film.mkv" with track 0 of suffix "srt" is written to
        // "film.mkv.track0.srt".
        const QString input = path + QStringLiteral(".track%1.").arg(i) + tracks.at(i).suffix;
        writeBytes(input, tracks.at(i).text);
        arguments << QStringLiteral("-i") << input;
    }
    // The bound is <= because the colour source adds one input. Mapping the inputs in order puts
    // subtitle stream N, from input N+1, in the same place as tracks[N].
    for (qsizetype i = 0; i <= tracks.size(); ++i)
        arguments << QStringLiteral("-map") << QString::number(i);
    arguments << QStringLiteral("-c:v") << QStringLiteral("mpeg4");
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const FixtureTrack &track = tracks.at(i);
        // Codecs count the subtitle streams (c:s:N), metadata and
        // disposition all streams unless told (:s:s:N).
        const QString stream = QStringLiteral(":s:%1").arg(i);
        arguments << QStringLiteral("-c") + stream << track.codec;
        if (!track.language.isEmpty())
            arguments << QStringLiteral("-metadata:s") + stream
                      << QStringLiteral("language=") + track.language;
        if (!track.title.isEmpty())
            arguments << QStringLiteral("-metadata:s") + stream << QStringLiteral("title=") + track.title;
        QStringList disposition;
        if (track.isDefault)
            disposition << QStringLiteral("default");
        if (track.forced)
            disposition << QStringLiteral("forced");
        // Every track gets a disposition. "0" when neither flag is set clears them all; both flags
        // give "default+forced".
        arguments << QStringLiteral("-disposition:s") + stream
                  << (disposition.isEmpty() ? QStringLiteral("0") : disposition.join(u'+'));
    }
    arguments << path;
    QProcess ffmpeg;
    // Merging the channels lets readAll() return ffmpeg's error output for the failure message.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // A hang past 60 s, a crash or a non-zero exit all count as failure. errorString() adds the
    // reason when ffmpeg could not be started.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAll()) + ffmpeg.errorString();
    return QString();
}

QList<FixtureTrack> threeTrackFilm()
{
    // The fields are text, file suffix, codec, language, title, default and forced. English has no
    // flags, "Signs" is forced, and the untitled Spanish track is the default.
    return {
        { fixtureSubRip(), QStringLiteral("srt"), QStringLiteral("srt"), QStringLiteral("eng"),
            QStringLiteral("English"), false, false },
        { fixtureScript(), QStringLiteral("ass"), QStringLiteral("ass"), QStringLiteral("fre"),
            QStringLiteral("Signs"), false, true },
        { fixtureSubRip("Hola mundo"), QStringLiteral("srt"), QStringLiteral("srt"), QStringLiteral("spa"),
            QString(), true, false },
    };
}
