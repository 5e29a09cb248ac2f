// The engines the program offers, in the order of the window's tabs.
#pragma once

#include "engines/enginedescriptor.h"

#include <QList>
#include <QStringView>

// Every engine, in the order of the window's tabs.
const QList<const EngineDescriptor *> &registeredEngines();

// The engine of that id (its descriptor's id), or nullptr.
const EngineDescriptor *engineById(QStringView id);
