// A stand-in Python environment with a small argostranslate package.
#include "argosstandin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

// A word for sh that stands for exactly text.
QString shellQuoted(const QString &text)
{
    // Wraps text in single quotes for sh and turns each embedded quote into '\'' (close, escaped
    // quote, reopen), so "it's" becomes 'it'\''s' and spaces or $ stay literal.
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// What every module of the package shares: the call log, the costs and the
// texts that make it misbehave. %1, %2 and %3 are the costs in seconds.
const char standInModule[] = R"PY(import json
import os
import sys
import time

IMPORT_PAUSE = %1
MODEL_LOAD = %2
PER_TEXT = %3


def log(**entry):
    path = os.environ.get("ARGOS_STANDIN_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log_file:
            log_file.write(json.dumps(entry) + "\n")


def installed_pairs():
    path = os.environ.get("ARGOS_STANDIN_INSTALLED")
    try:
        with open(path, encoding="utf-8") as installed:
            lines = installed.read().split()
    except OSError:
        return []
    pairs = [tuple(line.split("_")) for line in lines]
    for pair in pairs:
        # As a damaged package would make the real library fail.
        if len(pair) != 2:
            raise ValueError("stand-in: unreadable installed package %s" % "_".join(pair))
    return pairs


def reach_package_index(call, **entry):
    # The package index is "on the network": every use is logged, and fails
    # the way an unreachable server would once the test says it is offline.
    log(call=call, **entry)
    if os.path.exists(os.environ.get("ARGOS_STANDIN_UNREACHABLE", "")):
        raise ConnectionError("stand-in: the package index is unreachable (%s)" % call)


def record_installed(from_code, to_code):
    with open(os.environ["ARGOS_STANDIN_INSTALLED"], "a", encoding="utf-8") as installed:
        installed.write("%s_%s\n" % (from_code, to_code))


def translate_text(text, from_code, to_code):
    log(call="translate", text=text, **{"from": from_code, "to": to_code})
    if text == "__raise__":
        raise RuntimeError("stand-in failure")
    if text == "__exit3__":
        print("a")
        print("b")
        print("c")
        sys.stdout.flush()
        sys.exit(1)
    if text == "__die__":
        sys.stderr.write("dying\n")
        sys.stderr.flush()
        os._exit(9)
    if text == "__cwd__":
        return os.getcwd()
    if text == "__two_lines__":
        return "first\nsecond"
    if text == "__noisy__":
        print("console noise")
    if text == "__noisy_fd__":
        os.write(1, b"raw noise\n")
    if text == "__stdin__":
        return "read:" + sys.stdin.read()
    if text == "__sleep__":
        time.sleep(0.3)
    if text == "__hang__":
        time.sleep(60)
    time.sleep(PER_TEXT)
    return "[" + to_code + "] " + text
)PY";

// The package's __init__ logs one "import" entry and sleeps IMPORT_PAUSE, so every fresh
// interpreter that imports argostranslate pays that cost once.
const char initModule[] = R"PY(import time

from argostranslate import _standin

_standin.log(call="import")
time.sleep(_standin.IMPORT_PAUSE)
)PY";

const char packageModule[] = R"PY(import os

from argostranslate import _standin

_CODES = [%1]


class _Package:
    def __init__(self, from_code, to_code):
        self.from_code = from_code
        self.to_code = to_code

    def download(self):
        _standin.reach_package_index(
            "download", **{"from": self.from_code, "to": self.to_code}
        )
        return "/stand-in/%s_%s.argosmodel" % (self.from_code, self.to_code)


def update_package_index():
    _standin.reach_package_index("index")


def argospm_package_name(package):
    return "translate-%s_%s" % (package.from_code, package.to_code)


def get_available_packages():
    return [_Package(f, t) for f in _CODES for t in _CODES if f != t]


def install_from_path(path):
    name = os.path.basename(path).split(".")[0]
    from_code, to_code = name.split("_")
    _standin.log(call="install", **{"from": from_code, "to": to_code})
    _standin.record_installed(from_code, to_code)
)PY";

