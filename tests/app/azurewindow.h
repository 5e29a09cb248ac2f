// A main window on the Azure tab, ready to translate against the stand-in
// Azure Translator: the fixture of the window tests that run translations.
#pragma once

#include "app/mainwindow.h"
#include "app/panels/enginesettingspanel.h"
#include "engines/azure/azureengine.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "subtitles/linelistmodel.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

struct AzureWindow
{
    TestFolders folders;
    FakeDesktop desktop;
    FakeAzureServer server;
    MainWindow form { folders.paths() };

    // lines go into the Azure list; the key field holds a key.
    explicit AzureWindow(const QStringList &lines)
    {
        // The keychain's answer fills the key field: wait for it first.
        QTRY_VERIFY(form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
                        ->keyStore()
                        ->isLoaded());
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        form.findChild<QLineEdit *>(QStringLiteral("apiKeyEdit"))->setText(QStringLiteral("secret-key"));
        form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
            ->setGivenValue(AzureEngine::EndpointSetting, server.endpoint());
        form.lineList(u"azure")->setLines(lines);
    }

    LineListModel *list() const { return form.lineList(u"azure"); }

    // Clicks Translate and waits for the run to end.
    void translate()
    {
        QSignalSpy finished(form.translationRun(), &TranslationRun::finished);
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("translateButton")), Qt::LeftButton);
        QVERIFY(finished.count() == 1 || finished.wait(10000));
    }
};
