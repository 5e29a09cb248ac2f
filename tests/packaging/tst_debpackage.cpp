// The Debian package that `cpack -G DEB` makes from this build tree: its
// name, its control fields and its files.
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The version that the file name and the Version field must both show, taken from the build as a
// compile-time string.
const QString PackageVersion = QStringLiteral(LUMACUE_PACKAGE_VERSION);

// One row of dpkg-deb --contents, stored under its path by parseContents.
struct Entry
{
    QString mode; // as ls shows it: "-rwxr-xr-x", "lrwxrwxrwx", "drwxr-xr-x"
    // The owner and group as one "user/group" word, such as "root/root".
    QString owner;
    // Empty for anything that is not a symbolic link, so a row that expects no target compares
    // equal to a plain file.
    QString linkTarget;
};

// The control fields, a continued field's lines joined by line ends.
QMap<QString, QString> parseControl(const QString &text)
{
    // Continuation lines are added to the last named field, with their one leading space removed:
    // "Description: x" then " more" gives "x\nmore". A line without a colon is stored with the
    // whole line as both its name and its value.
    QMap<QString, QString> fields;
    QString current;
    for (const QString &line : text.split(u'\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(u' ') && !current.isEmpty()) {
            fields[current] += u'\n' + line.mid(1);
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        current = line.left(colon);
        fields[current] = line.mid(colon + 1).trimmed();
    }
    return fields;
}

// The package names of a relation field: "libc6 (>= 2.34), a | b" gives libc6, a, b.
QStringList packageNames(const QString &relations)
{
    // Commas separate relations and bars separate alternatives. Each name is cut at its first
    // space to drop a version and at its first colon to drop an architecture qualifier, so
    // "python3:any (>= 3)" gives "python3".
    QStringList names;
    for (const QString &alternatives : relations.split(u',', Qt::SkipEmptyParts)) {
        for (const QString &relation : alternatives.split(u'|'))
            names.append(relation.trimmed().section(u' ', 0, 0).section(u':', 0, 0));
    }
    return names;
}

// dpkg-deb --contents: "lrwxrwxrwx root/root 0 2026-12-13 02:27 ./usr/bin/lumacue -> ../lib/...".
QMap<QString, Entry> parseContents(const QString &text)
{
    // Captures the mode, the owner, then the path up to an optional " -> target", skipping the
    // size, date and time. The lazy path match keeps " -> " out of capture 3.
    static const QRegularExpression line(
        QStringLiteral("^(\\S+) (\\S+)\\s+\\d+ \\S+ \\S+ (.+?)(?: -> (.+))?$"));
    QMap<QString, Entry> entries;
    for (const QString &row : text.split(u'\n', Qt::SkipEmptyParts)) {
        const auto match = line.match(row);
        if (!match.hasMatch())
            continue;
        // "./usr/bin/" becomes "/usr/bin" after the dot and the trailing slash are removed. The
        // root "./" stays "/" because a one-character path keeps its slash.
        QString path = match.captured(3);
        if (path.startsWith(u'.'))
            path.remove(0, 1);
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        entries.insert(path, { match.captured(1), match.captured(2), match.captured(4) });
    }
    return entries;
}

} // namespace

// initTestCase builds the package once and fills m_control and m_contents. Every other slot only
// reads those maps or the .deb file, so none of them can run without it.
class TestDebPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packageHasItsDebianName();
    void controlField_data();
    void controlField();
    void dependsComesFromTheLinkedLibraries_data();
    void dependsComesFromTheLinkedLibraries();
    void packageFile_data();
    void packageFile();
    void packageHoldsNothingElse();
    void compressedFilesAreReproducible_data();
    void compressedFilesAreReproducible();

private:
    // Holds the one .deb and, once compressedFilesAreReproducible has run, its unpacked tree. The
    // folder is removed when the test object is destroyed.
    QTemporaryDir m_output;
    QString m_architecture;
    QString m_packageFile;
    QMap<QString, QString> m_control;
    QMap<QString, Entry> m_contents;
};

