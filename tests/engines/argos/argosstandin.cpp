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
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

const char packageModule[] = R"PY(import json
import os

_CODES = ["en", "ja", "de", "fr", "es", "tr", "pt-pt", "zh"]


def _log(**entry):
    path = os.environ.get("ARGOS_STANDIN_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")


class _Package:
    def __init__(self, from_code, to_code):
        self.from_code = from_code
        self.to_code = to_code

    def download(self):
        return "/stand-in/%s_%s.argosmodel" % (self.from_code, self.to_code)


def update_package_index():
    _log(call="index")


def get_available_packages():
    return [_Package(f, t) for f in _CODES for t in _CODES if f != t]


def install_from_path(path):
    name = os.path.basename(path).split(".")[0]
    from_code, to_code = name.split("_")
    _log(call="install", **{"from": from_code, "to": to_code})
)PY";

const char translateModule[] = R"PY(import os
import sys
import time

from argostranslate.package import _log


def translate(text, from_code, to_code):
    _log(call="translate", text=text, **{"from": from_code, "to": to_code})
    if text == "__raise__":
        raise RuntimeError("stand-in failure")
    if text == "__exit3__":
        print("a")
        print("b")
        print("c")
        sys.stdout.flush()
        sys.exit(1)
    if text == "__cwd__":
        return os.getcwd()
    if text == "__two_lines__":
        return "first\nsecond"
    if text == "__noisy__":
        print("console noise")
    if text == "__sleep__":
        time.sleep(0.3)
    return "[" + to_code + "] " + text
)PY";

bool writeFile(const QString &path, const QByteArray &bytes, bool executable, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.close();
    if (executable)
        file.setPermissions(
            file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

} // namespace

ArgosStandIn::ArgosStandIn()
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
    m_dataFolder = m_root.filePath(QStringLiteral("data it's")) + u'/';
    QDir().mkpath(m_dataFolder);

    const QString bin = m_prefix + QStringLiteral("/bin/");
    const QString interpreter
        = QStringLiteral("#!/bin/sh\nPYTHONPATH=%1 ARGOS_STANDIN_LOG=%2 exec %3 -s \"$@\"\n")
              .arg(shellQuoted(m_prefix + QStringLiteral("/standin")),
                  shellQuoted(m_prefix + QStringLiteral("/calls.log")), shellQuoted(python));
    const QString argos = bin + QStringLiteral("argos-translate");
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
    if (!writeFile(bin + QStringLiteral("python3"), interpreter.toUtf8(), true, &m_error)
        || !writeFile(bin + QStringLiteral("pip"), pip.toUtf8(), true, &m_error)
        || !writeFile(argos, QByteArrayLiteral("#!/bin/sh\necho argos-translate stand-in\n"), true, &m_error)
        || !writeFile(package + QStringLiteral("__init__.py"), QByteArray(), false, &m_error)
        || !writeFile(package + QStringLiteral("package.py"), packageModule, false, &m_error)
        || !writeFile(package + QStringLiteral("translate.py"), translateModule, false, &m_error))
        return;
}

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

void ArgosStandIn::setPipExitCode(int code)
{
    QString error;
    writeFile(m_prefix + QStringLiteral("/pip-exit"), QByteArray::number(code), false, &error);
}

QList<QJsonObject> ArgosStandIn::calls() const
{
    QFile log(m_prefix + QStringLiteral("/calls.log"));
    QList<QJsonObject> entries;
    if (!log.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    return entries;
}

QList<QJsonObject> ArgosStandIn::translateCalls() const
{
    QList<QJsonObject> entries;
    for (const QJsonObject &entry : calls()) {
        if (entry.value(QStringLiteral("call")).toString() == QStringLiteral("translate"))
            entries << entry;
    }
    return entries;
}

void ArgosStandIn::clearCalls()
{
    QFile::remove(m_prefix + QStringLiteral("/calls.log"));
}

QString ArgosStandIn::realPython()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}
