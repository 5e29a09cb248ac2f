// A small INI file reader and writer in the manner of Windows private profiles.
#include "core/inifile.h"

#include "core/legacycodepage.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>

namespace {

const QByteArray utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

// Each line is decoded on its own. The file's mark is off already, so a
// U+FEFF at the start of a line is text.
constexpr QStringConverter::Flags lineFlags
    = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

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

bool isValidUtf8(QByteArrayView bytes)
{
    // Stateless, so a sequence cut off at the end counts as invalid.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() is lazy: the conversion runs when its result becomes a string.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString withoutLineBreaks(const QString &value)
{
    QString v = value;
    v.remove(u'\r');
    v.remove(u'\n');
    return v;
}

} // namespace

IniFile::IniFile(QString path, QByteArray legacyCodePage)
    : m_path(std::move(path))
    , m_legacyCodePage(
          usableCodePage(legacyCodePage.isEmpty() ? legacyCodePageFor(QLocale::system()) : legacyCodePage))
{ }

std::optional<QString> IniFile::readRefusal() const
{
    return ::readRefusal(m_path, MaxFileSize, QStringLiteral("a settings file"));
}

Result<void> IniFile::checkReadable() const
{
    if (const std::optional<QString> refusal = readRefusal())
        return Failure(
            QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(m_path), *refusal));
    return Result<void>::success();
}

Result<void> IniFile::refusedWrite(const QString &readRefusal) const
{
    return failedWrite(readRefusal + QStringLiteral(" It is left as it is."));
}

Result<void> IniFile::failedWriteOfUnreadFile() const
{
    // A file refused before reading says why; any other read failure keeps
    // the message the program has always shown.
    const std::optional<QString> refusal = readRefusal();
    return refusal ? refusedWrite(*refusal) : failedWrite();
}

