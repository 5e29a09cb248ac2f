// Helpers shared by the tests of the window layer.
#pragma once

#include "app/application.h"
#include "app/mainwindow.h"
#include "engines/secretkeystore.h"
#include "support/testsupport.h"

#include <QString>
#include <QTemporaryDir>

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
    // The shipped language files beside the program, for a window in
    // another interface language than English.
    void installLanguages() const;
};

// main() for window tests: the program's own Application, so failures that
// reach the event loop show the standard error box as in the program.
#define LUMACUE_WINDOW_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        Application app(argc, argv);                                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
