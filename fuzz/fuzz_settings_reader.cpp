// Any bytes as settings.ini, then one write or removal of a key: the reader
// never crashes, a value written reads back unchanged (without its line
// breaks), every other value keeps its meaning, and writing the same value
// again changes no byte.
//
// Input: one byte that picks the key, the operation and the legacy code
// page; the value up to the first NUL (UTF-8); the file's bytes after it.
#include "core/inifile.h"
#include "core/settings.h"
#include "fuzzsupport.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

// A section and key whose value is read before and after the operation, to compare.
struct Place
{
    QString section;
    QString key;
};

// Every Settings key in Settings::Section plus two keys in another section, so a change that leaks
// into another section is caught too.
QList<Place> placesToWatch()
{
    QList<Place> places;
    for (int k = 0; k < Settings::KeyCount; ++k)
        places.append({ Settings::Section, Settings::keyName(Settings::Key(k)) });
    places.append({ QStringLiteral("Other"), QStringLiteral("Region") });
    places.append({ QStringLiteral("Other"), QStringLiteral("A") });
    return places;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString path = scratchFolder() + QStringLiteral("settings.ini");
    static const QList<Place> places = placesToWatch();
    static const QByteArray codePages[] = { "windows-1252", "windows-1251", "windows-1253", "GBK" };

    // The top bit picks removal, bits 4 and 5 pick one of four code pages and the whole byte
    // modulo KeyCount picks the key; for example 0xA3 removes, and (0xA3 >> 4) & 3 = 2 picks
    // windows-1253.
    const uint8_t control = data[0];
    const Settings::Key key = Settings::Key(control % Settings::KeyCount);
    const bool removing = control & 0x80;
    const QByteArray &codePage = codePages[(control >> 4) & 3];
    const QByteArrayView rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    // Without a NUL all the remaining bytes are the value and the file is written empty.
    const qsizetype nul = rest.indexOf('\0');
    const QString value = QString::fromUtf8(nul < 0 ? rest : rest.first(nul));
    const QByteArrayView fileBytes = nul < 0 ? QByteArrayView() : rest.sliced(nul + 1);

    writeFile(path, fileBytes);
    IniFile ini(path, codePage);
    // Values are captured before the write, so their later reads show whether the write changed
    // anything outside its key.
    QList<std::optional<QString>> before;
    for (const Place &p : places)
        before.append(ini.value(p.section, p.key));

    const QString keyName = Settings::keyName(key);
    const Result<void> done
        = removing ? ini.remove(Settings::Section, keyName) : ini.setValue(Settings::Section, keyName, value);
    fuzzCheck(done.ok(), "a readable file in a writable folder can be written", done.error());

    // The expected value drops CR and LF first and is then cut to MaxValueLength, so breaks never
    // count toward the limit.
    QString expected = value;
    expected.remove(u'\r');
    expected.remove(u'\n');
    expected.truncate(IniFile::MaxValueLength);
    const std::optional<QString> now = ini.value(Settings::Section, keyName);
    if (removing) {
        fuzzCheck(!now.has_value(), "a removed key is gone", now.value_or(QString()));
    } else {
        fuzzCheck(now == expected, "a value written to settings.ini reads back unchanged",
            QStringLiteral("wrote %1\nread  %2")
                .arg(unitsOf(expected), unitsOf(now.value_or(QStringLiteral("<none>")))));
    }
    for (qsizetype i = 0; i < places.size(); ++i) {
        const Place &p = places[i];
        // The key just written or removed is skipped here; it was checked against expected above.
        if (p.section == Settings::Section && p.key == keyName)
            continue;
        const std::optional<QString> after = ini.value(p.section, p.key);
        fuzzCheck(after == before[i], "every other value keeps its meaning",
            QStringLiteral("[%1] %2 was %3\nnow %4")
                .arg(p.section, p.key, unitsOf(before[i].value_or(QStringLiteral("<none>"))),
                    unitsOf(after.value_or(QStringLiteral("<none>")))));
    }

    if (!removing) {
        // The file's bytes after the first write; writing the same value a second time must leave
        // them identical.
        const QByteArray written = readAll(path);
        const Result<void> again = ini.setValue(Settings::Section, keyName, value);
        fuzzCheck(again.ok(), "the same value can be written twice", again.error());
        fuzzCheck(readAll(path) == written, "writing the same value again changes no byte");
    }
    return 0;
}
