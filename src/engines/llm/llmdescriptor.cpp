// Any OpenAI-compatible chat server as the window and the command line know it.
#include "engines/llm/llmdescriptor.h"

#include "engines/llm/llmengine.h"
#include "engines/llm/llmlanguages.h"
#include "i18n/textlookup.h"

// Registers the LLM engine with the shared engine code. create makes a new LlmEngine on each call.
// The pickers use the fixed table of llmLanguageEntries, defaulting from en to es and storing the
// choice under LlmFrom and LlmTo. Each settings key is taken from LlmEngine, so the engine and
// this table read the same keys. An entry becomes a command-line option only where it has an
// optionName.
const EngineDescriptor &llmEngineDescriptor()
{
    // Built once, on the first call. Texts shown to the user are kept as TextLookup keys. The
    // model is the one required setting: the window shows missingText, and the command line shows
    // commandLineMissing. The key is secret, has no option and can come from LUMACUE_LLM_KEY. The
    // temperature has neither an option nor a variable, so it comes only from the stored value or
    // its default of 0.2. The deadline help fills %1 with MaxDeadlineSeconds and %2 with
    // DefaultDeadlineSeconds once, at build time. requestsAtOnceKey names the same key as the
    // parallel option.
    static const EngineDescriptor descriptor {
        .id = QStringLiteral("llm"),
        .displayName = TextLookup::key(QStringLiteral("LLM (OpenAI-compatible)")),
        .create = [] { return std::unique_ptr<TranslationEngine>(std::make_unique<LlmEngine>()); },
        .languages = {
            .kind = EngineLanguageChoice::Kind::FixedTable,
            .entries = &llmLanguageEntries(),
            .defaultFromCode = QStringLiteral("en"),
            .defaultToCode = QStringLiteral("es"),
            .fromKey = QStringLiteral("LlmFrom"),
            .toKey = QStringLiteral("LlmTo"),
        },
        .settings = {
            {
                .key = LlmEngine::AddressSetting,
                .defaultValue = LlmEngine::DefaultAddress,
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("endpoint"),
                .optionValueName = QStringLiteral("URL"),
                .optionHelp = QStringLiteral("LLM server address, before /chat/completions\n"
                                             "(default: the stored one, else http://localhost:11434/v1)"),
                .address = true,
            },
            {
                .key = LlmEngine::ModelSetting,
                .defaultValue = QString(),
                .required = true,
                .secret = false,
                .missingText = TextLookup::key(QStringLiteral("Please choose the model the server should use.")),
                .missingCaption = TextLookup::key(QStringLiteral("WARNING")),
                .optionName = QStringLiteral("model"),
                .optionValueName = QStringLiteral("NAME"),
                .optionHelp = QStringLiteral("LLM model the server runs (default: the stored one)"),
                .commandLineMissing = QStringLiteral("no model: pass --model NAME or choose one in Lumacue's "
                                                     "settings (`ollama list` names the models of a local Ollama)"),
            },
            {
                // Optional: local servers take none. Never an option: an
                // argument would show in the process list.
                .key = LlmEngine::KeySetting,
                .defaultValue = QString(),
                .required = false,
                .secret = true,
                .environmentVariable = QStringLiteral("LUMACUE_LLM_KEY"),
            },
            {
                .key = LlmEngine::TemperatureSetting,
                .defaultValue = QStringLiteral("0.2"),
                .required = false,
                .secret = false,
            },
            {
                .key = LlmEngine::InstructionsSetting,
                .defaultValue = QString(),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("instructions"),
                .optionValueName = QStringLiteral("TEXT"),
                .optionHelp = QStringLiteral("LLM instructions that go into every request\n"
                                             "(tone, names, a glossary; default: the stored text)"),
            },
            {
                .key = LlmEngine::DeadlineSetting,
                .defaultValue = QString::number(LlmEngine::DefaultDeadlineSeconds),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("deadline"),
                .optionValueName = QStringLiteral("SECONDS"),
                .optionHelp = QStringLiteral("LLM request deadline, 1 to %1 s: a request, and the wait\n"
                                             "for a server loading its model, end then (default: the\n"
                                             "stored number, else %2)")
                                  .arg(LlmEngine::MaxDeadlineSeconds)
                                  .arg(LlmEngine::DefaultDeadlineSeconds),
            },
            {
                .key = LlmEngine::RequestsAtOnceSetting,
                .defaultValue = QString::number(LlmEngine::DefaultRequestsAtOnce),
                .required = false,
                .secret = false,
                .optionName = QStringLiteral("parallel"),
                .optionValueName = QStringLiteral("N"),
                .optionHelp = QStringLiteral("LLM requests in flight at once (default: the stored number, else 1)"),
            },
        },
        .requestsAtOnceKey = LlmEngine::RequestsAtOnceSetting,
        .commandLineName = QStringLiteral("OpenAI-compatible chat server (Ollama, llama.cpp, vLLM or hosted)"),
        .tabIcon = QStringLiteral(":/icons/tab-llm.svg"),
        .linesName = TextLookup::key(QStringLiteral("LLM lines")),
    };
    // Every call returns this same object, so callers may keep its address.
    return descriptor;
}