// dpkg is checked first so that a system without it skips the whole test instead of failing.
void TestDebPackage::initTestCase()
{
    QVERIFY(m_output.isValid());
    // runTool reports started == false when dpkg cannot be found on PATH.
    const ToolRun arch = runTool(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") });
    if (!arch.started)
        QSKIP("dpkg is not installed: not a Debian system");
    m_architecture = arch.out.trimmed();
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        QSKIP(qPrintable(missingToolText(QStringLiteral("dpkg-shlibdeps"), QStringLiteral("dpkg-dev"))));

    // The build is done when tests run, so cpack's own remake of every target
    // (the Makefile generator's "preinstall" step, 15-30 s) is skipped by
    // naming a generator that has no such step; cpack then only installs.
    const ToolRun cpack = runTool(QStringLiteral(LUMACUE_CPACK_COMMAND),
        { QStringLiteral("--config"), QStringLiteral(LUMACUE_BINARY_DIR "/CPackConfig.cmake"),
            QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_output.path(),
            QStringLiteral("-D"), QStringLiteral("CPACK_CMAKE_GENERATOR=Ninja") },
        QStringLiteral(LUMACUE_BINARY_DIR));
    // On failure the message shows cpack's standard output and its errors together.
    QVERIFY2(cpack.started && cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));

    const QStringList made = QDir(m_output.path()).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    // The output folder starts empty, so exactly one .deb means cpack made just this package.
    QCOMPARE(made.size(), 1);
    m_packageFile = QDir(m_output.path()).filePath(made.constFirst());

    const ToolRun fields = runTool(QStringLiteral("dpkg-deb"), { QStringLiteral("--field"), m_packageFile });
    QVERIFY2(fields.exitCode == 0, qPrintable(fields.err));
    // With no field names given, --field prints the whole control section.
    m_control = parseControl(fields.out);
    const ToolRun contents
        = runTool(QStringLiteral("dpkg-deb"), { QStringLiteral("--contents"), m_packageFile });
    QVERIFY2(contents.exitCode == 0, qPrintable(contents.err));
    m_contents = parseContents(contents.out);
    // An empty map means no row matched the regular expression, so the raw listing is shown
    // instead.
    QVERIFY2(!m_contents.isEmpty(), qPrintable(contents.out));
}

void TestDebPackage::packageHasItsDebianName()
{
    // For example, version 1.2.3 built on amd64 must give "lumacue_1.2.3_amd64.deb".
    QCOMPARE(QFileInfo(m_packageFile).fileName(),
        QStringLiteral("lumacue_%1_%2.deb").arg(PackageVersion, m_architecture));
}

void TestDebPackage::controlField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("Package") << QStringLiteral("Package") << QStringLiteral("lumacue");
    // Qt Test calls each _data slot after initTestCase, so m_architecture is already set here.
    // Escaping keeps the dots in the version from matching any character.
    QTest::newRow("Version: the first three parts of the project version")
        << QStringLiteral("Version") << QRegularExpression::escape(PackageVersion);
    QTest::newRow("Architecture") << QStringLiteral("Architecture")
                                  << QRegularExpression::escape(m_architecture);
    QTest::newRow("Section") << QStringLiteral("Section") << QStringLiteral("video");
    QTest::newRow("Priority") << QStringLiteral("Priority") << QStringLiteral("optional");
    // The pattern needs apertium and apertium-eng-spa next to each other and in that order, then
    // ffmpeg somewhere after them. Other relations may come before, between or after.
    QTest::newRow("Recommends the offline engine, a language pair and ffmpeg for video files")
        << QStringLiteral("Recommends")
        << QStringLiteral("(.*, )?apertium, apertium-eng-spa(, .*)?, ffmpeg(, .*)?");
    QTest::newRow("Suggests the Python environment for Argos")
        << QStringLiteral("Suggests") << QStringLiteral("(.*, )?python3-venv(, .*)?");
    // This requires some text that ends in a non-space character, one space, then an address in
    // angle brackets with exactly one @.
    QTest::newRow("Maintainer: a name and an address")
        << QStringLiteral("Maintainer") << QStringLiteral("[^<>]*\\S <[^@<>\\s]+@[^@<>\\s]+>");
    // A synopsis line, then an extended description.
    QTest::newRow("Description") << QStringLiteral("Description")
                                 << QStringLiteral("\\S[^\\n]{0,79}\\n(.+\\n?)+");
    QTest::newRow("Homepage") << QStringLiteral("Homepage") << QStringLiteral("https?://\\S+");
}

void TestDebPackage::controlField()
{
    QFETCH(QString, field);
    QFETCH(QString, pattern);
    QVERIFY2(m_control.contains(field), qPrintable(QStringLiteral("no %1 field").arg(field)));
    // Anchoring makes the pattern match the whole value, so "lumacue" does not accept
    // "lumacue-extra".
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
    QVERIFY2(whole.match(m_control.value(field)).hasMatch(),
        qPrintable(QStringLiteral("%1: %2").arg(field, m_control.value(field))));
}

