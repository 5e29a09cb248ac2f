// Going: the old tab enum's way into the engine registry (engines/engineregistry.h).
#pragma once

#include "engines/languagetables.h"
#include "engines/translationengine.h"

#include <memory>
#include <optional>

// A fresh engine for one run.
std::unique_ptr<TranslationEngine> createEngine(Engine engine);

// The empty-field check every run makes before the engine's own checks: a
// field of nothing but characters up to U+0020 counts as empty (isBlank).
std::optional<SettingsProblem> missingSettingProblem(Engine engine, const EngineSettings &settings);

// "azure" / "argos" / "apertium", as the command line names the engines.
QString engineId(Engine engine);
std::optional<Engine> engineFromId(QStringView id);
