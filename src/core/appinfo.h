// Process-wide values fixed once at start-up and read everywhere afterwards.
#pragma once

#include <QString>

struct AppInfo
{
    QString companyName; // "TALVEXA"
    QString productName; // "Lumacue"
    QString versionText; // "2.6"
    QString baseCaption; // "TALVEXA - Lumacue"
    QString dataFolder; // where settings.ini and working files live, ends in '/'
    QString programFolder; // folder of the executable, ends in '/'
};

// Written once before the event loop starts (and before any worker thread),
// read-only afterwards, so readers on other threads need no lock.
const AppInfo &appInfo();
void setAppInfo(const AppInfo &info);
