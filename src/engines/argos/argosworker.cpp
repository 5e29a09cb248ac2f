// The Python program that translates with Argos Translate for a whole run,
// and the JSON lines that Lumacue and the program exchange.
#include "engines/argos/argosworker.h"

#include "i18n/textlookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

namespace {

// Python 3.8 is the oldest interpreter users run it with.
const char workerProgram[] = R"PY(# Lumacue's Argos Translate worker. Lumacue writes this file and starts it
# once for each translation run; changes made to it are overwritten.
#
# Standard input brings one JSON object a line:
#     {"id": 1, "from": "en", "to": "de", "text": "..."}
# and standard output answers each with one JSON object a line:
#     {"id": 1, "translation": "..."}  or  {"id": 1, "error": "..."}
# or, when no model for the pair is installed,
#     {"id": 1, "missingModel": {"from": "en", "to": "de"}}
# It only uses the models installed in this Python environment: it never
# contacts the package index and never downloads anything.
# The program ends when its standard input ends.
import os
import sys

# Python puts the folder of this file first on the module path. It is
# Lumacue's data folder, which holds no modules to import; os and sys are
# loaded before the path is looked at.
if sys.path and os.path.abspath(sys.path[0] or os.curdir) == os.path.dirname(
    os.path.abspath(__file__)
):
    del sys.path[0]

import json  # noqa: E402
import traceback  # noqa: E402


def _take_standard_streams():
    # Requests and answers travel on private copies of descriptors 0 and 1.
    # Descriptor 1 then leads to standard error and descriptor 0 to the null
    # device, so that nothing the library or its native code prints or reads
    # can mix with them.
    requests = os.fdopen(os.dup(0), "rb")
    answers = os.fdopen(os.dup(1), "w", encoding="ascii", newline="\n")
    sys.stdout.flush()
    os.dup2(2, 1)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)
    sys.stdout = sys.stderr
    sys.stdin = open(os.devnull, "r")
    return requests, answers


_requests, _answers = _take_standard_streams()

# Imported once; every request of a program that could not import it is
# answered with the import's error.
try:
    import argostranslate.translate

    _import_error = None
except Exception:
    _import_error = traceback.format_exc()

# Making a translation object loads its model, which takes seconds.
_translations = {}
# A pair whose set-up raised fails the same way for the rest of the run,
# without asking the library again for every line.
_pair_errors = {}


def _installed_translation(from_code, to_code):
    # None when either language or the translation between them is missing:
    # the library knows only what is installed.
    languages = argostranslate.translate.get_installed_languages()
    source = next((x for x in languages if x.code == from_code), None)
    target = next((x for x in languages if x.code == to_code), None)
    if source is None or target is None:
        return None
    return source.get_translation(target)


def _answer(line):
    answer = {"id": None}
    try:
        request = json.loads(line.decode("utf-8", "replace"))
        answer["id"] = request.get("id")
        if _import_error is not None:
            answer["error"] = _import_error
            return answer
        pair = (str(request["from"]), str(request["to"]))
        if pair not in _translations and pair not in _pair_errors:
            try:
                translation = _installed_translation(*pair)
            except Exception:
                _pair_errors[pair] = traceback.format_exc()
            else:
                # Not remembered: the model may be installed while the
                # program runs.
                if translation is None:
                    answer["missingModel"] = {"from": pair[0], "to": pair[1]}
                    return answer
                _translations[pair] = translation
        if pair in _pair_errors:
            answer["error"] = _pair_errors[pair]
            return answer
        translated = _translations[pair].translate(str(request["text"]))
        answer["translation"] = str(translated)
    except Exception:
        answer["error"] = traceback.format_exc()
    return answer


def main():
    for line in _requests:
        if not line.strip():
            continue
        _answers.write(json.dumps(_answer(line), ensure_ascii=True) + "\n")
        _answers.flush()


main()
)PY";