// get_translation calls installed_pairs() each time, so installed.txt as rewritten by
// setInstalledPairs or argospm is seen without restarting Python; the module-level translate()
// checks no installed pair and sleeps MODEL_LOAD on every call.
const char translateModule[] = R"PY(import time

from argostranslate import _standin


class _Translation:
    def __init__(self, from_code, to_code):
        time.sleep(_standin.MODEL_LOAD)
        _standin.log(call="translation", **{"from": from_code, "to": to_code})
        self.from_code = from_code
        self.to_code = to_code

    def translate(self, text):
        return _standin.translate_text(text, self.from_code, self.to_code)


class _Language:
    def __init__(self, code):
        self.code = code
        self.name = code

    def get_translation(self, to):
        if (self.code, to.code) in _standin.installed_pairs():
            return _Translation(self.code, to.code)
        return None


def get_installed_languages():
    codes = []
    for pair in _standin.installed_pairs():
        for code in pair:
            if code not in codes:
                codes.append(code)
    return [_Language(code) for code in codes]


def translate(text, from_code, to_code):
    time.sleep(_standin.MODEL_LOAD)
    return _standin.translate_text(text, from_code, to_code)
)PY";

// The package manager's command line, as far as "argospm install NAME" goes:
// it looks the name up in the (local) list of available packages, downloads
// it and installs it, exiting with 1 when there is no such package.
const char argospmModule[] = R"PY(import sys

from argostranslate import _standin, package


def main(arguments):
    _standin.log(call="argospm", args=arguments)
    if len(arguments) != 2 or arguments[0] != "install":
        print("usage: argospm install NAME", file=sys.stderr)
        return 2
    for available in package.get_available_packages():
        if package.argospm_package_name(available) == arguments[1]:
            print("Downloading %s" % arguments[1])
            path = available.download()
            package.install_from_path(path)
            print("Installed package to %s" % path)
            return 0
    print("Package not found")
    return 1


sys.exit(main(sys.argv[1:]))
)PY";

// The languages of the packages on offer.
const QStringList &offeredCodes()
{
    // Built once on first use; the constructor, the Python code list and the installed pairs all
    // come from these eight codes.
    static const QStringList codes { QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("de"),
        QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("tr"), QStringLiteral("pt-pt"),
        QStringLiteral("zh") };
    return codes;
}

// Creates the parent folders, then replaces the file's whole content; on failure only, *error gets
// the message and false is returned, so error must not be null.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too, not only a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Closed before the permissions change so the bytes are flushed before the script can be run.
    file.close();
    if (executable)
        file.setPermissions(
            file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

} // namespace

