// The languages Microsoft Azure Translator offers, as the pickers show them.
#pragma once

#include <QStringList>

// "English [en]" and the like; the From and To pickers share the table.
const QStringList &azureLanguageEntries();
