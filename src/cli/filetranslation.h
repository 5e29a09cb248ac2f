// translate's file work: one INPUT to one OUTPUT with its OUTPUT.partial,
// and the folder job of -d.
#pragma once

#include "engines/translationengine.h"

#include <QString>
#include <QStringList>

#include <memory>

struct EngineDescriptor;
class RunMemory;

// What every file of one translate command shares.
struct TranslateSetup
{
    const EngineDescriptor *engine = nullptr;
    EngineSettings settings;
    bool showsSentCharacters = false; // the closing line counts the characters sent (a paid service)
    bool wholeCues = false;
    bool keepTags = false;
    bool continuePartial = false;
    // Asked and told by every file's run; null with --no-memory, or when
    // the memory could not be opened.
    std::shared_ptr<RunMemory> memory;
    bool quickFirstBatch = true; // a job of several files wants throughput, not the first lines soonest
    bool replaceOutput
        = true; // false: an OUTPUT that exists when it is written is kept (-d without --overwrite)
};

// Whether path can be written to without touching it; reason says why not.
bool outputWritable(const QString &path, QString *reason);

// translate INPUT -o OUTPUT.
int translateOneFile(const TranslateSetup &setup, const QString &inputPath, const QString &outputPath);

// translate INPUT... -d OUTDIR: each file to OUTDIR under its own name with
// the target code in it. A file that fails does not stop the others.
int translateFiles(TranslateSetup setup, const QStringList &inputs, const QString &outputFolder,
    bool recursive, bool overwrite);
