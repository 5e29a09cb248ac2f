// lumacue-cli: a translation run, or a load and save, without a window.
#include "cli/clicommand.h"

#include "cli/engineoptions.h"
#include "cli/filetranslation.h"
#include "cli/memorycommand.h"
#include "cli/trackscommand.h"
#include "cli/videoinput.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "core/startup.h"
#include "core/versioninfo.h"
#include "engines/engineregistry.h"
#include "engines/storedrunmemory.h"
#include "engines/translationrun.h"
#include "memory/translationmemory.h"
#include "subtitles/passthrough.h"
#include "subtitles/readingprofile.h"
#include "subtitles/subtitlefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <utility>

namespace {

// The most --max-line, --max-lines and --max-cps take: past it no reader is meant.
constexpr int MaxReadingLimit = 1000;

// The names that --version prints and that setUpAppInfo builds the data folder and caption from;
// the built-in values below are what remains when the executable carries no version record.
struct ProgramNames
{
    QString company = QStringLiteral("TALVEXA");
    QString product = QStringLiteral("Lumacue");
    // Replaced by the record's file version number whenever both records can be read, even when
    // the company and product names in them are empty.
    QString version = QStringLiteral("2.6");
};

// From the executable's own version record, as the program does.
ProgramNames programNames()
{
    // Starting from the built-in names lets each field that the record leaves empty keep its
    // fallback instead of becoming blank.
    ProgramNames names;
    const QString self = QCoreApplication::applicationFilePath();
    // A stripped copy has no record: the built-in names serve.
    const Result<VersionData> data = readVersionData(self);
    // Both reads must succeed: if either fails, all three built-in names are kept, so the names
    // are never a mix of a partial record and fallbacks.
    const Result<FileVersionNumber> number = readFileVersionNumber(self);
    if (!data || !number)
        return names;
    // An empty company or product name in the record keeps the built-in one; the two are checked
    // separately.
    if (!data->companyName.isEmpty())
        names.company = data->companyName;
    if (!data->productName.isEmpty())
        names.product = data->productName;
    // The version text comes from the numeric file version record, not from a text field, and
    // unlike the names it has no empty check.
    names.version = number->versionText();
    return names;
}

// The same data folder, and so the same settings and memory, as the program
// beside it.
AppInfo setUpAppInfo(const ProgramNames &names)
{
    // The program folder is stored, and passed to chooseDataFolder, with a trailing '/'.
    const QString programFolder = QCoreApplication::applicationDirPath() + u'/';
    // runCli calls this before it opens Settings or the memory (and before the memory command
    // runs), so the data folder is known before either is looked for.
    AppInfo info;
    info.companyName = names.company;
    info.productName = names.product;
    info.versionText = names.version;
    // e.g. company "A" and product "B" give the caption "A - B".
    info.baseCaption = names.company + QStringLiteral(" - ") + names.product;
    info.programFolder = programFolder;
    info.dataFolder = chooseDataFolder(programFolder, names.company, names.product, userConfigRoot());
    setAppInfo(info);
    return info;
}

// lumacue-cli convert: the program's Load and Save, and nothing between. A
// video gives its track (--track N, else the default one).
int runConvert(const QString &inputPath, const QString &outputPath, const VideoTrackOptions &video)
{
    // The output is checked before INPUT is read, so an unwritable OUTPUT fails with ExitFile
    // before any decoding or any track is drawn from a video.
    QString reason;
    if (!outputWritable(outputPath, &reason))
        return fail(ExitFile, reason);
    // Notes that reading gives, such as which track of a video was taken, go to standard error
    // with the CLI name in front and control characters escaped; they do not stop the read.
    const Result<InputLines> read = readInputLines(inputPath, video, [](const QString &note) {
        writeEscaped(stderr, CliName + QStringLiteral(": ") + note + u'\n');
    });
    if (!read)
        return fail(ExitFile, read.error());
    // An output name that does not suit what was read is a usage error (ExitUsage), not a file
    // error, because the user chose the name.
    if (const std::optional<QString> mismatch = trackOutputMismatch(*read, outputPath))
        return fail(ExitUsage, *mismatch);
    // The lines are written unchanged: nothing is translated or fitted to a reading profile here.
    if (const Result<void> written = writeSubtitleFile(outputPath, read->lines); !written)
        return fail(ExitFile, written.error());
    return ExitDone;
}

} // namespace

