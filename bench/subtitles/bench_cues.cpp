// Whole cues against line by line: how many two-line cues, whose sentence
// runs over the line break, come back with their words in the right order
// through a stand-in engine that translates word by word and puts the verb
// after a modal at the end of its sentence, as German does; and how even
// the split of each answer over the cue's lines is.
#include "engines/engineregistry.h"
#include "engines/translationrun.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace {

// One cue of the corpus: the text above the line break and the text below it, as UTF-8 that
// runCorpus reads with fromUtf8.
struct Cue
{
    const char *first;
    const char *second;
};

// Real subtitle lines: the break falls where a subtitler would put it.
const Cue Corpus[] = {
    { "I don't think that you", "should go there alone." },
    { "We have to", "find the money tonight." },
    { "She will never", "forget this day." },
    { "You can", "take the car tomorrow." },
    { "They want to", "see the old house again." },
    { "He must", "open the door now." },
    { "I could not", "hear the music." },
    { "We will", "eat the cake later." },
    { "Can you", "help me with this box?" },
    { "I need to", "call my mother today." },
    { "You should", "read this letter first." },
    { "They will", "build a new bridge here." },
    { "She wants to", "buy a red dress." },
    { "We must", "leave the city tonight." },
    { "I would", "drink the coffee now." },
    { "He can drive", "the truck alone." },
    { "You have to close", "the window, it is cold." },
    { "I will write the report", "tomorrow morning." },
    { "Nobody could stop", "the train in time." },
    { "Everyone should wash", "their hands before dinner." },
    { "Where are you going?", "I am at home." },
    { "It is late.", "We are tired." },
};

