// What the installed Apertium offers: its program and its translation directions.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

// The program the engine runs when none is set: found through PATH.
inline const QString ApertiumProgramName = QStringLiteral("apertium");

// The command a user types to get Apertium with its English-Spanish pair.
inline const QString ApertiumInstallCommand = QStringLiteral("apt install apertium apertium-eng-spa");

// Apertium's programs abort at start (a C++ locale error) when LANG or LC_ALL
// names a locale that is not installed, as en_US.UTF-8 is not on a machine
// with only C.UTF-8. Its text format only needs UTF-8 character classes, so
// every Apertium process runs under C.UTF-8, which glibc always has.
QProcessEnvironment apertiumEnvironment();

// The full path of program (a name is looked up in PATH); empty when not found.
QString findApertiumProgram(const QString &program = ApertiumProgramName);

// The directions in the output of `apertium -l`, one per line ("eng-spa"),
// sorted and each once. Only directions of the form FROM-TO count, as the
// run carries a direction as its From and To codes; anything else the list
// may hold (a debugging mode, a stray message) is left out.
QStringList parseApertiumDirections(QStringView listOutput);

// Runs `program -l` and parses its output. Empty when the program is missing,
// fails, or has no pair installed. Waits at most timeout: the listing reads a
// folder of small files and ends within a fraction of a second, so the wait
// at start-up, on Load and before a run is short, and a hung program costs
// at most the timeout.
QStringList installedApertiumDirections(const QString &program = ApertiumProgramName,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

// The directions of program as listed the first time this process asked for
// that program: the listing runs once (a second caller meanwhile waits for
// it, from any thread), so the window's picker and a run's check agree and
// neither waits for the program again.
QStringList listedApertiumDirections(const QString &program = ApertiumProgramName);

// The installed direction that translates fromCode to toCode: "eng-spa" as
// it is, or the one whose codes name the same languages in another form
// ("en", "es" -> "eng-spa", as the other engines and the memory name them).
// Empty when none is installed.
QString installedApertiumDirection(
    const QString &fromCode, const QString &toCode, const QStringList &installed);

// One line for the Apertium tab when nothing can be translated, naming the
// install command; empty when directions is not empty.
QString apertiumMissingText(const QString &program, const QStringList &directions);
