// The Python script that translates one line with Argos Translate, and the
// reading of what it leaves behind.
#include "engines/argosscript.h"

#include "subtitles/subtitlefile.h"

#include <QFile>
#include <QLocale>
#include <QStringConverter>
#include <QStringList>

namespace {

QString hex(char16_t value, int width)
{
    // The hex digits are lower case and padded with zeros to width: hex(0x1b, 2) gives 1b, and
    // hex(0x2028, 4) gives 2028.
    return QString::number(uint(value), 16).rightJustified(width, u'0');
}

// Everything at or below the blank and the C1 controls: a stray CR, tab or
// NUL around a result line goes, other spaces of the text stay.
bool isTrimmable(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

QString trimmedLine(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    // Both ends move inward past trimmable characters: \tHallo\r gives Hallo, and a line of only
    // blanks gives an empty string.
    while (begin < end && isTrimmable(line[begin]))
        ++begin;
    while (end > begin && isTrimmable(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin).toString();
}

// Lines ended by CR LF, LF or CR; a line end at the very end closes the
// last line rather than opening an empty one.
QStringList splitLines(const QString &text)
{
    QString normalised = text;
    // CR LF is folded first, so that a\r\nb yields two lines rather than a, an empty line and b.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    // split returns at least one element, so last() has something to read; a\nb\n gives a and b,
    // and empty text gives no lines.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString pythonStringBody(const QString &text)
{
    QString body;
    body.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A well-formed surrogate pair is copied unchanged, since it has a UTF-8 form and needs no
        // escape.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            body += c;
            body += text[++i];
            continue;
        }
        switch (u) {
        case u'\\':
            body += u"\\\\";
            break;
        case u'"':
            body += u"\\\"";
            break;
        case u'\'':
            body += u"\\'";
            break;
        case u'\n':
            body += u"\\n";
            break;
        case u'\r':
            body += u"\\r";
            break;
        case u'\t':
            body += u"\\t";
            break;
        default:
            // The C0 controls and DEL through 0x9f become two-digit escapes: ESC becomes \x1b, and
            // U+0085 becomes \x85.
            if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
                body += QLatin1StringView("\\x") + hex(u, 2);
            else if (u == 0x2028 || u == 0x2029)
                body += QLatin1StringView("\\u") + hex(u, 4);
            else if (c.isSurrogate())
                // A lone surrogate has no UTF-8 form; Python could not write it back either.
                body += u"\\ufffd";
            else
                body += c;
        }
    }
    return body;
}

QByteArray argosScript(
    const QString &line, const QString &fromCode, const QString &toCode, const QString &resultPath)
{
    const QString lines[] = {
        QStringLiteral("import argostranslate.package"),
        QStringLiteral("import argostranslate.translate"),
        QString(),
        QStringLiteral("from_code = \"") + pythonStringBody(fromCode) + u'"',
        QStringLiteral("to_code = \"") + pythonStringBody(toCode) + u'"',
        QString(),
        QStringLiteral("# Download and install Argos Translate package"),
        QStringLiteral("argostranslate.package.update_package_index()"),
        QStringLiteral("available_packages = argostranslate.package.get_available_packages()"),
        QStringLiteral("package_to_install = next("),
        QStringLiteral("    filter("),
        QStringLiteral(
            "        lambda x: x.from_code == from_code and x.to_code == to_code, available_packages"),
        QStringLiteral("    )"),
        QStringLiteral(")"),
        QStringLiteral("argostranslate.package.install_from_path(package_to_install.download())"),
        QString(),
        QStringLiteral("# Translate"),
        QStringLiteral("translatedText = argostranslate.translate.translate(\"") + pythonStringBody(line)
            + QStringLiteral("\", from_code, to_code)"),
        QStringLiteral("with open('") + pythonStringBody(resultPath)
            + QStringLiteral("', 'w', encoding='utf-8') as file:"),
        QStringLiteral("    file.write(translatedText)"),
    };
    QByteArray script;
    for (const QString &l : lines) {
        script += l.toUtf8();
        // Every line gets CR LF, the last one included, so the script ends with a line break.
        script += "\r\n";
    }
    return script;
}

QString readArgosResult(
    const QString &resultPath, const QString &consoleOutput, const QByteArray &legacyCodePage)
{
    QFile file(resultPath);
    // A missing file is taken as a failed run, and the console output is returned behind ERROR so
    // that its text reaches the caller.
    if (!file.exists())
        return QStringLiteral("ERROR ") + consoleOutput;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();

    QString text;
    // A stateless decoder reports through hasError any invalid byte in this single call, and that
    // error starts the fallback to the legacy code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder legacy(legacyCodePage.constData(), QStringDecoder::Flag::Stateless);
        // A code-page name the decoder does not know makes the decoder invalid, and the result is
        // then empty rather than misread.
        if (!legacy.isValid())
            return {};
        text = legacy.decode(bytes);
        if (legacy.hasError())
            return {};
    }
    // One leading byte order mark is dropped, whichever decoder produced the text.
    if (text.startsWith(u'\xfeff'))
        text.remove(0, 1);

    const QStringList lines = splitLines(text);
    QString result;
    // Every line gets CR LF, so Hallo\nWelt becomes Hallo\r\nWelt\r\n, and an empty file gives an
    // empty string.
    for (const QString &l : std::as_const(lines))
        result += l + QLatin1StringView("\r\n");
    return result;
}

QString readArgosResult(const QString &resultPath, const QString &consoleOutput)
{
    return readArgosResult(resultPath, consoleOutput, legacyCodePageFor(QLocale::system()));
}

QString joinResultLines(const QString &raw)
{
    QString joined;
    const QStringList lines = splitLines(raw);
    for (const QString &line : lines) {
        const QString trimmed = trimmedLine(line);
        // joined stays empty while the leading lines trim to nothing, so those lines add no blank;
        // an empty line later still adds one, e.g. the lines a, empty and b give a and b with two
        // blanks between.
        if (joined.isEmpty())
            joined = trimmed;
        else
            joined += u' ' + trimmed;
    }
    return joined;
}
