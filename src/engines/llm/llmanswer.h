// What a chat model answered for a batch: its translations by id, or why the
// answer cannot be used.
#pragma once

#include "core/result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// Translations by the id of the line they belong to ("12" -> "¿Adónde vas,").
using LlmTranslations = QHash<QString, QString>;

// Reads a model's message content for the lines of askedIds. The content is
// one JSON object, alone or with text around it (a ```json fence, a sentence
// before or after): the object runs from the first '{' to the '}' that closes
// it, and no other '{' may follow; a reasoning block (<think>...</think>)
// before it is passed over. An object that holds only a member "lines"
// with an object in it (the shape of the request) is read as that object.
//
// The translations come back only when the object maps exactly the asked ids,
// each once, to strings; otherwise the failure says what is wrong with it and
// nothing of it is used, since a model that merged two lines shows it as one
// long line beside a missing id. Each translation comes on one line
// (oneLineAnswer).
Result<LlmTranslations> readLlmAnswer(QStringView content, const QStringList &askedIds);
