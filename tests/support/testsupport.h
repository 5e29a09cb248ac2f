// Helpers shared by the tests.
#pragma once

#include "app/mainwindow.h"
#include "app/application.h"
#include "engines/azurekeystore.h"

#include <QTest>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

struct AppInfo;

// The program's own process-wide values (TALVEXA, Lumacue, 2.6), with the
// given program and data folder, for tests that build no main window.
AppInfo programAppInfo(const QString &folder = QString());

// Writes bytes to path (creating folders), failing the test on error.
void writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);

// A desktop without a keychain service, as on a machine without one.
class NoKeychain : public SecretBackend
{
public:
    void read(const QString &service, const QString &key, Callback done) override;
    void write(const QString &service, const QString &key, const QString &secret, Callback done) override;
    void remove(const QString &service, const QString &key, Callback done) override;

private:
    static void answerLater(Callback done);
};

// A program folder and a configuration root in a temporary folder, for
// starting a main window without touching the user's files.
struct TestFolders
{
    TestFolders();
    QTemporaryDir root;
    QString programFolder; // ends in '/'
    QString configRoot;
    QString home; // an empty home folder for the default Python search
    StartupPaths paths(int uiLanguageId = 1033) const;
};

// main() for tests: the program's own Application, so failures that reach
// the event loop show the standard error box as in the program.
#define LUMACUE_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        Application app(argc, argv);                                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
