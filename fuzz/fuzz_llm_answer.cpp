// Any bytes as a chat model's message content: the reader never crashes, an
// answer it accepts maps exactly the ids asked, each to a text without a
// line break; and any text, given back for every id in a well-formed object
// (plain, fenced or with a sentence around it), comes out as it went in.
//
// The first byte picks how many ids were asked and where they start, so an
// answer meets ids it lacks, ids it has too many and ids it has exactly.
#include "engines/llm/llmanswer.h"
#include "engines/llm/llmrequest.h"
#include "fuzzsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {

QString jsonQuoted(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

QString expectedTranslation(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

void checkAccepted(const LlmTranslations &translations, const QStringList &ids, const QString &content)
{
    const QSet<QString> asked(ids.cbegin(), ids.cend());
    QSet<QString> given;
    for (auto it = translations.cbegin(); it != translations.cend(); ++it) {
        given.insert(it.key());
        fuzzCheck(!it.value().contains(u'\r') && !it.value().contains(u'\n'), "a translation holds no line break",
            unitsOf(it.value()));
    }
    fuzzCheck(given == asked, "an accepted answer maps exactly the ids asked",
        QStringLiteral("asked %1\ngiven %2\ncontent %3")
            .arg(ids.join(u','), QStringList(given.cbegin(), given.cend()).join(u','), content));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int count = size > 0 ? 1 + data[0] % 4 : 1;
    const int first = size > 0 ? (data[0] >> 2) % 12 : 1;
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(QString::number(first + i));

    const QString content = QString::fromUtf8(bytes);
    const Result<LlmTranslations> read = readLlmAnswer(content, ids);
    if (read)
        checkAccepted(*read, ids, content);
    // The same bytes as a whole server answer: any verdict, never a crash.
    if (const std::optional<LlmChatAnswer> chat = readLlmChatAnswer(bytes)) {
        if (const Result<LlmTranslations> inner = readLlmAnswer(chat->content, ids))
            checkAccepted(*inner, ids, chat->content);
    }

    // The input as every line's translation, in the shapes a model answers.
    QString object = QStringLiteral("{");
    for (qsizetype i = 0; i < ids.size(); ++i)
        object += (i ? QStringLiteral(", ") : QString()) + jsonQuoted(ids[i]) + QStringLiteral(": ")
            + jsonQuoted(content + QString::number(i));
    object += u'}';
    const QStringList wrapped {
        object,
        QStringLiteral("```json\n") + object + QStringLiteral("\n```"),
        QStringLiteral("Here you are:\n") + object + QStringLiteral("\nI kept the names."),
        QStringLiteral("{\"lines\": ") + object + u'}',
    };
    for (const QString &answer : wrapped) {
        const Result<LlmTranslations> good = readLlmAnswer(answer, ids);
        fuzzCheck(good.ok(), "a well-formed answer is accepted", answer + u'\n' + good.error());
        checkAccepted(*good, ids, answer);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString expected = expectedTranslation(content + QString::number(i));
            fuzzCheck(good->value(ids[i]) == expected, "a text comes out of a well-formed answer as it went in",
                QStringLiteral("expected %1\ngot      %2").arg(unitsOf(expected), unitsOf(good->value(ids[i]))));
        }
    }
    // One id left out: never accepted, whatever the texts.
    if (ids.size() > 1) {
        const qsizetype cut = object.indexOf(QStringLiteral(", ") + jsonQuoted(ids.constLast()) + u':');
        if (cut > 0) {
            const QString missing = object.first(cut) + u'}';
            fuzzCheck(!readLlmAnswer(missing, ids).ok(), "an answer without an asked id is refused", missing);
        }
    }
    return 0;
}
