// A stand-in Python environment with a small argostranslate package, for the
// Argos Translate tests and benchmark. It runs the real python3.
//
// Shape, all inside one temporary folder:
//   prefix()/bin/python3          sh script: exec the real python3 with PYTHONPATH
//                                 at prefix()/standin and the stand-in's files set
//   prefix()/bin/pip              sh script: prints what pip would, then (exit
//                                 code 0) creates bin/argos-translate; see setPipExitCode
//   prefix()/bin/argos-translate  placeholder program (the checks look for it)
//   prefix()/bin/argospm          sh script: the stand-in's argostranslate.argospm
//                                 through bin/python3; "argospm install translate-en_de"
//                                 logs its arguments, downloads and installs the pair
//                                 (exit code 0), or prints "Package not found" (1)
//   prefix()/standin/argostranslate/{__init__,_standin,package,translate,argospm}.py
//   prefix()/calls.log            one JSON object per line, see calls()
//   prefix()/installed.txt        the installed pairs, "from_to" a line; at first
//                                 every pair on offer, see setInstalledPairs; a
//                                 line of another shape makes listing them raise
//   prefix()/index-unreachable    present: the package index cannot be reached
//   dataFolder()                  a separate folder whose name holds an apostrophe
//
// The package, as far as Lumacue uses the real one:
//   importing it logs {"call": "import"};
//   package: update_package_index() and install_from_path(path) log a call
//     (installing records the pair); get_available_packages() offers every
//     pair of en ja de fr es tr pt-pt zh, each with from_code, to_code and
//     download() (logs a call, returns a path); argospm_package_name(p) gives
//     "translate-" + from_code + "_" + to_code. update_package_index() and
//     download() reach the package index: with setPackageIndexReachable(false)
//     they raise ConnectionError (after logging the call);
//   translate: get_installed_languages() gives a language (code, name,
//     get_translation(to)) per code of an installed pair, as the real library
//     does; get_translation makes a translation object for an installed pair
//     (logs {"call": "translation", ...}) or gives None, also when both
//     languages are there but not that pair; the object's translate(text), and
//     translate(text, from_code, to_code) without any installation, log the
//     call and return "[" + to_code + "] " + text, except for these texts:
//   "__raise__"     raises RuntimeError("stand-in failure")
//   "__exit3__"     prints the lines "a", "b", "c" and exits with 1
//   "__die__"       writes "dying" to standard error and ends the process at
//                   once (os._exit(9)), whatever catches exceptions
//   "__two_lines__" returns "first\nsecond"
//   "__cwd__"       returns the working folder
//   "__noisy__"     prints "console noise" first, then translates as usual
//   "__noisy_fd__"  writes "raw noise" straight to file descriptor 1 first
//   "__stdin__"     reads standard input to its end, then returns what it read
//   "__sleep__"     sleeps 0.3 s first, then translates as usual
//   "__hang__"      sleeps 60 s first
//
// Costs: Fast has none. Realistic has those of the real library: 1.0 s to
// import, 0.3 s each time a translation object is made (the real library
// loads the model then, also inside translate(text, from_code, to_code)),
// and 20 ms per translated text.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <utility>

class ArgosStandIn
{
public:
    enum class Costs { Fast, Realistic };
    using LanguagePair = std::pair<QString, QString>; // from code, to code

    explicit ArgosStandIn(Costs costs = Costs::Fast);

    // False when the temporary folder could not be built or no python3 was found.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The Python folder to enter in the settings (no trailing '/').
    QString prefix() const { return m_prefix; }
    // Where the program's working files go; ends in '/'.
    QString dataFolder() const { return m_dataFolder; }

    void removeInterpreter();
    void removePip();
    void removeArgosTranslate();
    void removeArgospm();
    // The pairs whose models are installed, replacing the list; the same
    // list as the package sees it (argospm and the worker add to it).
    void setInstalledPairs(const QList<LanguagePair> &pairs);
    QList<LanguagePair> installedPairs() const;
    // Unreachable, every use of the package index fails loudly (and is still
    // logged), as on a machine without a network. Reachable at first.
    void setPackageIndexReachable(bool reachable);
    // The exit code of the next bin/pip runs; a non-zero code installs nothing.
    void setPipExitCode(int code);

    // The package's calls since the last clearCalls(), in order:
    // {"call": "import"}, {"call": "index"}, {"call": "download", "from": .., "to": ..},
    // {"call": "install", "from": .., "to": ..}, {"call": "argospm", "args": [..]},
    // {"call": "translation", "from": .., "to": ..},
    // {"call": "translate", "text": .., "from": .., "to": ..}.
    QList<QJsonObject> calls() const;
    // Only the calls named call ("translate", "import", ...).
    QList<QJsonObject> calls(const QString &call) const;
    QList<QJsonObject> translateCalls() const { return calls(QStringLiteral("translate")); }
    void clearCalls();

    // /usr/bin/python3 when it exists, else python3 from PATH; empty when none.
    static QString realPython();

private:
    QTemporaryDir m_root;
    QString m_prefix;
    QString m_dataFolder;
    QString m_error;
};
