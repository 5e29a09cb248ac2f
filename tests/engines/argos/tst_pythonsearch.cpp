// The default Python folder search and the start folder of the folder dialog.
#include "engines/argos/pythonsearch.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

class TestPythonSearch : public QObject
{
    Q_OBJECT

private slots:
    // Files are given relative to a temporary folder holding "home" and "root".
    void search_data()
    {
        // Each row lists the files to create under the temporary folder and the folder the search
        // should return, relative to it; an empty found means no folder is expected at all.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("found");
        // Appended to a folder path, py makes that folder hold bin/python3, and argos marks an
        // argos-translate command installed beside it.
        const QString py = QStringLiteral("/bin/python3");
        const QString argos = QStringLiteral("/bin/argos-translate");
        QTest::newRow("nothing") << QStringList { QStringLiteral("home/readme.txt") } << QString();
        // venv-b is written first, yet venv-a is expected: the pick follows the names, not the
        // order in which the folders were made.
        QTest::newRow("venv sorted by name")
            << QStringList { QStringLiteral("home/venv-b") + py, QStringLiteral("home/venv-a") + py }
            << QStringLiteral("home/venv-a");
        QTest::newRow("hidden venv") << QStringList { QStringLiteral("home/.venv") + py }
                                     << QStringLiteral("home/.venv");
        // home/argos has a bin folder but no python3 in it, so its argos name does not save it
        // from being passed over.
        QTest::newRow("folder without interpreter is skipped")
            << QStringList { QStringLiteral("home/argos/bin/pip"), QStringLiteral("home/venv") + py }
            << QStringLiteral("home/venv");
        QTest::newRow("argos folders come first")
            << QStringList { QStringLiteral("home/venv") + py, QStringLiteral("home/argos-env") + py }
            << QStringLiteral("home/argos-env");
        // tools sits one level down in .virtualenvs and holds argos-translate, which outranks
        // home/venv even though both have an interpreter.
        QTest::newRow("an installed argos wins over order")
            << QStringList { QStringLiteral("home/venv") + py, QStringLiteral("home/.virtualenvs/tools") + py,
                   QStringLiteral("home/.virtualenvs/tools") + argos }
            << QStringLiteral("home/.virtualenvs/tools");
        // The packages file only makes the argos-translate data folder exist; its venv is then
        // preferred over home/venv.
        QTest::newRow("argos data folder") << QStringList {
            QStringLiteral("home/.local/share/argos-translate/packages/en_ja/x"),
            QStringLiteral("home/.local/share/argos-translate/venv") + py, QStringLiteral("home/venv") + py
        } << QStringLiteral("home/.local/share/argos-translate/venv");
        QTest::newRow("pyenv version") << QStringList { QStringLiteral("home/.pyenv/versions/3.11.2") + py }
                                       << QStringLiteral("home/.pyenv/versions/3.11.2");
        QTest::newRow("conda base") << QStringList { QStringLiteral("home/miniconda3") + py }
                                    << QStringLiteral("home/miniconda3");
        QTest::newRow("conda env before base") << QStringList { QStringLiteral("home/miniconda3") + py,
            QStringLiteral("home/miniconda3/envs/argos") + py }
                                               << QStringLiteral("home/miniconda3/envs/argos");
        // An argos-named folder under root loses to a plain venv under home when neither has
        // argos-translate installed.
        QTest::newRow("opt after home")
            << QStringList { QStringLiteral("root/opt/argos") + py, QStringLiteral("home/venv") + py }
            << QStringLiteral("home/venv");
        // Under root, an installed argos-translate outweighs home/venv, unlike the row before.
        QTest::newRow("opt with argos wins") << QStringList { QStringLiteral("root/opt/argos") + py,
            QStringLiteral("root/opt/argos") + argos, QStringLiteral("home/venv") + py }
                                             << QStringLiteral("root/opt/argos");
        // Writing python3/x makes python3 a folder rather than a file, so home/venv is no match
        // and the search goes on to root/opt/venv.
        QTest::newRow("interpreter that is a folder")
            << QStringList { QStringLiteral("home/venv/bin/python3/x"), QStringLiteral("root/opt/venv") + py }
            << QStringLiteral("root/opt/venv");
    }

    void search()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        // Every row gets its own empty folder, so rows never see each other's files.
        QTemporaryDir dir;
        for (const QString &file : std::as_const(files))
            writeBytes(dir.filePath(file), "#!/bin/sh\n");
        // Home and root both lie inside the temporary folder, so the search never looks at the
        // machine's own folders.
        const QString result
            = findPythonFolder(dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("root")));
        QCOMPARE(result, found.isEmpty() ? QString() : dir.filePath(found));
        // This holds for the empty result as well as for every path found.
        QVERIFY(!result.endsWith(u'/'));
    }

    void emptyHomeSearchesTheRootOnly()
    {
        QTemporaryDir dir;
        // An empty file is enough to count as the interpreter here.
        writeBytes(dir.filePath(QStringLiteral("root/opt/venv/bin/python3")), "");
        QCOMPARE(findPythonFolder(QString(), dir.filePath(QStringLiteral("root"))),
            dir.filePath(QStringLiteral("root/opt/venv")));
    }

    void browseStart_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("start");
        // An empty or blank field starts the dialog at the user's home folder; any other text is
        // only trimmed, its trailing slash kept.
        QTest::newRow("empty") << QString() << QDir::homePath();
        QTest::newRow("blanks") << QStringLiteral("   ") << QDir::homePath();
        QTest::newRow("trimmed") << QStringLiteral("  /opt/venv/ ") << QStringLiteral("/opt/venv/");
    }

    void browseStart()
    {
        QFETCH(QString, field);
        QFETCH(QString, start);
        QCOMPARE(pythonFolderBrowseStart(field), start);
    }
};

LUMACUE_TEST_MAIN(TestPythonSearch)
#include "tst_pythonsearch.moc"
