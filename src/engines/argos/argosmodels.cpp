// The Argos Translate models a language pair may lack, and how a failed line
// names the missing one so that the window can offer to install it.
#include "engines/argos/argosmodels.h"

#include "engines/argos/argoslanguages.h"

#include "engines/languagetables.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"

#include <QRegularExpression>

namespace ArgosModels {

namespace {

// Argos codes are letters and digits, joined by hyphens ("en", "pt-pt",
// "zh-Hant"): a package name made of them is one word that no other code
// pair makes, and cannot be taken for an option by argospm.
const QString &codePattern()
{
    static const QString pattern = QStringLiteral("[A-Za-z0-9]+(?:-[A-Za-z0-9]+)*");
    return pattern;
}

const QRegularExpression &codeExpression()
{
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(codePattern()));
    return expression;
}

const QRegularExpression &markerExpression()
{
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(
        QStringLiteral("argospm install translate-(%1)_(%1)").arg(codePattern())));
    return expression;
}

QString installCommand(const QString &packageName)
{
    return QStringLiteral("argospm install ") + packageName;
}

} // namespace

QString languageName(const QString &code)
{
    const QStringList &entries = argosLanguageEntries();
    const int index = indexOfLanguageCode(entries, code);
    if (index < 0)
        return code;
    const QString &entry = entries.at(index);
    const qsizetype bracket = entry.lastIndexOf(QStringLiteral(" ["));
    return bracket > 0 ? entry.left(bracket) : code;
}

MissingArgosModel missingModel(const QString &fromCode, const QString &toCode)
{
    MissingArgosModel model;
    model.fromCode = fromCode;
    model.toCode = toCode;
    model.fromName = languageName(fromCode);
    model.toName = languageName(toCode);
    if (codeExpression().match(fromCode).hasMatch() && codeExpression().match(toCode).hasMatch())
        model.packageName = QStringLiteral("translate-") + fromCode + u'_' + toCode;
    model.message
        = TextLookup::text(QStringLiteral("No %1 → %2 model is installed in this Python environment"))
              .arg(model.fromName, model.toName);
    return model;
}

QString failureText(const MissingArgosModel &model)
{
    if (model.packageName.isEmpty())
        return model.message;
    return model.message + u'\n' + installCommand(model.packageName);
}

std::optional<MissingArgosModel> missingModelIn(const QString &failureText)
{
    const QStringList lines = splitResponseLines(failureText);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QRegularExpressionMatch match = markerExpression().match(*line);
        if (match.hasMatch())
            return missingModel(match.captured(1), match.captured(2));
    }
    return std::nullopt;
}

} // namespace ArgosModels