// Everything at or below the blank and the C1 controls: a stray CR, tab or
// NUL around a result line goes, other spaces of the text stay.
bool isTrimmable(QChar c)
{
    // Category Other_Control also takes in DEL (U+007F), which the comparison with the blank alone
    // would keep; a no-break space (U+00A0) is a space separator, not a control, so it stays.
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

// Both ends are trimmed on their own: " \tHallo\r" gives "Hallo", and a line made only of
// trimmable characters such as "\t\r " gives an empty string.
QString trimmedLine(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isTrimmable(line[begin]))
        ++begin;
    // Stopping at begin keeps the two ends from crossing when the first loop has already eaten the
    // whole line.
    while (end > begin && isTrimmable(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin).toString();
}

// Lines ended by CR LF, LF or CR; a line end at the very end closes the
// last line rather than opening an empty one.
QStringList splitLines(const QString &text)
{
    // CR LF has to be replaced before lone CRs: the other order would turn "\r\n" into "\n\n" and
    // add an empty line. "a\r\nb\r" becomes "a\nb\n", which splits into "a", "b" and "".
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    // split always gives at least one element, so last() is defined even for empty text: "" gives
    // one empty line, which is dropped, leaving no lines. Only one trailing empty line goes:
    // "a\n\n" keeps "a" and "".
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A lone surrogate has no UTF-8 form: it goes as U+FFFD, as it would be
// saved.
QString withoutLoneSurrogates(const QString &text)
{
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean[i];
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            clean[i] = QChar::ReplacementCharacter;
    }
    return clean;
}

} // namespace

QString argosWorkerPath(const QString &dataFolder)
{
    // Made absolute so that the path no longer depends on the working directory that a relative
    // data folder would be resolved against later.
    return QFileInfo(QDir(dataFolder).filePath(QStringLiteral("argos_worker.py"))).absoluteFilePath();
}

QByteArray argosWorkerProgram()
{
    // This constructor copies up to the terminating NUL; the raw string holds none before its end,
    // so the whole program is taken.
    return QByteArray(workerProgram);
}

std::optional<QString> installArgosWorker(const QString &path)
{
    const QByteArray program = argosWorkerProgram();
    QFile existing(path);
    // Comparing sizes first skips reading a file that cannot match; a missing file reports size 0,
    // which differs from the program's size, so it goes straight to being written.
    if (existing.size() == program.size() && existing.open(QIODevice::ReadOnly)
        && existing.readAll() == program)
        return std::nullopt;
    existing.close();

    QSaveFile file(path);
    // A short write counts as a failure. Without commit the temporary file is dropped and whatever
    // was at path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size() || !file.commit())
        return TextLookup::text(QStringLiteral("Cannot write %1: %2")).arg(QDir::toNativeSeparators(path), file.errorString());
    return std::nullopt;
}

QByteArray argosRequest(qint64 id, const QString &fromCode, const QString &toCode, const QString &text)
{
    const QJsonObject request {
        { QStringLiteral("id"), id },
        { QStringLiteral("from"), withoutLoneSurrogates(fromCode) },
        { QStringLiteral("to"), withoutLoneSurrogates(toCode) },
        { QStringLiteral("text"), withoutLoneSurrogates(text) },
    };
    // Compact output holds no line breaks, so the added line feed is the only one, and it ends the
    // line that the worker's loop reads. The codes are cleaned too, since any of the three may
    // hold a lone surrogate.
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<ArgosAnswer> parseArgosAnswer(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    // The worker answers with a null id when it cannot parse a request at all; such an answer,
    // like any other without a numeric id, gives nothing.
    if (!id.isDouble())
        return std::nullopt;
    ArgosAnswer answer;
    answer.id = id.toInteger();
    const QJsonValue translation = object.value(QStringLiteral("translation"));
    const QJsonValue failure = object.value(QStringLiteral("error"));
    const QJsonValue missing = object.value(QStringLiteral("missingModel"));
    // The first of the three keys with the expected type decides the answer, in this order:
    // translation, then error, then missingModel.
    if (translation.isString()) {
        answer.translated = true;
        answer.text = translation.toString();
    } else if (failure.isString()) {
        answer.text = failure.toString();
    } else if (missing.isObject()) {
        const QJsonValue from = missing.toObject().value(QStringLiteral("from"));
        const QJsonValue to = missing.toObject().value(QStringLiteral("to"));
        // A missingModel object that lacks either code gives nothing, even when the id is valid.
        if (!from.isString() || !to.isString())
            return std::nullopt;
        answer.missingModel = ArgosLanguagePair { from.toString(), to.toString() };
    } else {
        return std::nullopt;
    }
    return answer;
}

QString joinResultLines(const QString &raw)
{
    QString joined;
    // Empty raw text gives no lines, and so an empty result.
    const QStringList lines = splitLines(raw);
    for (const QString &line : lines) {
        const QString trimmed = trimmedLine(line);
        // As long as nothing has been joined, each trimmed line replaces the empty result, so
        // leading empty lines leave no blank. "\n Hallo\r\nWelt \n" gives "", then "Hallo", then
        // "Hallo Welt".
        if (joined.isEmpty())
            joined = trimmed;
        else
            joined += u' ' + trimmed;
    }
    return joined;
}
