// The language tables of the two engines and the code inside an entry.
#pragma once

#include <QString>
#include <QStringList>

// The engine tabs of the main window, in page order.
enum class Engine { Argos = 0, Azure = 1 };

// "English [en]" and the like; From and To pickers of one engine share a table.
const QStringList &argosLanguageEntries();
const QStringList &azureLanguageEntries();

struct EngineLanguages
{
    const QStringList &entries;
    int defaultFrom; // "English [en]"
    int defaultTo; // "Japanese [ja]"

    // The index of the entry whose code is exactly code, or -1.
    int indexOfCode(QStringView code) const;
};

const EngineLanguages &engineLanguages(Engine engine);

// The text between the first "[" and the next "]"; empty when either is missing.
QString languageCode(QStringView entry);
