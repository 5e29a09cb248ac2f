// The Python program that translates with Argos Translate for a whole run,
// and the JSON lines that Lumacue and the program exchange.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The program's file in the data folder. Every run of every copy of Lumacue
// starts the same file; nothing of a run is ever written into it.
QString argosWorkerPath(const QString &dataFolder);

// The program's source, UTF-8. It imports argostranslate once, keeps one
// translation object per language pair and then answers requests: one JSON
// object a line on standard input, one answer a line on standard output.
// It uses the installed models only: a pair without one is answered as
// such, never fetched from the package index. Whatever the library prints
// goes to standard error, so standard output carries only answers.
QByteArray argosWorkerProgram();

// Puts the program at path unless the file there already holds it. The file
// is replaced in one step, so a copy of Lumacue starting it at the same time
// reads either the old or the new whole file. Gives the reason on failure.
std::optional<QString> installArgosWorker(const QString &path);

// One request: {"id": id, "from": fromCode, "to": toCode, "text": text} and
// a line feed. JSON escapes every control character, so the request is
// always one line, whatever text holds.
QByteArray argosRequest(qint64 id, const QString &fromCode, const QString &toCode, const QString &text);

// The codes of a language pair as the request named them.
struct ArgosLanguagePair
{
    QString fromCode;
    QString toCode;
    bool operator==(const ArgosLanguagePair &) const = default;
};

// One answer line: the request's id and either the translation, the text of
// the Python error, or the pair whose model is not installed.
struct ArgosAnswer
{
    qint64 id = -1;
    bool translated = false;
    QString text; // the translation, or the error text
    std::optional<ArgosLanguagePair> missingModel; // then translated is false, text empty
};
// Nothing when line is not an answer.
std::optional<ArgosAnswer> parseArgosAnswer(QByteArrayView line);

// A result made one line: each line trimmed of blanks and control
// characters, leading empty lines dropped, the rest joined by single blanks.
QString joinResultLines(const QString &raw);
