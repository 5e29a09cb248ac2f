// A stand-in Python environment with a small argostranslate package, for the
// Argos Translate tests and benchmark. It runs the real python3.
//
// Shape, all inside one temporary folder:
//   prefix()/bin/python3          sh script: exec the real python3 with PYTHONPATH
//                                 at prefix()/standin and ARGOS_STANDIN_LOG set
//   prefix()/bin/pip              sh script: prints what pip would, then (exit
//                                 code 0) creates bin/argos-translate; see setPipExitCode
//   prefix()/bin/argos-translate  placeholder program (the checks look for it)
//   prefix()/standin/argostranslate/{__init__,package,translate}.py
//   prefix()/calls.log            one JSON object per line, see calls()
//   dataFolder()                  a separate folder whose name holds an apostrophe
//
// The package: update_package_index() and install_from_path(path) log a call;
// get_available_packages() offers every pair of en ja de fr es tr pt-pt zh,
// each with from_code, to_code and download() (returns a path);
// translate(text, from_code, to_code) logs the call and returns
// "[" + to_code + "] " + text, except for these texts:
//   "__raise__"     raises RuntimeError("stand-in failure"): a traceback, no result file
//   "__exit3__"     prints the lines "a", "b", "c" and exits with 1: no result file
//   "__two_lines__" returns "first\nsecond"
//   "__cwd__"       returns the script's working folder
//   "__noisy__"     prints "console noise" first, then translates as usual
//   "__sleep__"     sleeps 0.3 s first, then translates as usual
// A pair outside the list makes next() raise StopIteration: no result file.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

class ArgosStandIn
{
public:
    ArgosStandIn();

    // False when the temporary folder could not be built or no python3 was found.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The Python folder to enter in the settings (no trailing '/').
    QString prefix() const { return m_prefix; }
    // Where temp.py and temp.txt go; ends in '/'.
    QString dataFolder() const { return m_dataFolder; }

    void removeInterpreter();
    void removePip();
    void removeArgosTranslate();
    // The exit code of the next bin/pip runs; a non-zero code installs nothing.
    void setPipExitCode(int code);

    // The package's calls since the last clearCalls(), in order:
    // {"call": "index"}, {"call": "install", "from": .., "to": ..},
    // {"call": "translate", "text": .., "from": .., "to": ..}.
    QList<QJsonObject> calls() const;
    QList<QJsonObject> translateCalls() const;
    void clearCalls();

    // /usr/bin/python3 when it exists, else python3 from PATH; empty when none.
    static QString realPython();

private:
    QTemporaryDir m_root;
    QString m_prefix;
    QString m_dataFolder;
    QString m_error;
};
