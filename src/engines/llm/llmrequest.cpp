// The chat-completions protocol of OpenAI-compatible servers.
#include "engines/llm/llmrequest.h"

#include "engines/networkengine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Returns an empty QUrl when serviceBaseAddress rejects base, and callers test isValid() on the
// result.
QUrl endpointUrl(const QString &base, const QString &path)
{
    const std::optional<QString> checked = serviceBaseAddress(base);
    if (!checked)
        return QUrl();
    QString address = *checked;
    // The whole address copied from a service's documentation still names its base.
    const QString chatPath = QStringLiteral("/chat/completions");
    if (address.endsWith(chatPath))
        address.chop(chatPath.size());
    // In StrictMode, an address with invalid characters gives an invalid URL instead of being
    // repaired.
    return QUrl(address + path, QUrl::StrictMode);
}

// text as a JSON string, quotes included, with JSON's own escapes.
QString jsonQuoted(const QString &text)
{
    // QJsonDocument serialises only arrays and objects, so the text goes in a one-element array
    // and the brackets are cut off afterwards. For example, a"b gives ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

} // namespace

QUrl llmChatUrl(const QString &base)
{
    return endpointUrl(base, QStringLiteral("/chat/completions"));
}

QUrl llmModelsUrl(const QString &base)
{
    return endpointUrl(base, QStringLiteral("/models"));
}

// arg() with two arguments fills %1 and %2 in one pass, so a language name that contains "%2" is
// not substituted a second time.
QString llmSystemMessage(const QString &fromLanguage, const QString &toLanguage, const QString &instructions)
{
    // Addressed to the model, so never translated for the interface.
    QString message = QStringLiteral(
        "You translate film subtitles from %1 to %2.\n"
        "The user sends one JSON object. Its member \"lines\" maps ids to subtitle lines: translate each "
        "line into %2 as a subtitle, natural and short, keeping names, tone and register consistent with the "
        "scene. The members \"context_before\" and \"context_after\" hold the lines around them, for "
        "context only: never translate them and never answer them.\n"
        "Answer with one JSON object that maps every id of \"lines\" to its translation, and nothing else.\n"
        "Rules:\n"
        "- Exactly one translation per id, as a JSON string.\n"
        "- Never merge, split, add, drop or reorder lines, even where a sentence runs over several lines: "
        "each line's translation holds only what that line says.\n"
        "- Keep tags such as <i>, </i>, <b>, <font color=\"...\"> and {\\an8} exactly where they are.\n"
        "- No comments, notes or explanations.")
                          .arg(fromLanguage, toLanguage);
    // Instructions made only of whitespace add nothing.
    const QString ownInstructions = instructions.trimmed();
    if (!ownInstructions.isEmpty())
        message
            += QStringLiteral("\n\nInstructions for this film (they never change the form of the answer):\n")
            + ownInstructions;
    return message;
}

// The message is built by hand, not as a QJsonObject, because QJsonObject keeps its keys sorted.
// By hand, the members stay in the order from, to, context_before, context_after, lines, and the
// ids stay in line order, where sorting would put "10" before "2". An example result is
// {"from":"English","to":"Spanish","lines":{"12":"Bye"}}.
QString llmUserMessage(const LlmRequestLines &lines)
{
    QString message = QStringLiteral("{\"from\":") + jsonQuoted(lines.fromLanguage)
        + QStringLiteral(",\"to\":") + jsonQuoted(lines.toLanguage);
    if (!lines.before.isEmpty()) {
        message += QStringLiteral(",\"context_before\":[");
        for (qsizetype i = 0; i < lines.before.size(); ++i) {
            const LlmContextLine &line = lines.before[i];
            message += (i ? QStringLiteral(",{\"text\":") : QStringLiteral("{\"text\":"))
                + jsonQuoted(line.source);
            // An empty translation leaves out the member, so a line that is not translated yet
            // goes as its source only.
            if (!line.translation.isEmpty())
                message += QStringLiteral(",\"translation\":") + jsonQuoted(line.translation);
            message += u'}';
        }
        message += u']';
    }
    if (!lines.after.isEmpty()) {
        message += QStringLiteral(",\"context_after\":[");
        for (qsizetype i = 0; i < lines.after.size(); ++i)
            message += (i ? QStringLiteral(",") : QString()) + jsonQuoted(lines.after[i]);
        message += u']';
    }
    message += QStringLiteral(",\"lines\":{");
    // ids and texts are paired by index, and texts.value(i) gives an empty string past the end of
    // texts. With no ids the member is "lines":{}.
    for (qsizetype i = 0; i < lines.ids.size(); ++i)
        message += (i ? QStringLiteral(",") : QString()) + jsonQuoted(lines.ids[i]) + u':'
            + jsonQuoted(lines.texts.value(i));
    message += QStringLiteral("}}");
    return message;
}