void TestDebPackage::dependsComesFromTheLinkedLibraries_data()
{
    QTest::addColumn<QString>("package");
    // Each row names one package that must appear in Depends. The row's name is also the package
    // name.
    for (const char *library : { "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
             "libqt6svg6", "libc6", "libstdc++6" })
        QTest::newRow(library) << QString::fromLatin1(library);
    // Qt loads its platform plugins at run time; no link line shows them.
    QTest::newRow("qt6-qpa-plugins, without which the window cannot open")
        << QStringLiteral("qt6-qpa-plugins");
}

void TestDebPackage::dependsComesFromTheLinkedLibraries()
{
    QFETCH(QString, package);
    // packageNames strips versions and alternatives, so "libc6 (>= 2.34)" counts as libc6. A
    // missing Depends field gives an empty list and every row fails.
    const QStringList depends = packageNames(m_control.value(QStringLiteral("Depends")));
    QVERIFY2(depends.contains(package), qPrintable(m_control.value(QStringLiteral("Depends"))));
}

void TestDebPackage::packageFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("linkTarget");
    // The modes are written the way ls shows them, which is also the form parseContents stores.
    const QString program = QStringLiteral("-rwxr-xr-x");
    const QString data = QStringLiteral("-rw-r--r--");
    const QString link = QStringLiteral("lrwxrwxrwx");
    // An empty third column means the path must not be a symbolic link.
    QTest::newRow("program") << QStringLiteral("/usr/lib/lumacue/lumacue") << program << QString();
    QTest::newRow("command-line program")
        << QStringLiteral("/usr/lib/lumacue/lumacue-cli") << program << QString();
    QTest::newRow("license beside the program")
        << QStringLiteral("/usr/lib/lumacue/license.txt") << data << QString();
    // Relative links keep working when the tree is unpacked somewhere else.
    QTest::newRow("link on PATH") << QStringLiteral("/usr/bin/lumacue") << link
                                  << QStringLiteral("../lib/lumacue/lumacue");
    QTest::newRow("command-line link on PATH")
        << QStringLiteral("/usr/bin/lumacue-cli") << link << QStringLiteral("../lib/lumacue/lumacue-cli");
    QTest::newRow("desktop entry") << QStringLiteral(
        "/usr/share/applications/example.talvexa.lumacue.desktop")
                                   << data << QString();
    QTest::newRow("metainfo") << QStringLiteral("/usr/share/metainfo/example.talvexa.lumacue.metainfo.xml")
                              << data << QString();
    QTest::newRow("icon") << QStringLiteral(
        "/usr/share/icons/hicolor/scalable/apps/example.talvexa.lumacue.svg")
                          << data << QString();
    QTest::newRow("manual page") << QStringLiteral("/usr/share/man/man1/lumacue-cli.1.gz") << data
                                 << QString();
    QTest::newRow("program's manual page")
        << QStringLiteral("/usr/share/man/man1/lumacue.1.gz") << data << QString();
    QTest::newRow("Debian changelog")
        << QStringLiteral("/usr/share/doc/lumacue/changelog.Debian.gz") << data << QString();
    QTest::newRow("copyright") << QStringLiteral("/usr/share/doc/lumacue/copyright") << data << QString();
    // Every interface language the source tree has.
    const QDir languages(QStringLiteral(LUMACUE_LANGUAGES_DIR));
    // One row for each language file found in the source tree when the test runs, so adding a
    // language file adds a row without any code change.
    for (const QString &name : languages.entryList(
             { QStringLiteral("*.lang.txt"), QStringLiteral("LanguageCodes.csv") }, QDir::Files))
        QTest::newRow(qPrintable(QStringLiteral("Languages/") + name))
            << QStringLiteral("/usr/lib/lumacue/Languages/") + name << data << QString();
}

void TestDebPackage::packageFile()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    QFETCH(QString, linkTarget);
    // The contains check comes first so that a missing path gives a clear message instead of
    // comparing an empty Entry.
    QVERIFY2(m_contents.contains(path), qPrintable(QStringLiteral("%1 is not in the package").arg(path)));
    const Entry entry = m_contents.value(path);
    QCOMPARE(entry.mode, mode);
    // Every listed file must belong to root/root.
    QCOMPARE(entry.owner, QStringLiteral("root/root"));
    QCOMPARE(entry.linkTarget, linkTarget);
}