// The suffix is added to the whole name, so out.srt gives out.srt.partial and the original suffix
// stays inside it.
QString partialPathFor(const QString &outputPath)
{
    return outputPath + QStringLiteral(".partial");
}

// Returns an empty string when partial can be continued from input, else a reason for the user;
// input and partial are whole files split into lines.
QString partialMismatch(const QStringList &input, const QStringList &partial)
{
    // A different line count rejects at once: a partial of 120 lines against an INPUT of 118 gives
    // "it has 120 lines where INPUT has 118".
    if (input.size() != partial.size())
        return QStringLiteral("it has %1 lines where INPUT has %2").arg(partial.size()).arg(input.size());
    // A cue frame is a timing line (it contains " --> ") or a WebVTT header line; finding one in a
    // text slot means the partial's lines have shifted.
    const auto isCueFrame = [](const QString &line) {
        return line.contains(QStringLiteral(" --> ")) || line.startsWith(QStringLiteral("WEBVTT"));
    };
    // Lines are compared by position only, so one missing or extra line shows up as the first line
    // whose frame differs.
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QString &in = input[i];
        const QString &done = partial[i];
        // A line the run had not reached yet is empty; one it copied is as in INPUT.
        const bool bad
            = isPassThroughLine(in) ? (!done.isEmpty() && done != in) : (isCueFrame(done) && done != in);
        // The line number is 1-based; both texts are shortened by errorExcerpt before they are
        // quoted.
        if (bad)
            return QStringLiteral("line %1 is \"%2\" where INPUT has \"%3\"")
                .arg(i + 1)
                .arg(errorExcerpt(done), errorExcerpt(in));
    }
    // An empty string means the partial matches.
    return QString();
}