// On any failure m_error is set and construction stops early, leaving isValid() false; the whole
// tree goes away with m_root when the object is destroyed.
ArgosStandIn::ArgosStandIn(Costs costs)
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("No temporary folder: ") + m_root.errorString();
        return;
    }
    const QString python = realPython();
    if (python.isEmpty()) {
        m_error = QStringLiteral("No python3 found");
        return;
    }
    m_prefix = m_root.filePath(QStringLiteral("env"));
    // The name holds a space and an apostrophe, and the trailing '/' matches what dataFolder()
    // promises.
    m_dataFolder = m_root.filePath(QStringLiteral("data it's")) + u'/';
    QDir().mkpath(m_dataFolder);

    const QString bin = m_prefix + QStringLiteral("/bin/");
    const QString interpreter
        = QStringLiteral("#!/bin/sh\nPYTHONPATH=%1 ARGOS_STANDIN_LOG=%2 ARGOS_STANDIN_INSTALLED=%3 "
                         "ARGOS_STANDIN_UNREACHABLE=%4 exec %5 -s \"$@\"\n")
              .arg(shellQuoted(m_prefix + QStringLiteral("/standin")),
                  shellQuoted(m_prefix + QStringLiteral("/calls.log")),
                  shellQuoted(m_prefix + QStringLiteral("/installed.txt")),
                  shellQuoted(m_prefix + QStringLiteral("/index-unreachable")), shellQuoted(python));
    // Through the interpreter above, so that it sees the same package.
    const QString argospm = QStringLiteral("#!/bin/sh\nexec %1 -m argostranslate.argospm \"$@\"\n")
                                .arg(shellQuoted(bin + QStringLiteral("python3")));
    // The pip script recreates this same file when its exit code is 0, so removeArgosTranslate()
    // followed by a pip run brings it back.
    const QString argos = bin + QStringLiteral("argos-translate");
    // A missing pip-exit file makes cat fail and echo 0 take over, so pip succeeds until
    // setPipExitCode says otherwise; the \\n in this C++ text reaches printf as \n.
    const QString pip = QStringLiteral("#!/bin/sh\n"
                                       "echo \"Collecting argostranslate\"\n"
                                       "echo \"pip arguments: $*\"\n"
                                       "echo \"stand-in note on stderr\" >&2\n"
                                       "code=$(cat %1 2>/dev/null || echo 0)\n"
                                       "if [ \"$code\" = 0 ]; then\n"
                                       "  printf '#!/bin/sh\\necho argos-translate stand-in\\n' > %2\n"
                                       "  chmod +x %2\n"
                                       "  echo \"Successfully installed argostranslate-0.0.0\"\n"
                                       "else\n"
                                       "  echo \"ERROR: No matching distribution found for argostranslate\"\n"
                                       "fi\n"
                                       "exit \"$code\"\n")
                            .arg(shellQuoted(m_prefix + QStringLiteral("/pip-exit")), shellQuoted(argos));
    const QString package = m_prefix + QStringLiteral("/standin/argostranslate/");
    const bool realistic = costs == Costs::Realistic;
    // QString::arg replaces only numbered markers, so %1 to %3 become the costs while Python's own
    // "%s" stays intact; Realistic gives IMPORT_PAUSE = 1.0, MODEL_LOAD = 0.3, PER_TEXT = 0.02.
    const QString shared
        = QString::fromUtf8(standInModule)
              .arg(QLatin1StringView(realistic ? "1.0" : "0"), QLatin1StringView(realistic ? "0.3" : "0"),
                  QLatin1StringView(realistic ? "0.02" : "0"));
    // Yields "en", "ja", ... joined by ", " to fill _CODES = [%1] as a Python list literal; eight
    // codes offer 8 × 7 = 56 packages.
    QStringList quotedCodes;
    for (const QString &code : offeredCodes())
        quotedCodes << u'"' + code + u'"';
    const QString offered = QString::fromUtf8(packageModule).arg(quotedCodes.join(QStringLiteral(", ")));
    // The chain stops at the first failed write, whose message stays in m_error, and installed.txt
    // is then never written.
    if (!writeFile(bin + QStringLiteral("python3"), interpreter.toUtf8(), true, &m_error)
        || !writeFile(bin + QStringLiteral("pip"), pip.toUtf8(), true, &m_error)
        || !writeFile(argos, QByteArrayLiteral("#!/bin/sh\necho argos-translate stand-in\n"), true, &m_error)
        || !writeFile(bin + QStringLiteral("argospm"), argospm.toUtf8(), true, &m_error)
        || !writeFile(package + QStringLiteral("__init__.py"), initModule, false, &m_error)
        || !writeFile(package + QStringLiteral("_standin.py"), shared.toUtf8(), false, &m_error)
        || !writeFile(package + QStringLiteral("package.py"), offered.toUtf8(), false, &m_error)
        || !writeFile(package + QStringLiteral("translate.py"), translateModule, false, &m_error)
        || !writeFile(package + QStringLiteral("argospm.py"), argospmModule, false, &m_error))
        return;

    // Every pair on offer is installed, as after a user installed them all.
    QList<LanguagePair> everyPair;
    // Every ordered pair of distinct codes, such as (en, de) and (de, en): 56 pairs.
    for (const QString &from : offeredCodes()) {
        for (const QString &to : offeredCodes()) {
            if (from != to)
                everyPair.append({ from, to });
        }
    }
    setInstalledPairs(everyPair);
}

