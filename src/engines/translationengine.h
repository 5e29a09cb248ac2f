// What a translation run asks of an engine: a settings check, a set-up once
// per run, batches of lines answered line by line, and a release at the end.
#pragma once

#include "core/result.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Everything an engine may need for one run, read when the run starts.
struct EngineSettings
{
    QString fromCode; // from the From picker through languageCode
    QString toCode;
    QString dataFolder; // where an engine may keep files of its own, ends in '/'
    // The engine's own settings by their settings.ini key ("KeyAzure",
    // "Region", "PythonDirectory"); see the engine's descriptor.
    QHash<QString, QString> values;

    // The value of key, empty when it is not there.
    QString value(const QString &key) const { return values.value(key); }
};

// Why a run cannot start. The message is shown as it stands; the caption goes
// through the text lookup first.
struct SettingsProblem
{
    enum class Kind {
        MissingSetting, // an empty field: show the panels, focus the field
        FileNotFound, // a program the engine runs is missing
        PackageMissing, // a package the engine needs is missing: the panel may offer to install it
    };
    Kind kind = Kind::MissingSetting;
    QString message;
    QString captionKey;
    // The settings key of the field the window focuses ("PythonDirectory",
    // "KeyAzure"); empty when no field is to blame.
    QString fieldKey = {};
};

// How a run walks the list for an engine. The defaults are those of a local
// engine that never fails and counts nothing.
struct RunStyle
{
    // A line blank after trimming is skipped (its To is left alone) instead
    // of being copied as a pass-through line.
    bool skipBlankLines = true;
    // The first line of the list shows "Initializing, please wait...".
    bool initializingFirstLine = true;
    // Status panel 0 shows the sent characters after each translated line;
    // otherwise it is emptied when the run starts.
    bool showsSentCharacters = false;
    // Heading of the raw answer in the failure box.
    QString responseHeading = QStringLiteral("Response:");
    // How a line's translation begins when the engine could not translate it
    // and put its error text there instead (the run goes on; the command line
    // reports such lines). Empty: the engine never does that.
    QString errorTextPrefix = QStringLiteral("ERROR ");
};

// How many lines an engine takes in one request. The run cuts the lines to
// translate into batches within these limits: a batch ends before the line
// that would break either limit, but a single line longer than
// maxCharacters still goes, alone.
struct BatchLimits
{
    int maxLines = 1;
    // UTF-16 code units of the lines' From texts together; 0: no limit.
    qsizetype maxCharacters = 0;
    // The first batch of a run, so that the first translations show at once.
    int firstBatchLines = 1;
};

// What a language model server counted for a run.
struct TokenUsage
{
    qint64 sent = 0; // prompt tokens
    qint64 received = 0; // completion tokens
};

// The outcome of one line.
struct LineResult
{
    enum class Status {
        Translated, // text holds the translation
        Failed, // no translation in the answer: text holds the answer as received
        Error, // transport or server error that ends the run: text holds the reason
        Cancelled, // after stop(): the engine gave up the rest of the batch
    };
    Status status = Status::Translated;
    QString text;
    QString sentText; // the line as prepared for the request (escaped where the service reads markup)
    // Failed: why the answer in text was refused (an id not asked for, an
    // answer cut off); empty when the answer speaks for itself.
    QString reason = {};
};

// An answer split into lines at CR LF, LF or a lone CR; a break at the very
// end adds no empty line.
inline QStringList splitResponseLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start).toString());
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start).toString());
    return lines;
}

class TranslationEngine : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslationEngine)

public:
    explicit TranslationEngine(QObject *parent = nullptr)
        : QObject(parent)
    { }
    ~TranslationEngine() override = default;

    // 1. Before a run: nothing when it may start.
    virtual std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const = 0;
    // 2. Once per run, after the start steps. A failure ends the run as an
    //    error showing its message; release() still follows.
    virtual Result<void> setUp(const EngineSettings &settings) = 0;
    // 3. Starts translating a batch of lines, cut within batchLimits().
    //    lineFinished follows once per line, in the order of the lines, never
    //    from inside this call. After a Failed, Error or Cancelled answer the
    //    run ends and expects nothing more of the batch. The run hands over
    //    the next batch only once every line of this one is answered.
    //    The default hands the one line of a batch to translate(), for
    //    engines that take one line at a time.
    virtual void translateBatch(const QStringList &lines);
    virtual BatchLimits batchLimits() const { return {}; }
    // One line: lineFinished follows once, also on failure, never from
    // inside this call.
    virtual void translate(const QString &from) = 0;
    // The user pressed STOP while a batch is with the engine. A network
    // engine gives up the request on the wire and any wait to send again
    // (a rate limit) and answers Cancelled, at once: the server may never
    // answer. An engine that would otherwise send again for this batch
    // (resending it line by line) answers Cancelled instead.
    virtual void stop() { }
    // Before set-up: the run takes the tags off both ends of each line and
    // puts them back itself, but lines may still hold tags inside, which an
    // engine that can tell its service about markup should keep in place.
    virtual void setKeepsTags(bool on) { Q_UNUSED(on); }
    // The source lines just before the next batch, when several engines
    // share a run (ParallelEngine) and none sees the lines it translated
    // last: an engine that sends context sends these instead.
    virtual void setPrecedingLines(const QStringList &lines) { Q_UNUSED(lines); }
    // 4. At the end of every run that was set up.
    virtual void release() = 0;

    // Characters sent so far in this run (UTF-16 code units), for engines that count.
    virtual qint64 sentCharacters() const { return 0; }
    // Tokens a language model read and wrote so far in this run, as its
    // server counts them; none for other engines.
    virtual TokenUsage tokenUsage() const { return {}; }

    virtual RunStyle runStyle() const { return {}; }

    // The pickers' codes just before each line, for engines that take them
    // afresh per line; an engine that fixes them at set-up ignores this.
    virtual void updateCodes(const QString &fromCode, const QString &toCode)
    {
        Q_UNUSED(fromCode);
        Q_UNUSED(toCode);
    }

signals:
    void lineFinished(const LineResult &result);
    // A passing state worth showing instead of the progress text, such as a
    // wait before sending again; an empty text ends it.
    void statusTextChanged(const QString &text);

protected:
    // Each batch and each release starts a new generation: whatever is still
    // on its way for an earlier one (a queued answer, the rest of an answer
    // being handed over) belongs to lines the run has left behind.
    void startNewGeneration() { ++m_generation; }
    quint64 generation() const { return m_generation; }
    // lineFinished(result) once control is back in the event loop, so never
    // from inside translateBatch(); dropped when a new generation has started
    // by then.
    void answerLater(const LineResult &result);

private:
    quint64 m_generation = 0;
};

inline void TranslationEngine::translateBatch(const QStringList &lines)
{
    // The run never hands more lines than batchLimits() allows: one here.
    Q_ASSERT(lines.size() == 1);
    if (!lines.isEmpty())
        translate(lines.constFirst());
}

inline void TranslationEngine::answerLater(const LineResult &result)
{
    const quint64 queuedIn = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, result, queuedIn] {
            if (queuedIn == m_generation)
                emit lineFinished(result);
        },
        Qt::QueuedConnection);
}
