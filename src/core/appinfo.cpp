// Process-wide values fixed once at start-up.
#include "core/appinfo.h"

namespace {
AppInfo &storage()
{
    static AppInfo info;
    return info;
}
} // namespace

const AppInfo &appInfo()
{
    return storage();
}

void setAppInfo(const AppInfo &info)
{
    storage() = info;
}
