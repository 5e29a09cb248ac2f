// Helpers shared by the tests of the core folders.
#pragma once

#include <QTest>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

struct AppInfo;

// The program's own process-wide values (TALVEXA, Lumacue, 2.6), with the
// given program and data folder, for tests that build no main window.
AppInfo programAppInfo(const QString &folder = QString());

// Writes bytes to path (creating folders), failing the test on error.
void writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);

// main() for tests of the core folders: no window, no widgets.
#define LUMACUE_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