QString cliHelpText()
{
    // The help is put together from fixed parts and the EngineOptions texts, which fall between
    // --track and --from, after --to, and before the progress section, so engine options are
    // listed among the others.
    return QStringLiteral(
        "Usage: lumacue-cli translate INPUT -o OUTPUT --engine ENGINE [options]\n"
        "       lumacue-cli translate INPUT... -d OUTDIR --engine ENGINE [options]\n"
        "       lumacue-cli convert INPUT -o OUTPUT\n"
        "       lumacue-cli tracks FILE...\n"
        "       lumacue-cli memory export FILE.tmx [--from CODE --to CODE] [--memory FILE]\n"
        "       lumacue-cli memory import FILE.tmx [--memory FILE]\n"
        "       lumacue-cli memory stats [--memory FILE]\n"
        "\n"
        "translate: translates a subtitle file line by line, as Lumacue's Translate\n"
        "command does: INPUT is read as Load reads it (UTF-8, else the system's legacy\n"
        "code page), cue numbers, timing lines, \"WEBVTT\" and blank lines pass through\n"
        "unchanged, and OUTPUT is written as Save writes it (UTF-8 with a byte-order\n"
        "mark, CR LF). Of a WebVTT file only cue text is sent: its header, NOTE, STYLE\n"
        "and REGION blocks and cue identifiers pass through as well, as do the lines\n"
        "of an ASS or SSA script other than the Text of its Dialogue lines.\n"
        "\n"
        "A video or Matroska file (.mkv, .mks, .mka, .webm, .mp4, .m4v, .mov, or\n"
        "one whose first bytes say so) gives one of its subtitle tracks through\n"
        "ffprobe and ffmpeg (apt install ffmpeg): --track N, else the track in the\n"
        "--from language, else the default track, else the first text track; a\n"
        "line on standard error names the track taken. Tracks drawn as pictures\n"
        "cannot be read. With -d its translation is named for players to find\n"
        "beside the video: movie.mkv -> OUTDIR/movie.es.srt (.ass for an ASS track).\n"
        "tracks lists each FILE's subtitle tracks, one line each: number, codec,\n"
        "language, title and flags (default, forced, and unreadable for a track of\n"
        "pictures or of another kind that is no text), separated by tabs; with\n"
        "several FILEs each line starts with the file's name and a tab. A FILE\n"
        "without a text track is an error (status 3).\n"
        "\n"
        "With -d, INPUT may be several files and folders, and each translation goes\n"
        "to OUTDIR under its own name with the target code before the suffix:\n"
        "movie.srt -> OUTDIR/movie.es.srt. A name that ends in the source code has\n"
        "it replaced (movie.en.srt -> movie.es.srt); a three-letter code that has a\n"
        "two-letter form takes that form (--to spa -> movie.es.srt). A folder gives\n"
        "its .srt, .vtt and .txt files, its subfolders' too with -r (their\n"
        "translations go to the same subfolders of OUTDIR), leaving out those whose\n"
        "names already end in the target code, and never entering OUTDIR. A file\n"
        "that fails does not stop the others; a summary line at the end counts the\n"
        "files done, skipped and failed. --jobs N works on N files at once, which a\n"
        "server with room to spare (or several behind a load balancer) rewards; with\n"
        "apertium each file has a process of its own, so N up to the processor\n"
        "cores pays.\n"
        "\n"
        "Cues people can read: OUTPUT's cues (a .srt, .vtt, .ass or .ssa file) are\n"
        "fitted to a reading profile of the target language as they are written. A\n"
        "cue with a line too long, more lines than allowed, or lines that would fit\n"
        "in fewer is joined and cut into the fewest lines that fit, balanced, after\n"
        "punctuation first, never after an article, preposition or conjunction (en,\n"
        "es, fr, de, it, pt, nl), never inside a tag or an ASS {...} block (an ASS\n"
        "cue breaks with \\N); Chinese and Japanese break at punctuation or between\n"
        "characters. A line starting with a dialogue dash or a WebVTT voice keeps its\n"
        "own line; a cue that already fits is written as it is. OUTPUT.partial keeps\n"
        "the lines as INPUT has them, for --continue. The closing line counts the\n"
        "cues that break the profile: \"12 cues read faster than 17 characters a\n"
        "second, 3 do not fit in 2 lines of 42\".\n"
        "\n"
        "convert: reads INPUT as Load does and writes it as Save does, translating\n"
        "nothing: a file in a legacy code page or UTF-16 comes out as UTF-8 with a\n"
        "byte-order mark and CR LF.\n"
        "\n"
        "The translation memory keeps every line (or whole cue) an engine translated,\n"
        "and a person's corrections made in Lumacue: a line found there for the same\n"
        "engine and languages is not sent again (a person's translation serves every\n"
        "engine). Identical lines of a file are sent once in any case. The closing\n"
        "line says how many lines came from the memory. It is memory.sqlite beside\n"
        "settings.ini, shared with Lumacue; several programs may use it at once.\n"
        "memory export writes it (or one language pair of it) as a TMX 1.4 file,\n"
        "memory import keeps a TMX file's entries as a person's translations, and\n"
        "memory stats counts the entries per engine and language pair.\n"
        "\n"
        "Options:\n"
        "  -o, --output OUTPUT    the file to write (one INPUT)\n"
        "  -d, --output-dir OUTDIR\n"
        "                         the folder to write to (several INPUTs, or folders);\n"
        "                         made if it does not exist\n"
        "  -r, --recursive        with -d: take the files of a folder's subfolders too\n"
        "  --overwrite            with -d: replace translations that exist in OUTDIR\n"
        "                         (without it they are skipped with a note, and one\n"
        "                         made meanwhile is kept: the translation goes to its\n"
        "                         .partial)\n"
        "  --jobs N               with -d: translate up to N files at once (1 to 16,\n"
        "                         default 1), each with its own engine; with\n"
        "                         --parallel P up to N x P requests are in flight\n"
        "                         against one server\n"
        "  --videos               with -d: take a folder's videos too (.mkv, .mp4...)\n"
        "  --track N              a video INPUT's subtitle track, from 1 (see tracks)\n"
        )
        + EngineOptions::engineHelpText()
        + QStringLiteral(
        "  --from CODE            source language code, e.g. en, pt-pt, zh-Hans;\n"
        "                         with apertium the direction's first half, e.g. eng\n"
        "  --to CODE              target language code; with apertium the direction's\n"
        "                         second half, e.g. spa (eng-spa; default --from eng --to spa)\n"
        )
        + EngineOptions::optionsHelpText()
        + QStringLiteral(
        "  --whole-cues           send the text lines of each cue as one sentence and\n"
        "                         split the translation back over the same lines;\n"
        "                         a line starting with a dialogue dash stays alone\n"
        "  --no-keep-tags         send formatting tags (<i>, <font ...>, {\\an8}, ...)\n"
        "                         as text; by default (--keep-tags) they and a\n"
        "                         leading dialogue dash are taken off each line\n"
        "                         before sending and put back after, tags the\n"
        "                         engine loses are repaired. An answer never gets\n"
        "                         a tag its line did not have\n"
        "  --styles A,B           of an ASS or SSA script, translate only the lines of\n"
        "                         these styles (names as in its [V4+ Styles]); the\n"
        "                         others are copied as they are\n"
        "  --skip-styles A,B      of a script, leave the lines of these styles as they\n"
        "                         are: signs, songs, karaoke (\\k timing). Lines made\n"
        "                         by karaoke templates (Effect fx) are never sent\n"
        "  --memory FILE          the translation memory to use instead of\n"
        "                         memory.sqlite beside settings.ini\n"
        "  --no-memory            neither read nor write the translation memory\n"
        "  --max-line N           characters a line of OUTPUT's cues (default: the\n"
        "                         target language's, 42; Japanese 13, Chinese and\n"
        "                         Korean 16, counted in full-width characters)\n"
        "  --max-lines N          lines a cue (default 2)\n"
        "  --max-cps N            characters a second a cue asks of a reader (default 17;\n"
        "                         English 20, Japanese 4, Chinese 9, Korean 12)\n"
        "  --no-fit               write OUTPUT's cues with the lines the run made\n"
        "  --report FILE          with -o: write the cues that read too fast or do not\n"
        "                         fit to FILE as CSV (cue number, start, end, characters\n"
        "                         a second, characters, lines, longest line)\n"
        "  --bilingual            OUTPUT holds both languages: each cue the translation,\n"
        "                         then the source in italics (.srt, .vtt); of a script\n"
        "                         (.ass, .ssa) each line's source as a second line in\n"
        "                         a style Source, smaller and at the top\n"
        "  --continue             go on from OUTPUT.partial: translate only its empty\n"
        "                         lines (it must match INPUT line for line); with -d,\n"
        "                         for each file that has one\n"
        "  -h, --help             show this help\n"
        "  -v, --version          show the version\n"
        "\n"
        "Language codes must name an entry of the engine's language table, in\n"
        "upper or lower case as you like (--to de is DeepL's DE); with\n"
        "apertium, --from and --to must name a direction that is installed. Without\n"
        "--from/--to, --region or --python the choices stored by Lumacue are used,\n"
        "then the program's defaults.\n"
        "\n"
        )
        + EngineOptions::secretsHelpText()
        + QStringLiteral(
        "Progress goes to standard error: a bar on a terminal, else a line every\n"
        "1,000 lines or every second; a run of one file ends with a line that says\n"
        "how many lines were translated, in how long, and where they went. With -d\n"
        "the bar names the file and counts the files too (with --jobs, a bar for each\n"
        "file under way and a line for the job), and a line for each file says how\n"
        "it ended. Control characters of subtitle lines, file names and server\n"
        "answers are shown escaped there (\\x1b).\n"
        "\n"
        "A run that ends early (a failure, Ctrl-C, SIGTERM) never writes OUTPUT: what\n"
        "was done is saved to OUTPUT.partial in the same format, every cue number,\n"
        "timing and header in place and the texts not done left empty (when nothing\n"
        "was translated, none is written, and one that --continue started from stays\n"
        "as it was). Run the same command again with --continue to translate the\n"
        "rest; OUTPUT is written and OUTPUT.partial removed once every line is done.\n"
        "OUTPUT.partial.source beside it records the INPUT it was made from (its size\n"
        "and text), and --continue refuses another file's.\n"
        "During the run OUTPUT.partial is saved as well, every 500 translated lines\n"
        "or 30 seconds, so that a killed run or a power loss keeps it too. When\n"
        "OUTPUT cannot be written at the end, the translation is saved there.\n"
        "Ctrl-C or SIGTERM gives up the requests on their way and the programs\n"
        "Lumacue started, saves what was done and ends within moments, whatever\n"
        "the server does; a second one ends at once (OUTPUT.partial stays as last\n"
        "saved).\n"
        "\n"
        "Exit status:\n"
        "  0  every line was done\n"
        "  1  the run ended on a failure (reason on standard error; OUTPUT not\n"
        "     written, what was done is in OUTPUT.partial)\n"
        "  2  usage error or failed settings check (unknown option or language code,\n"
        "     missing key, unusable Python folder), OUTPUT that is INPUT, or an\n"
        "     OUTPUT.partial that does not match INPUT with --continue\n"
        "  3  INPUT cannot be read or OUTPUT cannot be written (checked before the\n"
        "     first request; at the end, the translation goes to OUTPUT.partial)\n"
        "  4  OUTPUT was written, but the engine could not translate some lines and\n"
        "     put its \"ERROR ...\" text there instead (how many, and the first, on\n"
        "     standard error)\n"
        "  130  stopped by Ctrl-C (SIGINT); what was done is in OUTPUT.partial\n"
        "  143  stopped by SIGTERM; what was done is in OUTPUT.partial\n"
        "With -d the status is the worst that any file met, in this order: 130 or\n"
        "143, 2, 3, 1, 4, 0 (a file skipped because its translation exists: 0).\n");
}

