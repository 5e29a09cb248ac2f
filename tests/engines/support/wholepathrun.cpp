// From a loaded subtitle file to the saved translation through one engine.
#include "wholepathrun.h"

#include "core/legacycodepage.h"
#include "engines/enginedescriptor.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"
#include "support/testsupport.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

// Writes the source, reads it, runs the engine over the lines, then saves and reads back the
// bytes; any step that fails returns what has been gathered so far.
TranslatedFile translateFile(const EngineDescriptor &engine, const EngineSettings &settings,
    const QByteArray &source, bool keepTags, bool wholeCues)
{
    TranslatedFile result;
    // Removed on return, so the in and out files exist only during the call.
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.srt"));
    writeBytes(in, source);
    const Result<SubtitleReadResult> read = readSubtitleFile(in, legacyCodePageFor(QLocale::system()));
    // A failed read returns a result with no outcome, no To texts and nothing saved.
    if (!read)
        return result;
    LineListModel model;
    model.setLines(read->lines);
    TranslationRun run;
    bool done = false;
    // The run is the context object, so the connection ends with it.
    QObject::connect(&run, &TranslationRun::finished, &run, [&](const RunOutcome &o) {
        result.outcome = o;
        done = true;
    });
    RunRequest request;
    request.model = &model;
    request.settings = settings;
    request.keepTags = keepTags;
    request.wholeCues = wholeCues;
    // A run that does not start is not waited for; one that has not finished within 30 s leaves
    // outcome unset; in both cases nothing is saved.
    if (!run.start(engine, request).started() || !QTest::qWaitFor([&] { return done; }, 30000))
        return result;
    // To texts are gathered before saving, so they are present even when the save fails.
    for (int row = 0; row < model.count(); ++row)
        result.to.append(model.to(row));
    const QString out = folder.filePath(QStringLiteral("out.srt"));
    // saved stays empty when the write fails, even though the run ended.
    if (writeSubtitleFile(out, model.toTexts()).ok())
        result.saved = readBytes(out);
    return result;
}

// Two cues with CRLF line ends and a blank line between them; the file ends after the second cue's
// last line.
const QByteArray TaggedSource = "1\r\n"
                                "00:00:01,000 --> 00:00:02,000\r\n"
                                "<i>Don't say \"no\"</i>\r\n"
                                "\r\n"
                                "2\r\n"
                                "00:00:03,000 --> 00:00:04,000\r\n"
                                "- Tom & <b>Jerry</b>\r\n"
                                "Caf\xC3\xA9 \\ bar\r\n";

// Same timings and cue numbers as TaggedSource, so cueFile can rebuild its layout.
const QByteArray CueSource = "1\r\n"
                             "00:00:01,000 --> 00:00:02,000\r\n"
                             "<i>I don't think that you</i>\r\n"
                             "<i>should go there alone.</i>\r\n"
                             "\r\n"
                             "2\r\n"
                             "00:00:03,000 --> 00:00:04,000\r\n"
                             "- Tom & <b>Jerry</b>\r\n"
                             "- {\\an8}Who?\r\n";

// texts needs at least four entries: the first two are cue 1's lines, the last two are cue 2's,
// and the timings match CueSource.
QByteArray cueFile(const QStringList &texts)
{
    return "\xEF\xBB\xBF"
           "1\r\n"
           "00:00:01,000 --> 00:00:02,000\r\n"
        + texts[0].toUtf8() + "\r\n" + texts[1].toUtf8()
        + "\r\n"
          "\r\n"
          "2\r\n"
          "00:00:03,000 --> 00:00:04,000\r\n"
        + texts[2].toUtf8() + "\r\n" + texts[3].toUtf8() + "\r\n";
}
