// What the installed Apertium offers: its program and its translation directions.
#include "engines/apertium/apertiumdirections.h"

#include "engines/languagetables.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"
#include "memory/languagecodematch.h"

#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

// Every run of apertium gets the C.UTF-8 locale, with LANGUAGE removed, so its output does not
// follow the user's language settings and can be read as UTF-8.
QProcessEnvironment apertiumEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

// Empty when nothing is found; the callers take an empty path as Apertium not being installed.
QString findApertiumProgram(const QString &program)
{
    // A path is only checked for being executable; a name is looked up in PATH.
    return QStandardPaths::findExecutable(program);
}

// "eng-spa" and "en_US-es" are kept, while "eng-spa-anmor", headings and blank lines are dropped.
// Sorting comes before std::unique because it removes only neighbouring duplicates.
QStringList parseApertiumDirections(QStringView listOutput)
{
    // Language codes are lower-case letters; a variant follows an underscore.
    static const QRegularExpression direction(
        QStringLiteral("^[a-z]{2,3}(?:_[A-Za-z0-9_]+)?-[a-z]{2,3}(?:_[A-Za-z0-9_]+)?$"));
    QStringList directions;
    for (const QString &line : splitResponseLines(listOutput)) {
        const QString trimmed = line.trimmed();
        if (direction.match(trimmed).hasMatch())
            directions.append(trimmed);
    }
    std::sort(directions.begin(), directions.end());
    directions.erase(std::unique(directions.begin(), directions.end()), directions.end());
    return directions;
}

QStringList installedApertiumDirections(const QString &program, std::chrono::milliseconds timeout)
{
    const QString path = findApertiumProgram(program);
    if (path.isEmpty())
        return {};
    QProcess process;
    process.setProcessEnvironment(apertiumEnvironment());
    // Standard input is the null device, so a program that reads input gets end of file at once
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(path, { QStringLiteral("-l") });
    // On a timeout the process is killed and waited for up to a second, and the answer is empty,
    // as it is after a crash or a non-zero exit.
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return parseApertiumDirections(QString::fromUtf8(process.readAllStandardOutput()));
}

QStringList listedApertiumDirections(const QString &program)
{
    // By the program's path: another apertium first in PATH is another listing.
    const QString path = findApertiumProgram(program);
    // The mutex stays held while the listing runs, so callers for one path wait for a single run
    // instead of starting their own. Every answer is kept for the life of the process, an empty
    // one from a timeout or a missing program included, so a pair installed later shows only after
    // a restart.
    static QMutex listing;
    static QHash<QString, QStringList> listed;
    const QMutexLocker locked(&listing);
    const auto known = listed.constFind(path);
    if (known != listed.cend())
        return *known;
    const QStringList directions = path.isEmpty() ? QStringList() : installedApertiumDirections(path);
    listed.insert(path, directions);
    return directions;
}

QString installedApertiumDirection(
    const QString &fromCode, const QString &toCode, const QStringList &installed)
{
    // An exact match such as "eng-spa" wins; otherwise both codes are compared through languageKey
    // and the first matching installed direction, in the list's order, is taken. Empty when none
    // matches.
    const QString asGiven = fromCode.trimmed() + u'-' + toCode.trimmed();
    if (installed.contains(asGiven))
        return asGiven;
    const QString fromKey = languageKey(fromCode);
    const QString toKey = languageKey(toCode);
    for (const QString &direction : installed) {
        const auto [from, to] = splitDirection(direction);
        if (languageKey(from) == fromKey && languageKey(to) == toKey)
            return direction;
    }
    return {};
}

QString apertiumMissingText(const QString &program, const QStringList &directions)
{
    // Text only when no direction is listed; it tells an absent program apart from a program
    // without pairs.
    if (!directions.isEmpty())
        return {};
    const QString text = findApertiumProgram(program).isEmpty()
        ? TextLookup::text(QStringLiteral("Apertium is not installed. Install it with: %1"))
        : TextLookup::text(QStringLiteral("No Apertium language pair is installed. Install one with: %1"));
    return text.arg(ApertiumInstallCommand);
}