// Tests, benchmarks, stand-ins and build leftovers stay out of the package.
void TestDebPackage::packageHoldsNothingElse()
{
    // The same fixed paths as in packageFile_data. Language files are matched by prefix below
    // instead of one by one.
    QStringList expected { QStringLiteral("/usr/lib/lumacue/lumacue"),
        QStringLiteral("/usr/lib/lumacue/lumacue-cli"), QStringLiteral("/usr/lib/lumacue/license.txt"),
        QStringLiteral("/usr/bin/lumacue"), QStringLiteral("/usr/bin/lumacue-cli"),
        QStringLiteral("/usr/share/applications/example.talvexa.lumacue.desktop"),
        QStringLiteral("/usr/share/metainfo/example.talvexa.lumacue.metainfo.xml"),
        QStringLiteral("/usr/share/icons/hicolor/scalable/apps/example.talvexa.lumacue.svg"),
        QStringLiteral("/usr/share/man/man1/lumacue-cli.1.gz"),
        QStringLiteral("/usr/share/man/man1/lumacue.1.gz"),
        QStringLiteral("/usr/share/doc/lumacue/changelog.Debian.gz"),
        QStringLiteral("/usr/share/doc/lumacue/copyright") };
    QStringList unexpected;
    for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it) {
        // Directories are skipped, because the package creates its parent folders as entries of
        // their own.
        if (it->mode.startsWith(u'd'))
            continue;
        // Any file under Languages passes here. packageFile checks the other direction, that every
        // source language file is present.
        const bool languageFile = it.key().startsWith(QStringLiteral("/usr/lib/lumacue/Languages/"));
        if (!expected.contains(it.key()) && !languageFile)
            unexpected.append(it.key());
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestDebPackage::compressedFilesAreReproducible_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("source");
    const QString packaging = QStringLiteral(LUMACUE_PACKAGING_DIR "/");
    // These paths have no leading slash because they are joined onto the unpacked tree, not looked
    // up in m_contents.
    QTest::newRow("program's manual page")
        << QStringLiteral("usr/share/man/man1/lumacue.1.gz") << packaging + QStringLiteral("lumacue.1");
    QTest::newRow("lumacue-cli's manual page") << QStringLiteral("usr/share/man/man1/lumacue-cli.1.gz")
                                               << packaging + QStringLiteral("lumacue-cli.1");
    QTest::newRow("Debian changelog") << QStringLiteral("usr/share/doc/lumacue/changelog.Debian.gz")
                                      << packaging + QStringLiteral("changelog");
}

// gzip -9n: the best compression, and no name or time in the header, so
// two builds of the same sources give the same package.
void TestDebPackage::compressedFilesAreReproducible()
{
    QFETCH(QString, path);
    QFETCH(QString, source);
    // Only the first row that runs unpacks the package. Later rows find the tree already there and
    // reuse it.
    const QString tree = m_output.filePath(QStringLiteral("tree"));
    if (!QFileInfo::exists(tree)) {
        const ToolRun unpack
            = runTool(QStringLiteral("dpkg-deb"), { QStringLiteral("--extract"), m_packageFile, tree });
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
    }
    QFile compressed(tree + u'/' + path);
    QVERIFY2(compressed.open(QIODevice::ReadOnly), qPrintable(compressed.fileName()));
    // The gzip header always has a fixed ten-byte part, and every byte checked below lies within
    // it.
    const QByteArray header = compressed.read(10);
    QCOMPARE(header.size(), 10);
    // These are the two gzip magic bytes, then compression method 8, which is deflate.
    QCOMPARE(header.left(3), QByteArray("\x1f\x8b\x08"));
    QCOMPARE(int(header[3]) & 0x08, 0); // no file name
    QCOMPARE(header.mid(4, 4), QByteArray(4, '\0')); // no time
    QCOMPARE(int(header[8]), 2); // the slowest, best compression
    const ToolRun unpacked
        = runTool(QStringLiteral("gzip"), { QStringLiteral("-dc"), compressed.fileName() });
    // gzip -dc writes the decompressed file to standard output, and runTool collects it in out.
    QVERIFY(unpacked.exitCode == 0);
    QFile original(source);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The decompressed content must equal the source file, so the package holds those files
    // unchanged, only compressed.
    QCOMPARE(unpacked.out.toUtf8(), original.readAll());
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The .moc include is needed because
// this class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDebPackage)
#include "tst_debpackage.moc"
