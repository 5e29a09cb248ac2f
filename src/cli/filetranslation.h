// translate's file work: one INPUT to one OUTPUT with its OUTPUT.partial,
// and the folder job of -d.
#pragma once

#include "cli/videoinput.h"
#include "engines/translationengine.h"
#include "subtitles/cuefitting.h"
#include "subtitles/readingprofile.h"
#include "subtitles/stylechoice.h"

#include <QString>
#include <QStringList>

#include <memory>

struct EngineDescriptor;
class QLocale;
class RunMemory;

// What every file of one translate command shares.
struct TranslateSetup
{
    const EngineDescriptor *engine = nullptr;
    EngineSettings settings;
    bool showsSentCharacters = false; // the closing line counts the characters sent (a paid service)
    bool wholeCues = false;
    bool keepTags = true;
    StyleChoice styles; // a script's styles to translate
    bool continuePartial = false;
    // A video INPUT's track: --track N, else chosen by the From code.
    VideoTrackOptions video;
    // -d: folders give their videos too (--videos), not only subtitle files.
    bool takeVideos = false;
    // Asked and told by every file's run; null with --no-memory, or when
    // the memory could not be opened.
    std::shared_ptr<RunMemory> memory;
    QString memoryPath; // its file, which no OUTPUT may be
    bool quickFirstBatch = true; // a job of several files wants throughput, not the first lines soonest
    bool replaceOutput
        = true; // false: an OUTPUT that exists when it is written is kept (-d without --overwrite)
    // What OUTPUT's cues are fitted to (a .srt, .vtt, .ass or .ssa file) and
    // measured against: the target language's profile, with --max-line,
    // --max-lines and --max-cps.
    ReadingProfile reading;
    bool fitCues = true; // false with --no-fit: OUTPUT holds the lines as the run made them
    QString reportPath; // --report FILE.csv: the cues that break the profile
    SavedLanguages languages = SavedLanguages::Translation; // Both with --bilingual
    bool replaceLinkedOutput = false; // -d --overwrite: a link at OUTPUT is replaced, never written through
};

// Whether path can be written to without touching it; reason says why not.
bool outputWritable(const QString &path, QString *reason);

// The most files --jobs lets a job of several files have under way at once.
constexpr int MaxJobsAtOnce = 16;

// translate INPUT -o OUTPUT.
int translateOneFile(const TranslateSetup &setup, const QString &inputPath, const QString &outputPath);

// The closing line of a one-file run: "done: 1,589 lines translated in
// 2.9 s, saved movie.es.srt", figures as locale writes them.
QString doneText(int lines, qint64 milliseconds, const QString &outputName, const QLocale &locale);

// translate INPUT... -d OUTDIR: each file to OUTDIR under its own name with
// the target code in it, up to jobsAtOnce files under way at once. A file
// that fails does not stop the others.
int translateFiles(TranslateSetup setup, const QStringList &inputs, const QString &outputFolder,
    bool recursive, bool overwrite, int jobsAtOnce = 1);