const QHash<QString, QString> &dictionary()
{
    static const QHash<QString, QString> words {
        { u"i"_qs, u"ich"_qs },
        { u"you"_qs, u"du"_qs },
        { u"we"_qs, u"wir"_qs },
        { u"they"_qs, u"sie"_qs },
        { u"she"_qs, u"sie"_qs },
        { u"he"_qs, u"er"_qs },
        { u"it"_qs, u"es"_qs },
        { u"me"_qs, u"mir"_qs },
        { u"my"_qs, u"meine"_qs },
        { u"their"_qs, u"ihre"_qs },
        { u"nobody"_qs, u"niemand"_qs },
        { u"everyone"_qs, u"jeder"_qs },
        { u"don't"_qs, u"nicht"_qs },
        { u"not"_qs, u"nicht"_qs },
        { u"never"_qs, u"nie"_qs },
        { u"think"_qs, u"denke"_qs },
        { u"that"_qs, u"dass"_qs },
        { u"should"_qs, u"sollte"_qs },
        { u"go"_qs, u"gehen"_qs },
        { u"there"_qs, u"dorthin"_qs },
        { u"alone"_qs, u"allein"_qs },
        { u"have"_qs, u"muss"_qs },
        { u"to"_qs, QString() },
        { u"find"_qs, u"finden"_qs },
        { u"the"_qs, u"das"_qs },
        { u"money"_qs, u"Geld"_qs },
        { u"tonight"_qs, u"heute Abend"_qs },
        { u"will"_qs, u"wird"_qs },
        { u"forget"_qs, u"vergessen"_qs },
        { u"this"_qs, u"diesen"_qs },
        { u"day"_qs, u"Tag"_qs },
        { u"can"_qs, u"kann"_qs },
        { u"take"_qs, u"nehmen"_qs },
        { u"car"_qs, u"Auto"_qs },
        { u"tomorrow"_qs, u"morgen"_qs },
        { u"want"_qs, u"wollen"_qs },
        { u"wants"_qs, u"will"_qs },
        { u"see"_qs, u"sehen"_qs },
        { u"old"_qs, u"alte"_qs },
        { u"house"_qs, u"Haus"_qs },
        { u"again"_qs, u"wieder"_qs },
        { u"must"_qs, u"muss"_qs },
        { u"open"_qs, u"öffnen"_qs },
        { u"door"_qs, u"Tür"_qs },
        { u"now"_qs, u"jetzt"_qs },
        { u"could"_qs, u"konnte"_qs },
        { u"hear"_qs, u"hören"_qs },
        { u"music"_qs, u"Musik"_qs },
        { u"eat"_qs, u"essen"_qs },
        { u"cake"_qs, u"Kuchen"_qs },
        { u"later"_qs, u"später"_qs },
        { u"help"_qs, u"helfen"_qs },
        { u"with"_qs, u"mit"_qs },
        { u"box"_qs, u"Kiste"_qs },
        { u"need"_qs, u"muss"_qs },
        { u"call"_qs, u"anrufen"_qs },
        { u"mother"_qs, u"Mutter"_qs },
        { u"today"_qs, u"heute"_qs },
        { u"read"_qs, u"lesen"_qs },
        { u"letter"_qs, u"Brief"_qs },
        { u"first"_qs, u"zuerst"_qs },
        { u"build"_qs, u"bauen"_qs },
        { u"a"_qs, u"eine"_qs },
        { u"new"_qs, u"neue"_qs },
        { u"bridge"_qs, u"Brücke"_qs },
        { u"here"_qs, u"hier"_qs },
        { u"buy"_qs, u"kaufen"_qs },
        { u"red"_qs, u"rotes"_qs },
        { u"dress"_qs, u"Kleid"_qs },
        { u"leave"_qs, u"verlassen"_qs },
        { u"city"_qs, u"Stadt"_qs },
        { u"would"_qs, u"würde"_qs },
        { u"drink"_qs, u"trinken"_qs },
        { u"coffee"_qs, u"Kaffee"_qs },
        { u"drive"_qs, u"fahren"_qs },
        { u"truck"_qs, u"Lastwagen"_qs },
        { u"close"_qs, u"schließen"_qs },
        { u"window"_qs, u"Fenster"_qs },
        { u"is"_qs, u"ist"_qs },
        { u"cold"_qs, u"kalt"_qs },
        { u"write"_qs, u"schreiben"_qs },
        { u"report"_qs, u"Bericht"_qs },
        { u"morning"_qs, u"früh"_qs },
        { u"stop"_qs, u"anhalten"_qs },
        { u"train"_qs, u"Zug"_qs },
        { u"in"_qs, u"in"_qs },
        { u"time"_qs, u"Zeit"_qs },
        { u"wash"_qs, u"waschen"_qs },
        { u"hands"_qs, u"Hände"_qs },
        { u"before"_qs, u"vor"_qs },
        { u"dinner"_qs, u"Abendessen"_qs },
        { u"where"_qs, u"wo"_qs },
        { u"are"_qs, u"bist"_qs },
        { u"going"_qs, u"hin"_qs },
        { u"am"_qs, u"bin"_qs },
        { u"at"_qs, u"zu"_qs },
        { u"home"_qs, u"Hause"_qs },
        { u"late"_qs, u"spät"_qs },
        { u"tired"_qs, u"müde"_qs },
    };
    return words;
}

// Once a sentence has passed a word from this set, the next word from Verbs in that sentence moves
// to its end. The words are lowercase, as Word::english is.
const QSet<QString> Modals { u"should"_qs, u"have"_qs, u"will"_qs, u"can"_qs, u"want"_qs, u"wants"_qs,
    u"must"_qs, u"could"_qs, u"need"_qs, u"would"_qs };
const QSet<QString> Verbs { u"go"_qs, u"find"_qs, u"forget"_qs, u"take"_qs, u"see"_qs, u"open"_qs, u"hear"_qs,
    u"eat"_qs, u"help"_qs, u"call"_qs, u"read"_qs, u"build"_qs, u"buy"_qs, u"leave"_qs, u"drink"_qs,
    u"drive"_qs, u"close"_qs, u"write"_qs, u"stop"_qs, u"wash"_qs };

