// The Argos Translate models a language pair may lack, and how a failed line
// names the missing one so that the window can offer to install it.
#pragma once

#include <QString>

#include <optional>

// A language pair whose model is not installed in the Python environment.
struct MissingArgosModel
{
    QString fromCode;
    QString toCode;
    // What argospm installs for the pair: "translate-en_de".
    QString packageName;
    // "No English → German model is installed in this Python environment",
    // in the interface language.
    QString message;
    // The languages' names for texts about the model ("English"), or the codes.
    QString fromName;
    QString toName;
};

namespace ArgosModels {

// The name of an Argos language code in the Argos language table, or the
// code itself when the table has no such code.
QString languageName(const QString &code);

// The missing model of a pair, its message through the text lookup.
MissingArgosModel missingModel(const QString &fromCode, const QString &toCode);

// The text of the line whose pair has no model, the line the engine answers
// with LineResult::Status::Failed:
//     No English → German model is installed in this Python environment
//     argospm install translate-en_de
// The second line, the command that installs the model, is the marker that
// missingModelIn looks for. Codes that no package could be named after
// (anything but letters, digits and inner hyphens) give the message alone.
QString failureText(const MissingArgosModel &model);

// The missing model that a failure of the Argos engine names: give it the
// line's text, the failure box text (TranslationRun::lineFailed,
// RunOutcome::message of a Failed run) or any text holding either. It looks
// for the last line that is exactly "argospm install translate-FROM_TO" and
// builds the model afresh from those codes, message in the current interface
// language. Nothing when there is no such line.
std::optional<MissingArgosModel> missingModelIn(const QString &failureText);

} // namespace ArgosModels