// Without bin/python3 the argospm script fails as well, since it execs through it.
void ArgosStandIn::removeInterpreter()
{
    QFile::remove(m_prefix + QStringLiteral("/bin/python3"));
}

void ArgosStandIn::removePip()
{
    QFile::remove(m_prefix + QStringLiteral("/bin/pip"));
}

void ArgosStandIn::removeArgosTranslate()
{
    QFile::remove(m_prefix + QStringLiteral("/bin/argos-translate"));
}

void ArgosStandIn::removeArgospm()
{
    QFile::remove(m_prefix + QStringLiteral("/bin/argospm"));
}

// Rewrites installed.txt from scratch; an empty list leaves an empty file, which the package reads
// as no pair and no language.
void ArgosStandIn::setInstalledPairs(const QList<LanguagePair> &pairs)
{
    QByteArray lines;
    // Each pair becomes a line such as "pt-pt_en"; no check is made that a code holds no
    // underscore.
    for (const LanguagePair &pair : pairs)
        lines += (pair.first + u'_' + pair.second + u'\n').toUtf8();
    writeFile(m_prefix + QStringLiteral("/installed.txt"), lines, false, &m_error);
}

// Reads what the package sees, including pairs that argospm or install_from_path appended; a
// missing file gives an empty list.
QList<ArgosStandIn::LanguagePair> ArgosStandIn::installedPairs() const
{
    QList<LanguagePair> pairs;
    QFile file(m_prefix + QStringLiteral("/installed.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return pairs;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // Only the first underscore splits, so "a_b_c" reads as ("a", "b_c").
        const qsizetype separator = line.indexOf(u'_');
        const LanguagePair pair { line.left(separator), line.mid(separator + 1) };
        // A line with no underscore (index -1) or one starting with it (index 0) is skipped, and a
        // repeated pair is kept once, in first-seen order.
        if (separator > 0 && !pairs.contains(pair))
            pairs.append(pair);
    }
    return pairs;
}

// The package tests only whether the flag file exists, so its empty content is enough.
void ArgosStandIn::setPackageIndexReachable(bool reachable)
{
    const QString flag = m_prefix + QStringLiteral("/index-unreachable");
    if (reachable)
        QFile::remove(flag);
    else
        writeFile(flag, QByteArray(), false, &m_error);
}

// A write failure goes into a local string, so it does not change isValid().
void ArgosStandIn::setPipExitCode(int code)
{
    QString error;
    writeFile(m_prefix + QStringLiteral("/pip-exit"), QByteArray::number(code), false, &error);
}

// Empty when nothing has been logged yet or since clearCalls(), as the log file is then absent.
QList<QJsonObject> ArgosStandIn::calls() const
{
    QFile log(m_prefix + QStringLiteral("/calls.log"));
    QList<QJsonObject> entries;
    if (!log.open(QIODevice::ReadOnly))
        return entries;
    // The last line ends in '\n', so the split yields a trailing empty piece, skipped below; a
    // line that is not a JSON object gives an empty QJsonObject.
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    return entries;
}

// Reads and parses the whole log on each call, keeping entries whose "call" value equals call, in
// log order.
QList<QJsonObject> ArgosStandIn::calls(const QString &call) const
{
    QList<QJsonObject> entries;
    for (const QJsonObject &entry : calls()) {
        if (entry.value(QStringLiteral("call")).toString() == call)
            entries << entry;
    }
    return entries;
}

void ArgosStandIn::clearCalls()
{
    // The package opens the log for appending on its next call, which creates a new file.
    QFile::remove(m_prefix + QStringLiteral("/calls.log"));
}

QString ArgosStandIn::realPython()
{
    // Checked first, so it wins over any other python3 earlier on PATH.
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}
