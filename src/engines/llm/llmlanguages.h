// The languages a chat model is asked to translate between.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// "English [en]" and the like, for both pickers of the LLM tab. A model knows
// languages by name, so the table only needs names a model recognises.
const QStringList &llmLanguageEntries();

// The English name a request uses for code ("es" -> "Spanish"); the code
// itself when the table does not have it.
QString llmLanguageName(QStringView code);