// Here member order does not matter, so a QJsonObject is used. With stream false, the whole answer
// arrives as one JSON body for readLlmChatAnswer.
QByteArray llmRequestBody(const QString &model, double temperature, const QString &systemMessage,
    const QString &userMessage, bool responseFormat, qint64 maxTokens)
{
    QJsonObject body {
        { QStringLiteral("model"), model },
        { QStringLiteral("temperature"), temperature },
        { QStringLiteral("stream"), false },
        { QStringLiteral("messages"),
            QJsonArray {
                QJsonObject { { QStringLiteral("role"), QStringLiteral("system") },
                    { QStringLiteral("content"), systemMessage } },
                QJsonObject { { QStringLiteral("role"), QStringLiteral("user") },
                    { QStringLiteral("content"), userMessage } },
            } },
    };
    if (responseFormat)
        body.insert(QStringLiteral("response_format"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("json_object") } });
    // A maxTokens of zero or less leaves out max_tokens, so the server's own limit applies.
    if (maxTokens > 0)
        body.insert(QStringLiteral("max_tokens"), maxTokens);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Each line counts its UTF-8 bytes divided by 3, rounded up, plus 6. The total is tripled and 256
// is added. For example, lines of 10 and 20 bytes give 4+6 and 7+6, which makes 23, and 3*23+256 =
// 325.
qint64 llmAnswerTokenLimit(const QStringList &texts)
{
    constexpr qint64 BytesPerToken = 3;
    constexpr qint64 TokensPerLine = 6; // "12": "...",
    qint64 tokens = 0;
    for (const QString &text : texts)
        tokens += (text.toUtf8().size() + BytesPerToken - 1) / BytesPerToken + TokensPerLine;
    return 3 * tokens + 256;
}

namespace {

QJsonObject errorObject(const QByteArray &body)
{
    // A body that does not parse, or that has no "error" object, gives an empty object, whose
    // values read as empty strings.
    return QJsonDocument::fromJson(body).object().value(u"error").toObject();
}

} // namespace

// Status 400 is matched by code, by type or by message text, and status 500 only by the "context
// shift is disabled" message. Any other status returns false.
bool llmContextExceeded(int status, const QByteArray &body)
{
    const QJsonObject error = errorObject(body);
    const QString message = llmServerMessage(body);
    if (status == 400)
        return error.value(u"code").toString() == u"context_length_exceeded"
            || error.value(u"type").toString() == u"exceed_context_size_error"
            || message.contains(u"exceeds the available context size", Qt::CaseInsensitive)
            || message.contains(u"maximum context length", Qt::CaseInsensitive);
    if (status == 500)
        return message.contains(u"context shift is disabled", Qt::CaseInsensitive);
    return false;
}

bool llmRefusesResponseFormat(const QByteArray &body)
{
    return errorObject(body).value(u"param").toString() == u"response_format"
        || llmServerMessage(body).contains(u"response_format", Qt::CaseInsensitive);
}

bool llmLoadingModel(const QByteArray &body)
{
    return llmServerMessage(body).contains(u"loading model", Qt::CaseInsensitive);
}

std::optional<LlmChatAnswer> readLlmChatAnswer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A body that does not parse, or whose top level is not an object, gives no answer.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // Only the first choice is read. With no choices, at(0) is undefined, so content is not a
    // string and the function returns nullopt.
    const QJsonObject choice = document.object().value(u"choices").toArray().at(0).toObject();
    const QJsonValue content = choice.value(u"message").toObject().value(u"content");
    if (!content.isString())
        return std::nullopt;
    LlmChatAnswer answer;
    answer.content = content.toString();
    // finish_reason is an empty string when it is absent.
    answer.finishReason = choice.value(u"finish_reason").toString();
    const QJsonObject usage = document.object().value(u"usage").toObject();
    // Counts are whole numbers; anything else is not worth trusting.
    const auto count = [&usage](QStringView name) {
        const double value = usage.value(name).toDouble();
        return value >= 0 && value < 1e15 ? qint64(value) : qint64(0);
    };
    answer.promptTokens = count(u"prompt_tokens");
    answer.completionTokens = count(u"completion_tokens");
    return answer;
}

QString llmServerMessage(const QByteArray &body)
{
    // The error may be a plain string or an object with a "message". Anything else gives an empty
    // string.
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(u"error");
    if (error.isString())
        return error.toString();
    return error.toObject().value(u"message").toString();
}

QStringList readLlmModelList(const QByteArray &body)
{
    QStringList ids;
    const QJsonArray models = QJsonDocument::fromJson(body).object().value(u"data").toArray();
    for (const QJsonValue &model : models) {
        const QString id = model.toObject().value(u"id").toString();
        // Empty ids are skipped and duplicates are kept once, in first order, so the ids a, b, a
        // give [a, b].
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}
