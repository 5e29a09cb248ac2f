// What a translation run asks of an engine: a settings check, a set-up once
// per run, one line at a time, and a release at the end.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Everything an engine may need for one run, read when the run starts.
struct EngineSettings
{
    QString fromCode;     // from the From picker through DilKoduAl
    QString toCode;
    QString apiKey;       // Azure
    QString region;       // Azure
    QString endpoint;     // Azure: the service's base address (tests point it at 127.0.0.1)
    QString pythonFolder; // Argos: the Python environment's prefix, as the user typed it
    QString dataFolder;   // Argos: where temp.py and temp.txt go, ends in '/'
};

// Why a run cannot start. The message is shown as it stands; the caption goes
// through the text lookup first.
struct SettingsProblem
{
    enum class Kind {
        MissingSetting,     // an empty field: show the panels, focus the field
        FileNotFound,       // Argos: interpreter or pip missing
        PackageMissing,     // Argos: ask whether to install argostranslate
    };
    Kind kind = Kind::MissingSetting;
    QString message;
    QString captionKey;
};

// The outcome of one line.
struct LineResult
{
    enum class Status {
        Translated, // text holds the translation
        Failed,     // no translation in the answer: text holds the answer as received
        Error,      // transport or server error that ends the run: text holds the reason
    };
    Status status = Status::Translated;
    QString text;
    QString sentText; // the line as prepared for the request (Azure: escaped)
};

class TranslationEngine : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslationEngine)

public:
    explicit TranslationEngine(QObject *parent = nullptr) : QObject(parent) {}
    ~TranslationEngine() override = default;

    // 1. Before a run: nothing when it may start.
    virtual std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const = 0;
    // 2. Once per run, after the start steps.
    virtual void setUp(const EngineSettings &settings) = 0;
    // 3. Starts translating one line; lineFinished follows, also on failure,
    //    never from inside this call.
    virtual void translate(const QString &from) = 0;
    // 4. At the end of every run that was set up.
    virtual void release() = 0;

    // Characters sent so far in this run (UTF-16 code units), for engines that count.
    virtual qint64 sentCharacters() const { return 0; }

signals:
    void lineFinished(const LineResult &result);
};
