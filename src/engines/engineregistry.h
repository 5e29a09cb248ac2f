// The engines the program offers, in the order of the window's tabs.
#pragma once

#include "engines/enginedescriptor.h"

#include <QList>
#include <QStringView>

// Argos Translate, Microsoft Azure, Apertium, an LLM server, DeepL,
// LibreTranslate: the tab order.
const QList<const EngineDescriptor *> &registeredEngines();

// The engine of that id ("azure"), or nullptr.
const EngineDescriptor *engineById(QStringView id);
