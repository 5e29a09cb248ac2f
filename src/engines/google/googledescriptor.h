// Google Cloud Translation as the window and the command line know it.
#pragma once

#include "engines/enginedescriptor.h"

const EngineDescriptor &googleEngineDescriptor();