Result<IniFile::Content> IniFile::read() const
{
    Content content;
    if (!QFile::exists(m_path))
        return Result<Content>::success(content);
    // A file that is there but cannot be read must not be replaced by one
    // that holds only the key being written.
    Result<QByteArray> whole = readWholeFile(m_path, MaxFileSize, QStringLiteral("a settings file"));
    if (!whole)
        return Failure(whole.error());
    QByteArray bytes = std::move(whole).value();

    if (bytes.startsWith(utf8Mark)) {
        content.mark = utf8Mark;
        bytes.remove(0, utf8Mark.size());
    } else {
        content.utf8 = isValidUtf8(bytes);
    }
    QStringDecoder decoder = content.utf8 ? QStringDecoder(QStringConverter::Utf8, lineFlags)
                                          : QStringDecoder(m_legacyCodePage.constData(), lineFlags);

    // Line ends are single bytes in UTF-8 and in every legacy code page, so
    // the lines are cut from the bytes and each keeps its own.
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    auto addLine = [&](qsizetype end, qsizetype endLength) {
        Line line;
        line.bytes = bytes.sliced(start, end - start);
        line.end = bytes.sliced(end, endLength);
        line.text = decoder.decode(line.bytes);
        content.lines.append(std::move(line));
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const qsizetype endLength = (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n') ? 2 : 1;
        addLine(i, endLength);
        i += endLength - 1;
        start = i + 1;
    }
    if (start < size)
        addLine(size, 0);
    return Result<Content>::success(std::move(content));
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const Result<Content> content = read();
    if (!content)
        return std::nullopt;
    bool inSection = false;
    for (const Line &line : content->lines) {
        QStringView name;
        if (isSectionLine(line.text, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QStringView k, v;
        if (inSection && splitEntry(line.text, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return v.left(MaxValueLength).toString();
    }
    return std::nullopt;
}

Result<void> IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Result<Content> read = this->read();
    if (!read)
        return failedWriteOfUnreadFile();
    Content content = std::move(read).value();
    QList<Line> &lines = content.lines;
    const QString cleanValue = withoutLineBreaks(value);

    // New lines end the way the file's lines already do.
    QByteArray newEnd = QByteArrayLiteral("\r\n");
    for (const Line &line : std::as_const(lines)) {
        if (!line.end.isEmpty()) {
            newEnd = line.end;
            break;
        }
    }
    auto newLine = [&newEnd](const QString &text) { return Line { {}, newEnd, text }; };

    qsizetype sectionAt = -1;
    qsizetype insertAt = -1; // after the last line of the section's body
    bool written = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView name;
        if (isSectionLine(lines[i].text, &name)) {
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
        if (splitEntry(lines[i].text, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i].text = k.toString() + u'=' + cleanValue;
            lines[i].bytes.clear(); // encoded when written
            written = true;
            break;
        }
        if (!lines[i].text.trimmed().isEmpty())
            insertAt = i + 1;
    }
    if (!written) {
        const QString entry = key + u'=' + cleanValue;
        if (sectionAt < 0) {
            lines.append(newLine(u'[' + section + u']'));
            lines.append(newLine(entry));
        } else {
            lines.insert(insertAt, newLine(entry));
        }
    }
    return write(std::move(content));
}

Result<void> IniFile::remove(const QString &section, const QString &key)
{
    Result<Content> read = this->read();
    if (!read)
        return failedWriteOfUnreadFile();
    Content content = std::move(read).value();
    bool inSection = false;
    bool removed = false;
    for (qsizetype i = 0; i < content.lines.size();) {
        const QString &text = content.lines[i].text;
        QStringView name;
        if (isSectionLine(text, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            ++i;
            continue;
        }
        QStringView k, v;
        if (inSection && splitEntry(text, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            content.lines.removeAt(i);
            removed = true;
            continue;
        }
        ++i;
    }
    if (!removed)
        return Result<void>::success();
    return write(std::move(content));
}

Result<void> IniFile::checkCanSave() const
{
    if (const std::optional<QString> refusal = readRefusal())
        return refusedWrite(*refusal);
    const QFileInfo file(m_path);
    const QString folderPath = file.absolutePath();
    const QFileInfo folder(folderPath);
    const QString shownFolder = QDir::toNativeSeparators(folderPath);
    if (!folder.exists())
        return failedWrite(QStringLiteral("The folder %1 does not exist.").arg(shownFolder));
    if (!folder.isDir())
        return failedWrite(QStringLiteral("%1 is not a folder.").arg(shownFolder));
    if (!folder.isWritable())
        return failedWrite(
            QStringLiteral("The folder %1 does not allow new files, so settings cannot be saved.")
                .arg(shownFolder));
    if (file.exists() && !file.isWritable())
        return failedWrite(QStringLiteral("The file is read-only, so settings cannot be saved."));
    return Result<void>::success();
}

Result<void> IniFile::failedWrite(const QString &reason) const
{
    // The message the program has always shown; where the program itself
    // refuses to write, the reason follows it.
    const QString message = QStringLiteral("Unable to write to %1").arg(m_path);
    return Result<void>::failure(reason.isEmpty() ? message : message + QStringLiteral(". ") + reason);
}

Result<void> IniFile::write(Content content) const
{
    if (Result<void> check = checkCanSave(); !check)
        return check;

    // Only new and changed lines are encoded; every other line goes back as
    // it was read. A legacy file keeps its code page unless a new text does
    // not fit in it.
    auto compose = [&content]() {
        QByteArray bytes = content.mark;
        for (qsizetype i = 0; i < content.lines.size(); ++i) {
            const Line &line = content.lines[i];
            bytes += line.bytes;
            // A last line without an end gets one when lines follow it.
            bytes += (line.end.isEmpty() && i + 1 < content.lines.size()) ? QByteArrayLiteral("\r\n")
                                                                          : line.end;
        }
        return bytes;
    };
    auto encodeAllAsUtf8 = [&content]() {
        content.utf8 = true;
        for (Line &line : content.lines)
            line.bytes = line.text.toUtf8();
    };

    bool fits = true;
    if (content.utf8) {
        for (Line &line : content.lines) {
            if (line.bytes.isEmpty() && !line.text.isEmpty())
                line.bytes = line.text.toUtf8();
        }
    } else {
        QStringEncoder encoder(m_legacyCodePage.constData(), QStringConverter::Flag::Stateless);
        QStringDecoder decoder(m_legacyCodePage.constData(), lineFlags);
        for (Line &line : content.lines) {
            if (!line.bytes.isEmpty() || line.text.isEmpty())
                continue;
            line.bytes = encoder.encode(line.text);
            if (encoder.hasError() || QString(decoder.decode(line.bytes)) != line.text)
                fits = false;
        }
    }
    QByteArray bytes;
    if (!fits) {
        encodeAllAsUtf8();
        bytes = compose();
    } else {
        bytes = compose();
        // A legacy file whose bytes now happen to be valid UTF-8 would be
        // read as UTF-8 next time; it is written as UTF-8 so that every line
        // keeps its meaning. Lines of plain ASCII keep their bytes.
        if (!content.utf8 && isValidUtf8(bytes)) {
            encodeAllAsUtf8();
            bytes = compose();
        }
    }

    // The settings may hold an API key: a new file is readable by its owner only.
    const bool existed = QFile::exists(m_path);
    QSaveFile file(m_path);
    // Unbuffered: Qt writes a buffered file only when committing, and does
    // not notice there when the disk takes just part of it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failedWrite(file.errorString());
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const QString reason = writeFailureReason(file, errno);
        file.cancelWriting();
        return failedWrite(reason);
    }
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    errno = 0;
    if (!file.commit())
        return failedWrite(writeFailureReason(file, errno));
    return Result<void>::success();
}