// Word by word; in each sentence the first verb after a modal goes to the
// end, before the closing punctuation.
QString standInTranslation(const QString &text)
{
    // One token of the text: its lowercased core without trailing punctuation, the dictionary's
    // German for that core (or the core as written), and the run of trailing punctuation.
    struct Word
    {
        QString english;
        QString german;
        QString punctuation;
    };
    QList<Word> words;
    for (const QString &token : text.split(u' ', Qt::SkipEmptyParts)) {
        QString core = token;
        QString punctuation;
        // Strips trailing . , ? ! and keeps them in order: "alone." gives "alone" and ".", and
        // "..." moves all three dots. A token made only of punctuation ends up with an empty core.
        while (!core.isEmpty() && QStringLiteral(".,?!").contains(core.back())) {
            punctuation.prepend(core.back());
            core.chop(1);
        }
        // Lowercasing lets "Can" and "I" find their entries. The fallback keeps the original case.
        const QString key = core.toLower();
        words.append({ key, dictionary().value(key, core), punctuation });
    }
    QStringList out;
    qsizetype sentenceStart = 0;
    // The loop runs one step past the last word, so a final sentence with no closing punctuation
    // is still handled. The test i == words.size() comes first and keeps words[i] in range. A
    // comma does not end a sentence.
    for (qsizetype i = 0; i <= words.size(); ++i) {
        const bool end = i == words.size() || QStringView(words[i].punctuation).contains(u'.')
            || words[i].punctuation.contains(u'?') || words[i].punctuation.contains(u'!');
        if (!end)
            continue;
        // At the extra step, last is the final word. If the text already ended on a '.',
        // sentenceStart is then words.size(), mid returns nothing, and the empty check skips it.
        // For an empty text, last is -1 and mid is again empty.
        const qsizetype last = std::min(i, words.size() - 1);
        QList<Word> sentence = words.mid(sentenceStart, last - sentenceStart + 1);
        sentenceStart = last + 1;
        if (sentence.isEmpty())
            continue;
        // The closing punctuation is set aside and put back on whatever word is last after the
        // move, so the moved verb takes it. "We have to find the money tonight." becomes "wir muss
        // das Geld heute Abend finden.", because "to" is neither modal nor verb and "find" is the
        // first verb.
        const QString closing = sentence.constLast().punctuation;
        sentence.last().punctuation.clear();
        // Once set, the flag stays on for the rest of the sentence. Only the first verb after it
        // moves, because of the break.
        bool modal = false;
        for (qsizetype k = 0; k < sentence.size(); ++k) {
            if (Modals.contains(sentence[k].english))
                modal = true;
            else if (modal && Verbs.contains(sentence[k].english)) {
                sentence.append(sentence.takeAt(k));
                break;
            }
        }
        sentence.last().punctuation = closing;
        for (const Word &w : std::as_const(sentence)) {
            // A word with empty German and no punctuation, such as "to", leaves nothing behind.
            // One that has punctuation keeps only that punctuation.
            if (!w.german.isEmpty() || !w.punctuation.isEmpty())
                out.append(w.german + w.punctuation);
        }
    }
    QString joined = out.join(u' ');
    // A comma left by a word with empty German would otherwise stand apart after a space.
    joined.replace(QStringLiteral(" ,"), QStringLiteral(","));
    // Only the first character of the whole answer is raised. A later sentence starts with the
    // dictionary's own case, as in "wir" after "Es ist spät.". wordsOf ignores case anyway.
    if (!joined.isEmpty())
        joined[0] = joined[0].toUpper();
    return joined;
}

// Answers each line with standInTranslation. The lines are captured by value and sent through a
// queued call, so every lineFinished arrives on a later turn of the event loop, after
// translateBatch has returned.
class WordByWordEngine : public TranslationEngine
{
public:
    std::optional<SettingsProblem> checkSettings(const EngineSettings &) const override { return {}; }
    Result<void> setUp(const EngineSettings &) override { return Result<void>::success(); }
    BatchLimits batchLimits() const override { return { 100, 0, 100 }; }
    void translateBatch(const QStringList &lines) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, lines] {
                for (const QString &line : lines)
                    emit lineFinished({ LineResult::Status::Translated, standInTranslation(line), line });
            },
            Qt::QueuedConnection);
    }
    void translate(const QString &from) override { translateBatch({ from }); }
    void release() override { }
};

// Turns every punctuation character into a space, lowercases, and splits. Two texts compare equal
// when they hold the same words in the same order, whatever their punctuation, case, or line
// break.
QStringList wordsOf(const QString &text)
{
    QString plain = text;
    for (QChar &c : plain) {
        if (c.isPunct())
            c = u' ';
    }
    return plain.toLower().split(u' ', Qt::SkipEmptyParts);
}

