// A small INI file reader and writer in the manner of Windows private profiles.
#include "core/inifile.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isSectionLine(QStringView line, QStringView *name)
{
    const QStringView t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.sliced(1, t.size() - 2).trimmed();
    return true;
}

// Splits "key=value"; the key is trimmed, the value kept as it stands.
bool splitEntry(QStringView line, QStringView *key, QStringView *value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = line.first(eq).trimmed();
    *value = line.sliced(eq + 1);
    return !key->isEmpty();
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{ }

QStringList IniFile::readLines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const QStringList lines = readLines();
    bool inSection = false;
    for (const QString &line : lines) {
        QStringView name;
        if (isSectionLine(line, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QStringView k, v;
        if (inSection && splitEntry(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return v.left(MaxValueLength).toString();
    }
    return std::nullopt;
}

Result<void> IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    QStringList lines = readLines();
    const QString entry = key + QLatin1Char('=') + value;

    qsizetype sectionAt = -1;
    qsizetype insertAt = -1; // after the last line of the section's body
    bool written = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView name;
        if (isSectionLine(lines[i], &name)) {
            if (sectionAt >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0) {
                sectionAt = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        QStringView k, v;
        if (splitEntry(lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = k.toString() + QLatin1Char('=') + value;
            written = true;
            break;
        }
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    if (!written) {
        if (sectionAt < 0) {
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(entry);
        } else {
            lines.insert(insertAt, entry);
        }
    }

    return writeLines(lines);
}

Result<void> IniFile::remove(const QString &section, const QString &key)
{
    QStringList lines = readLines();
    bool inSection = false;
    bool removed = false;
    for (qsizetype i = 0; i < lines.size();) {
        QStringView name;
        if (isSectionLine(lines[i], &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            ++i;
            continue;
        }
        QStringView k, v;
        if (inSection && splitEntry(lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines.removeAt(i);
            removed = true;
            continue;
        }
        ++i;
    }
    if (!removed)
        return Result<void>::success();
    return writeLines(lines);
}

Result<void> IniFile::writeLines(const QStringList &lines)
{
    // The settings may hold an API key: a new file is readable by its owner
    // only, and the write goes through a temporary file so a failed write
    // never leaves half a file behind.
    const bool existed = QFile::exists(m_path);
    QSaveFile file(m_path);
    file.setDirectWriteFallback(true); // a file in a folder we may not create files in
    QByteArray bytes;
    for (const QString &line : std::as_const(lines))
        bytes += line.toUtf8() + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return Result<void>::failure(QStringLiteral("Unable to write to %1").arg(m_path));
    }
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit())
        return Result<void>::failure(QStringLiteral("Unable to write to %1").arg(m_path));
    return Result<void>::success();
}