QString escapeControlCharacters(QStringView text)
{
    const auto isControl = [](char16_t c) { return (c < 0x20 && c != u'\n') || (c >= 0x7F && c <= 0x9F); };
    // When nothing needs escaping, the text is returned as it is, without building the output
    // character by character.
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return text.toString();
    QString out;
    // The 16 extra slots leave room for a few escapes; more of them just let the string grow.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            out += c;
        else if (u < 0x80)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out;
}

// Reads the arguments and returns the process exit status. Help and version are answered first,
// then the command is found and dispatched: tracks, memory, convert or translate. Each command
// first refuses options that belong to another; translate then builds a TranslateSetup from the
// options, the stored settings and the engine.
int runCli(const QStringList &arguments)
{
    QCommandLineParser parser;
    // With this mode a single dash before a word reads it as a long option, so "-output x" is the
    // same as "--output x", while "-o" still names the short option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption output(
        { QStringLiteral("o"), QStringLiteral("output") }, QString(), QStringLiteral("OUTPUT"));
    const QCommandLineOption outputDir(
        { QStringLiteral("d"), QStringLiteral("output-dir") }, QString(), QStringLiteral("OUTDIR"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QString(), QStringLiteral("ENGINE"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    parser.addOptions({ output, outputDir, engineOption, from, to, help, version });
    // The engine options go into the same parser, so the memory and convert commands can refuse
    // them and translate can check that they suit the chosen engine.
    const EngineOptions engineOptions;
    parser.addOptions(engineOptions.options());
    const QCommandLineOption wholeCues(QStringLiteral("whole-cues"), QString());
    const QCommandLineOption keepTags(QStringLiteral("keep-tags"), QString());
    const QCommandLineOption noKeepTags(QStringLiteral("no-keep-tags"), QString());
    const QCommandLineOption continueOption(QStringLiteral("continue"), QString());
    const QCommandLineOption recursive({ QStringLiteral("r"), QStringLiteral("recursive") }, QString());
    const QCommandLineOption overwrite(QStringLiteral("overwrite"), QString());
    const QCommandLineOption jobs(QStringLiteral("jobs"), QString(), QStringLiteral("N"));
    parser.addOptions({ wholeCues, keepTags, noKeepTags, continueOption, recursive, overwrite, jobs });
    const QCommandLineOption styles(QStringLiteral("styles"), QString(), QStringLiteral("A,B"));
    const QCommandLineOption skipStyles(QStringLiteral("skip-styles"), QString(), QStringLiteral("A,B"));
    parser.addOptions({ styles, skipStyles });
    const QCommandLineOption videos(QStringLiteral("videos"), QString());
    const QCommandLineOption track(QStringLiteral("track"), QString(), QStringLiteral("N"));
    parser.addOptions({ videos, track });
    const QCommandLineOption memoryOption(QStringLiteral("memory"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption noMemory(QStringLiteral("no-memory"), QString());
    parser.addOptions({ memoryOption, noMemory });
    const QCommandLineOption maxLine(QStringLiteral("max-line"), QString(), QStringLiteral("N"));
    const QCommandLineOption maxLines(QStringLiteral("max-lines"), QString(), QStringLiteral("N"));
    const QCommandLineOption maxCps(QStringLiteral("max-cps"), QString(), QStringLiteral("N"));
    const QCommandLineOption noFit(QStringLiteral("no-fit"), QString());
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption bilingual(QStringLiteral("bilingual"), QString());
    parser.addOptions({ maxLine, maxLines, maxCps, noFit, report, bilingual });

    // Parsing fails on an unknown option or a value missing after an option that takes one;
    // nothing else has been checked yet.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help and version win over everything else, even a missing or unknown command.
    if (parser.isSet(help)) {
        writeRaw(stdout, cliHelpText());
        return ExitDone;
    }
    if (parser.isSet(version)) {
        // Version only reads the version record: it sets up no AppInfo and touches no settings.
        const ProgramNames names = programNames();
        writeEscaped(stdout, names.product + u' ' + names.version + u'\n');
        return ExitDone;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("missing command: translate, convert, tracks or memory"));
    // The first positional argument is the command; the rest are its operands.
    const QString command = positional.constFirst();
    if (command != u"translate" && command != u"convert" && command != u"memory" && command != u"tracks")
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    // Tracks is handled before any option checks, so options given with it are not refused here.
    if (command == u"tracks") {
        if (positional.size() < 2)
            return usageError(QStringLiteral("missing FILE"));
        return runTracksCommand(positional.sliced(1));
    }
    // --memory may appear once, whichever command follows; the checks from here on apply to
    // memory, convert and translate.
    if (parser.values(memoryOption).size() > 1)
        return usageError(QStringLiteral("--memory given more than once"));
    if (parser.isSet(keepTags) && parser.isSet(noKeepTags))
        return usageError(QStringLiteral("--keep-tags and --no-keep-tags do not go together"));
    if (parser.isSet(memoryOption) && parser.isSet(noMemory))
        return usageError(QStringLiteral("--memory FILE and --no-memory do not go together"));
    // --memory given with an empty value is refused rather than falling back to the default
    // memory.
    if (parser.isSet(memoryOption) && parser.value(memoryOption).isEmpty())
        return usageError(QStringLiteral("--memory needs a FILE name"));
    // Only --from, --to and --memory may go with memory; any other option, engine options
    // included, is refused under its last name: for -o/--output the message says "--output belongs
    // to translate".
    if (command == u"memory") {
        QList<const QCommandLineOption *> translateOnlyOptions { &output, &outputDir, &engineOption, &wholeCues,
            &keepTags, &noKeepTags, &continueOption, &recursive, &overwrite, &jobs, &noMemory, &videos, &track, &maxLine,
            &maxLines, &maxCps, &noFit, &report, &bilingual, &styles, &skipStyles };
        for (const QCommandLineOption &option : engineOptions.options())
            translateOnlyOptions.append(&option);
        for (const QCommandLineOption *translateOnly : std::as_const(translateOnlyOptions)) {
            if (parser.isSet(*translateOnly))
                return usageError(
                    QStringLiteral("--%1 belongs to translate").arg(translateOnly->names().constLast()));
        }
        // --from and --to serve memory as a language-pair filter, so each may appear once.
        for (const QCommandLineOption *single : { &from, &to }) {
            if (parser.values(*single).size() > 1)
                return usageError(QStringLiteral("--%1 given more than once").arg(single->names().constLast()));
        }
        // The AppInfo is set up from the version record here too, so memory finds the same data
        // folder as translate.
        setUpAppInfo(programNames());
        return runMemoryCommand(positional.sliced(1),
            { parser.value(memoryOption), parser.value(from), parser.value(to) });
    }
    if (positional.size() < 2)
        return usageError(QStringLiteral("missing INPUT"));
    // Several inputs are allowed only with -d, which the checks below enforce.
    const QStringList inputs = positional.sliced(1);
    // Options that translate and convert take at most once; --styles and --skip-styles may repeat,
    // and their values are joined further down.
    QList<const QCommandLineOption *> singles { &output, &outputDir, &engineOption, &from, &to, &jobs, &track,
        &maxLine, &maxLines, &maxCps, &report };
    for (const QCommandLineOption &option : engineOptions.options())
        singles.append(&option);
    for (const QCommandLineOption *single : std::as_const(singles)) {
        if (parser.values(*single).size() > 1)
            return usageError(QStringLiteral("--%1 given more than once").arg(single->names().constLast()));
    }
    // -d selects folder mode, and -o is then refused.
    const bool toFolder = parser.isSet(outputDir);
    if (toFolder && parser.isSet(output))
        return usageError(QStringLiteral("-o OUTPUT and -d OUTDIR do not go together"));
    if (toFolder && parser.value(outputDir).isEmpty())
        return usageError(QStringLiteral("missing OUTDIR after -d"));
    // Without -d, a second INPUT is named in the message so the user sees which argument was too
    // many.
    if (!toFolder && inputs.size() > 1)
        return usageError(
            QStringLiteral("unexpected argument \"%1\": -o OUTPUT takes one INPUT; -d OUTDIR takes several")
                .arg(inputs.at(1)));
    // Without -d, -o must be given with a non-empty file name.
    if (!toFolder && (!parser.isSet(output) || parser.value(output).isEmpty()))
        return usageError(QStringLiteral("missing -o OUTPUT (or -d OUTDIR)"));
    if (!toFolder) {
        // Options that only make sense for a folder of files are refused when writing to one file.
        for (const QCommandLineOption *folderOnly : { &recursive, &overwrite, &jobs, &videos }) {
            if (parser.isSet(*folderOnly))
                return usageError(
                    QStringLiteral("--%1 belongs to -d OUTDIR").arg(folderOnly->names().constLast()));
        }
    }
    // --report is for one output file only.
    if (toFolder && parser.isSet(report))
        return usageError(QStringLiteral("--report belongs to -o OUTPUT"));
    VideoTrackOptions video;
    // --track is read before convert branches off, so convert honours it as well;
    // parseTrackOption's message is passed on as the usage error.
    if (parser.isSet(track)) {
        const Result<int> number = parseTrackOption(parser.value(track));
        if (!number)
            return usageError(number.error());
        video.trackNumber = number.value();
    }
    if (command == u"convert") {
        // Convert refuses every option that shapes a translation, --memory, --from and --to among
        // them; -o and --track are what it uses.
        QList<const QCommandLineOption *> translateOnlyOptions { &outputDir, &engineOption, &from, &to,
            &wholeCues, &keepTags, &noKeepTags, &continueOption, &jobs, &memoryOption, &noMemory, &maxLine, &maxLines, &maxCps,
            &noFit, &report, &bilingual, &styles, &skipStyles };
        for (const QCommandLineOption &option : engineOptions.options())
            translateOnlyOptions.append(&option);
        for (const QCommandLineOption *translateOnly : std::as_const(translateOnlyOptions)) {
            if (parser.isSet(*translateOnly))
                return usageError(
                    QStringLiteral("--%1 belongs to translate").arg(translateOnly->names().constLast()));
        }
        // Convert returns before the engine, AppInfo and settings are looked at, so it needs no
        // data folder.
        return runConvert(inputs.constFirst(), parser.value(output), video);
    }
    // One file at a time unless --jobs says otherwise.
    int jobsAtOnce = 1;
    if (parser.isSet(jobs)) {
        bool isNumber = false;
        jobsAtOnce = parser.value(jobs).trimmed().toInt(&isNumber);
        // A value that is not a whole number, or lies outside 1 to MaxJobsAtOnce, is refused:
        // "--jobs 0" and "--jobs four" both fail; surrounding spaces are trimmed first.
        if (!isNumber || jobsAtOnce < 1 || jobsAtOnce > MaxJobsAtOnce)
            return usageError(QStringLiteral("--jobs takes a number of files from 1 to %1, not \"%2\"")
                                  .arg(MaxJobsAtOnce)
                                  .arg(parser.value(jobs)));
    }
    // The names are read before the engine is checked but used only once the options pass, when
    // the AppInfo is set up.
    const ProgramNames names = programNames();
    if (!parser.isSet(engineOption))
        return usageError(QStringLiteral("missing --engine ") + EngineOptions::engineIds());
    // An unknown engine id gives a null pointer, and the message lists the known ids.
    const EngineDescriptor *engine = engineById(parser.value(engineOption));
    if (!engine)
        return usageError(QStringLiteral("unknown engine \"%1\": use %2")
                              .arg(parser.value(engineOption), EngineOptions::engineIds(QStringLiteral(", "))));
    // Engine options that belong to another engine are refused here, before any settings are read.
    if (const Result<void> belongs = engineOptions.checkBelongTo(parser, *engine); !belongs)
        return usageError(belongs.error());

    const AppInfo info = setUpAppInfo(names);
    // The settings come from the data folder shared with the window program; reading them cannot
    // stop the run.
    const Settings settings(info.dataFolder);
    // A settings file that cannot be read is left alone; the job runs on the
    // defaults and the options given, and says so once.
    if (const Result<void> readable = settings.checkReadable(); !readable)
        writeEscaped(stderr,
            CliName + QStringLiteral(": ") + readable.error()
                + QStringLiteral(" The default settings are used.\n"));

    TranslateSetup setup;
    setup.engine = engine;
    setup.wholeCues = parser.isSet(wholeCues);
    // Tags go safe unless the user asks for them to go as text.
    setup.keepTags = !parser.isSet(noKeepTags);
    // An option that was given but yields no style names (e.g. "--styles ,") is refused. Repeated
    // options are joined by commas, so "--styles A --styles B" is the same as "--styles A,B".
    for (const QCommandLineOption *list : { &styles, &skipStyles }) {
        if (parser.isSet(*list) && StyleChoice::namesOf(parser.values(*list).join(u',')).isEmpty())
            return usageError(QStringLiteral("--%1 takes style names separated by commas, e.g. Default,Italics")
                                  .arg(list->names().constLast()));
    }
    setup.styles.only = StyleChoice::namesOf(parser.values(styles).join(u','));
    setup.styles.skipped = StyleChoice::namesOf(parser.values(skipStyles).join(u','));
    setup.continuePartial = parser.isSet(continueOption);
    setup.takeVideos = parser.isSet(videos);
    EngineSettings &engineSettings = setup.settings;
    engineSettings.dataFolder = info.dataFolder;
    // The language codes are filled first, from the options or else the stored settings, then the
    // other engine settings; a failure in either is a usage error.
    if (const Result<void> filled = EngineOptions::fillLanguages(parser, *engine, settings, engineSettings); !filled)
        return usageError(filled.error());
    if (const Result<void> filled = EngineOptions::fill(parser, *engine, settings, engineSettings); !filled)
        return usageError(filled.error());

    // The track choice uses the source language as resolved, so "the track in the --from language"
    // holds even when the code came from the stored settings.
    video.fromCode = engineSettings.fromCode;
    setup.video = video;

    // The profile starts from the target language's defaults; the --max options below replace
    // single fields of it.
    setup.reading = defaultReadingProfile(engineSettings.toCode);
    setup.fitCues = !parser.isSet(noFit);
    if (parser.isSet(bilingual))
        setup.languages = SavedLanguages::Both;
    // Each limit option is paired with the ReadingProfile field it sets, so one loop checks all
    // three in the same way.
    const std::pair<const QCommandLineOption *, int ReadingProfile::*> limits[] = {
        { &maxLine, &ReadingProfile::lineLength },
        { &maxLines, &ReadingProfile::lines },
        { &maxCps, &ReadingProfile::charactersPerSecond },
    };
    for (const auto &[option, field] : limits) {
        if (!parser.isSet(*option))
            continue;
        bool isNumber = false;
        const int value = parser.value(*option).trimmed().toInt(&isNumber);
        if (!isNumber || value < 1 || value > MaxReadingLimit)
            return usageError(QStringLiteral("--%1 takes a number from 1 to %2, not \"%3\"")
                                  .arg(option->names().constLast())
                                  .arg(MaxReadingLimit)
                                  .arg(parser.value(*option)));
        setup.reading.*field = value;
    }
    // The report file is checked before any request is sent, and an unwritable one is a file
    // error, not a usage error.
    if (parser.isSet(report)) {
        setup.reportPath = parser.value(report);
        if (setup.reportPath.isEmpty())
            return usageError(QStringLiteral("missing FILE after --report"));
        if (QString reason; !outputWritable(setup.reportPath, &reason))
            return fail(ExitFile, reason);
    }

    // This engine object is made to read its run style and to check the settings before any file
    // is touched.
    const std::unique_ptr<TranslationEngine> probe = engine->create();
    setup.showsSentCharacters = probe->runStyle().showsSentCharacters;
    // A settings problem (a missing key, an unusable folder) ends the run with ExitUsage and an
    // engine-specific reason.
    if (const auto problem = TranslationRun::checkSettings(*engine, *probe, engineSettings))
        return fail(ExitUsage, EngineOptions::problemReason(*engine, *problem, engineSettings));

    // Stays null with --no-memory, and also when openRunMemory gives none; then no memory path is
    // set.
    std::shared_ptr<StoredRunMemory> memory;
    if (!parser.isSet(noMemory)) {
        memory = openRunMemory(parser.value(memoryOption));
        setup.memory = memory;
        if (memory)
            setup.memoryPath = memory->memory().path();
    }

    // Folder mode gets every INPUT and the folder flags; one-file mode takes only the first INPUT.
    const int status = toFolder
        ? translateFiles(setup, inputs, parser.value(outputDir), parser.isSet(recursive),
            parser.isSet(overwrite), jobsAtOnce)
        : translateOneFile(setup, inputs.constFirst(), parser.value(output));
    // A memory problem is reported after the run and does not change the exit status.
    if (memory)
        reportRunMemoryProblem(*memory);
    return status;
}
