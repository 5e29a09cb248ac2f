// How lumacue-cli words what it says on standard error.
#include "cli/messages.h"

#include "cli/clicommand.h"
#include "cli/progress.h"

#include <cstdio>

QString forTerminal(QString text)
{
    // CRLF is turned first, so that it becomes one line end and not two; a lone CR left after it
    // then becomes one too.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (!text.endsWith(u'\n'))
        text += u'\n';
    return text;
}

int fail(int status, const QString &reason)
{
    writeEscaped(stderr, CliName + QStringLiteral(": ") + reason + u'\n');
    return status;
}

int usageError(const QString &reason)
{
    writeEscaped(stderr,
        CliName + QStringLiteral(": ") + reason + u'\n'
            + QStringLiteral("Try 'lumacue-cli --help' for more information.\n"));
    return ExitUsage;
}

QString oneLine(QString text)
{
    // simplified() also trims the ends and turns each run of whitespace into one blank.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.simplified();
}

QString errorExcerpt(const QString &text)
{
    constexpr qsizetype Shown = 4096;
    QString line = oneLine(text);
    // Longer texts keep their first 4096 characters and get "..." after them.
    if (line.size() > Shown)
        line = line.first(Shown) + QStringLiteral("...");
    return line;
}
