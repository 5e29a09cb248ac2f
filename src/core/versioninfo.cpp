// Reads the version record that the build embeds in every Lumacue executable.
//
// Linux executables have no version resources, so the build places a small
// record of its own in the read-only data: a marker, the table name, then
// "Key=Value" strings ending in NUL, closed by an empty string.
#include "core/versioninfo.h"

#include "buildconfig.h"

#include <QFile>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

#define LUMACUE_RECORD_MARKER                                                                                \
    "\x01"                                                                                                   \
    "LUMACUE-VERSION-RECORD"                                                                                 \
    "\x02"

// The record proper. "used" keeps it in the executable even though only the
// file on disk is ever searched for it.
[[gnu::used]] const char versionRecord[] = LUMACUE_RECORD_MARKER "040904E4\0"
                                                                 "CompanyName=TALVEXA\0"
                                                                 "FileDescription=Lumacue\0"
                                                                 "FileVersion=" LUMACUE_FILE_VERSION "\0"
                                                                 "InternalName=Lumacue\0"
                                                                 "LegalCopyright=TALVEXA\0"
                                                                 "LegalTrademarks=TALVEXA\0"
                                                                 "OriginalFilename=lumacue\0"
                                                                 "ProductName=Lumacue\0"
                                                                 "ProductVersion=" LUMACUE_FILE_VERSION "\0"
                                                                 "Comments=TALVEXA\0"
                                                                 "ProgramID=example.talvexa.lumacue\0"
                                                                 "\0";

} // namespace

// The reader must not carry the marker as a literal of its own, or it would
// find itself; it keeps the marker with every byte inverted.
QByteArray versionRecordMarker()
{
    static const QByteArray marker = [] {
        QByteArray inverted(LUMACUE_RECORD_MARKER);
        for (char &c : inverted)
            c = char(~c);
        return inverted;
    }();
    QByteArray plain = marker;
    for (char &c : plain)
        c = char(~c);
    return plain;
}

namespace {

struct Record
{
    QString tableName;
    QList<std::pair<QString, QString>> strings;
};

Result<Record> readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));

    const QByteArray marker = versionRecordMarker();
    const uchar *data = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    QByteArrayView bytes;
    QByteArray fallback;
    if (data) {
        bytes = QByteArrayView(reinterpret_cast<const char *>(data), file.size());
    } else {
        fallback = file.readAll();
        bytes = fallback;
    }

    // The marker may stand elsewhere too: an optimising compiler can keep a
    // plain copy of it as a constant. The record is the occurrence that is
    // followed by its table name, eight hexadecimal digits and a NUL.
    auto isTableName = [](QByteArrayView name) {
        if (name.size() != 8)
            return false;
        for (const char c : name) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        }
        return true;
    };
    qsizetype at = -1;
    bool markerSeen = false;
    for (qsizetype from = 0;; from = at + 1) {
        at = bytes.indexOf(marker, from);
        if (at < 0)
            break;
        markerSeen = true;
        const qsizetype name = at + marker.size();
        if (name + 9 <= bytes.size() && isTableName(bytes.sliced(name, 8)) && bytes.at(name + 8) == '\0')
            break;
    }
    if (at < 0) {
        if (markerSeen)
            return Failure(
                QStringLiteral("The version information of \"%1\" has no translation table").arg(path));
        return Failure(QStringLiteral("The file \"%1\" holds no version information").arg(path));
    }

    Record record;
    qsizetype pos = at + marker.size();
    // The next NUL-ended string, or nothing when the file ends first.
    auto nextString = [&]() -> std::optional<QByteArrayView> {
        const qsizetype end = bytes.indexOf('\0', pos);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView s = bytes.sliced(pos, end - pos);
        pos = end + 1;
        return s;
    };
    const auto damaged = [&path] {
        return Failure(QStringLiteral("The version information of \"%1\" is damaged").arg(path));
    };

    const std::optional<QByteArrayView> tableName = nextString();
    if (!tableName)
        return damaged();
    record.tableName = QString::fromLatin1(*tableName);
    for (;;) {
        const std::optional<QByteArrayView> next = nextString();
        if (!next)
            return damaged();
        const QByteArrayView entry = *next;
        if (entry.isEmpty())
            break;
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0)
            continue;
        record.strings.append(
            { QString::fromUtf8(entry.first(eq)), QString::fromUtf8(entry.sliced(eq + 1)) });
    }
    return Result<Record>::success(std::move(record));
}

// Field names match without regard to case, so "OriginalFileName" finds the
// string stored as "OriginalFilename".
QString field(const Record &record, QLatin1StringView name)
{
    for (const auto &[key, value] : record.strings) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

QString FileVersionNumber::versionText() const
{
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

Result<VersionData> readVersionData(const QString &path)
{
    const Result<Record> read = readRecord(path);
    if (!read)
        return Failure(read.error());
    const Record &record = read.value();
    VersionData data;
    data.companyName = field(record, QLatin1StringView("CompanyName"));
    data.fileDescription = field(record, QLatin1StringView("FileDescription"));
    data.fileVersion = field(record, QLatin1StringView("FileVersion"));
    data.internalName = field(record, QLatin1StringView("InternalName"));
    data.legalCopyright = field(record, QLatin1StringView("LegalCopyright"));
    data.legalTrademarks = field(record, QLatin1StringView("LegalTrademarks"));
    data.originalFileName = field(record, QLatin1StringView("OriginalFileName"));
    data.productName = field(record, QLatin1StringView("ProductName"));
    data.productVersion = field(record, QLatin1StringView("ProductVersion"));
    data.comments = field(record, QLatin1StringView("Comments"));
    data.privateBuild = field(record, QLatin1StringView("PrivateBuild"));
    data.specialBuild = field(record, QLatin1StringView("SpecialBuild"));
    return Result<VersionData>::success(std::move(data));
}

Result<FileVersionNumber> readFileVersionNumber(const QString &path)
{
    const Result<Record> record = readRecord(path);
    if (!record)
        return Failure(record.error());
    const QString text = field(record.value(), QLatin1StringView("FileVersion"));
    const QStringList parts = text.split(QLatin1Char('.'));
    FileVersionNumber number;
    bool ok = parts.size() == 4;
    std::array<int, 4> values {};
    for (int i = 0; ok && i < 4; ++i)
        values[size_t(i)] = parts[i].toInt(&ok);
    if (!ok)
        return Failure(
            QStringLiteral("The version information of \"%1\" has no valid file version").arg(path));
    number.major = values[0];
    number.minor = values[1];
    number.patch = values[2];
    number.build = values[3];
    return Result<FileVersionNumber>::success(number);
}

Result<QString> versionTableName(const QString &path)
{
    const Result<Record> record = readRecord(path);
    if (!record)
        return Failure(record.error());
    return Result<QString>::success(record->tableName);
}
