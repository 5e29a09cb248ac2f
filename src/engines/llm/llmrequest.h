// The chat-completions protocol of OpenAI-compatible servers: the addresses,
// the request a batch of lines becomes, and what is read from an answer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// A line near the batch, sent so the model reads the scene; never translated.
struct LlmContextLine
{
    QString source;
    QString translation; // empty while the line is not translated yet
};

// Everything the user message of one request carries.
struct LlmRequestLines
{
    QString fromLanguage; // "English"
    QString toLanguage; // "Spanish"
    QList<LlmContextLine> before;
    QStringList after;
    QStringList ids; // one per text, as the answer must give them back
    QStringList texts;
};

// {base}/chat/completions and {base}/models for a base address that ends
// before them ("http://localhost:11434/v1"); slashes at its end, and a
// "/chat/completions" there, are dropped.
// Invalid when the base is no service address (serviceBaseAddress).
QUrl llmChatUrl(const QString &base);
QUrl llmModelsUrl(const QString &base);

// The rules of the system message, for the two languages, followed by the
// user's own instructions when there are any.
QString llmSystemMessage(const QString &fromLanguage, const QString &toLanguage, const QString &instructions);

// The user message: one JSON object text with the languages, the context
// before and after, and "lines" mapping the ids to the texts last, in the
// order of the lines (a JSON object of Qt's would sort "10" before "9").
QString llmUserMessage(const LlmRequestLines &lines);

// The POST body. responseFormat asks for a JSON object answer, which some
// servers refuse with a 400. maxTokens bounds the answer, so a model that
// runs away stops.
QByteArray llmRequestBody(const QString &model, double temperature, const QString &systemMessage,
    const QString &userMessage, bool responseFormat, qint64 maxTokens);

// The tokens an answer for these lines may take: about three times what
// the lines take (a token is taken for three bytes of UTF-8, and each line
// costs a few more for its id and quotes), plus 256.
qint64 llmAnswerTokenLimit(const QStringList &texts);

// Whether an error answer says the request does not fit the model's context:
// OpenAI's 400 "context_length_exceeded", llama.cpp's 400
// "exceed_context_size_error" and its 500 "context shift is disabled".
bool llmContextExceeded(int status, const QByteArray &body);
// Whether a 400 answer names response_format as what it refused.
bool llmRefusesResponseFormat(const QByteArray &body);
// Whether a 503 answer says the server is still loading its model (llama.cpp).
bool llmLoadingModel(const QByteArray &body);

// What a successful answer holds.
struct LlmChatAnswer
{
    QString content; // choices[0].message.content
    QString finishReason; // "stop"; "length" means the answer was cut
    qint64 promptTokens = 0; // usage, 0 when the server does not say
    qint64 completionTokens = 0;
};
// Nothing when the body is not a chat completion with a text content.
std::optional<LlmChatAnswer> readLlmChatAnswer(const QByteArray &body);

// The server's own words in an error answer ({"error": {"message": ...}},
// also {"error": "..."} as some local servers write it); empty when none.
QString llmServerMessage(const QByteArray &body);

// The model ids of a GET {base}/models answer, in the server's order.
QStringList readLlmModelList(const QByteArray &body);
