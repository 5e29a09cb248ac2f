// Going: the old tab enum's way into the engine registry.
#include "engines/enginefactory.h"

#include "engines/engineregistry.h"

// Every call runs the descriptor's factory, so each run gets a new engine that the caller owns.
std::unique_ptr<TranslationEngine> createEngine(Engine engine)
{
    return engineDescriptor(engine).create();
}

std::optional<SettingsProblem> missingSettingProblem(Engine engine, const EngineSettings &settings)
{
    return engineDescriptor(engine).missingSettingProblem(settings);
}

QString engineId(Engine engine)
{
    return engineDescriptor(engine).id;
}

// The id must match a registered descriptor's exactly, with case counted, so "Google" finds
// nothing and gives nullopt.
std::optional<Engine> engineFromId(QStringView id)
{
    if (const EngineDescriptor *engine = engineById(id))
        return engine->kind;
    return std::nullopt;
}