// rightOrder counts the cues whose two translated lines, read together, hold the words of the
// whole cue translated at once.
struct Figures
{
    int rightOrder = 0;
    // 1.0 means both lines are the same length, and 2.0 means one line is empty. Lines of 10 and
    // 30 characters give a mean of 20 and 30 / 20 = 1.5.
    double meanEvenness = 0; // longest line / mean line length, over the cues
    double worstEvenness = 0;
};

Figures runCorpus(bool wholeCues)
{
    // Each cue takes five rows: number, timing, first line, second line, blank. Cue k therefore
    // has its text at rows 5k+2 and 5k+3, which the loop below reads. Cue 1 is timed 00:00:01,000
    // --> 00:00:02,000.
    LineListModel model;
    QStringList lines;
    int number = 1;
    for (const Cue &cue : Corpus) {
        lines << QString::number(number)
              << QStringLiteral("00:00:%1,000 --> 00:00:%2,000")
                     .arg(number, 2, 10, QLatin1Char('0'))
                     .arg(number + 1, 2, 10, QLatin1Char('0'))
              << QString::fromUtf8(cue.first) << QString::fromUtf8(cue.second) << QString();
        ++number;
    }
    model.setLines(lines);
    RunRequest request;
    request.model = &model;
    request.settings.fromCode = u"en"_qs;
    request.settings.toCode = u"de"_qs;
    request.settings.values[QStringLiteral("KeyAzure")] = u"key"_qs;
    request.settings.values[QStringLiteral("Region")] = u"eastus"_qs;
    request.wholeCues = wholeCues;
    TranslationRun run;
    QEventLoop wait;
    QObject::connect(&run, &TranslationRun::finished, &wait, &QEventLoop::quit);
    // The registry's azure entry describes the run, and the WordByWordEngine passed in gives the
    // answers. A run that does not start yields all-zero figures.
    if (!run.start(*engineById(u"azure"), request, std::make_unique<WordByWordEngine>()).started())
        return {};
    // If finished has already been emitted during start, its quit came before exec and would be
    // lost, so exec would never return. That is why the wait happens only while the run is still
    // going.
    if (run.isRunning())
        wait.exec();

    Figures figures;
    int cueCount = 0;
    // A step of 5 follows the row layout. row + 3 < count makes sure both text rows exist.
    for (qsizetype row = 0; row + 3 < model.count(); row += 5) {
        const QString first = model.to(int(row + 2));
        const QString second = model.to(int(row + 3));
        // The reference translates both source lines joined with a space, so a modal on the first
        // line still moves its verb from the second. Line by line, "We have to" and "find the
        // money tonight." give "wir muss finden das geld heute abend". That does not match "wir
        // muss das geld heute abend finden", so the cue is not counted.
        const QString whole = standInTranslation(model.from(int(row + 2)) + u' ' + model.from(int(row + 3)));
        if (wordsOf(first + u' ' + second) == wordsOf(whole))
            ++figures.rightOrder;
        const double mean = (first.size() + second.size()) / 2.0;
        // A cue whose two lines are both empty counts as 1.0 rather than dividing by zero.
        const double evenness = mean > 0 ? std::max(first.size(), second.size()) / mean : 1.0;
        figures.meanEvenness += evenness;
        figures.worstEvenness = std::max(figures.worstEvenness, evenness);
        ++cueCount;
    }
    // The guard keeps the mean at 0 when the model holds no complete cue.
    if (cueCount > 0)
        figures.meanEvenness /= cueCount;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // With the corpus's 22 cues, the line prints 20. The last two cues break between two whole
    // sentences.
    const int cues = int(std::size(Corpus));
    std::printf("%d two-line cues, the sentence running over the line break in %d of them\n", cues, cues - 2);
    // The widths match the rows below: 18 for the label, 14 for "%8d of %2d", and 22 for each
    // ratio.
    std::printf("%-18s %14s %22s %22s\n", "", "right order", "longest/mean (mean)", "longest/mean (worst)");
    for (const bool whole : { false, true }) {
        const Figures f = runCorpus(whole);
        std::printf("%-18s %8d of %2d %22.3f %22.3f\n", whole ? "whole cues" : "line by line", f.rightOrder,
            cues, f.meanEvenness, f.worstEvenness);
    }
    return 0;
}
