// The one place where the engines are registered.
#include "engines/enginefactory.h"

#include "core/text.h"
#include "engines/apertiumengine.h"
#include "engines/azureengine.h"

#if __has_include("engines/argosengine.h")
#include "engines/argosengine.h"
#define LUMACUE_HAVE_ARGOS 1
#endif

std::unique_ptr<TranslationEngine> createEngine(Engine engine)
{
    switch (engine) {
    case Engine::Azure:
        return std::make_unique<AzureEngine>();
    case Engine::Argos:
#ifdef LUMACUE_HAVE_ARGOS
        return std::make_unique<ArgosEngine>();
#else
        return nullptr;
#endif
    case Engine::Apertium:
        return std::make_unique<ApertiumEngine>();
    }
    return nullptr;
}

std::optional<SettingsProblem> missingSettingProblem(Engine engine, const EngineSettings &settings)
{
    SettingsProblem problem;
    problem.kind = SettingsProblem::Kind::MissingSetting;
    switch (engine) {
    case Engine::Argos:
        if (!isBlank(settings.pythonFolder))
            return std::nullopt;
        problem.message = QStringLiteral("Please enter Python directory!");
        problem.captionKey = QStringLiteral("Python");
        problem.fieldKey = QStringLiteral("PythonDirectory");
        return problem;
    case Engine::Azure:
        if (!isBlank(settings.apiKey) && !isBlank(settings.region))
            return std::nullopt;
        problem.message = QStringLiteral(
            "Please enter your credentials for Microsoft Azure.\r\r(2,000,000 characters per month is free)");
        problem.captionKey = QStringLiteral("CREDENTIALS");
        // The field to fill in: the key first, then the region.
        problem.fieldKey = isBlank(settings.apiKey) ? QStringLiteral("KeyAzure") : QStringLiteral("Region");
        return problem;
    case Engine::Apertium:
        return std::nullopt; // the direction comes from a picker, never empty by itself
    }
    return std::nullopt;
}

QString engineId(Engine engine)
{
    switch (engine) {
    case Engine::Azure:
        return QStringLiteral("azure");
    case Engine::Argos:
        return QStringLiteral("argos");
    case Engine::Apertium:
        return QStringLiteral("apertium");
    }
    return QString();
}

std::optional<Engine> engineFromId(QStringView id)
{
    if (id == u"azure")
        return Engine::Azure;
    if (id == u"argos")
        return Engine::Argos;
    if (id == u"apertium")
        return Engine::Apertium;
    return std::nullopt;
}
