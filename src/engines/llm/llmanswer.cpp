// What a chat model answered for a batch: its translations by id, or why the
// answer cannot be used.
#include "engines/llm/llmanswer.h"

#include "engines/answertext.h"
#include "i18n/textlookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QSet>

namespace {

// The index of the '"' that ends the JSON string opening at quote, or -1.
qsizetype endOfString(QStringView text, qsizetype quote)
{
    for (qsizetype i = quote + 1; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'"')
            return i;
    }
    return -1;
}

// The index of the '}' that closes the '{' at open, strings skipped, or -1.
// Brackets count as well, so a bracket out of place ends the object early
// and the parse that follows refuses it.
qsizetype closingBrace(QStringView text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            i = endOfString(text, i);
            if (i < 0)
                return -1;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            if (--depth == 0)
                return c == u'}' ? i : -1;
        }
    }
    return -1;
}

struct Member
{
    QString key;
    qsizetype valueStart = 0; // the index of the value's first character
};

// The members of the object at open in the order written, each as often as
// it is written: a parsed object keeps one of two equal keys and would hide
// a line given twice. The text from open is known to be a valid object.
QList<Member> membersAsWritten(QStringView text, qsizetype open)
{
    QList<Member> members;
    int depth = 0;
    bool keyNext = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            const qsizetype end = endOfString(text, i);
            if (depth == 1 && keyNext) {
                // The key as JSON reads it, escapes and all.
                const QByteArray quoted = '[' + text.sliced(i, end - i + 1).toUtf8() + ']';
                Member member;
                member.key = QJsonDocument::fromJson(quoted).array().at(0).toString();
                qsizetype value = end + 1;
                while (value < text.size() && (text[value].isSpace() || text[value] == u':'))
                    ++value;
                member.valueStart = value;
                members.append(member);
                keyNext = false;
            }
            i = end;
        } else if (c == u'{' || c == u'[') {
            if (++depth == 1)
                keyNext = true;
        } else if (c == u'}' || c == u']') {
            if (--depth == 0)
                break;
        } else if (c == u',' && depth == 1) {
            keyNext = true;
        }
    }
    return members;
}

// An id as a reason names it: a model may write anything as a key.
QString shownId(const QString &id)
{
    constexpr qsizetype MaxShown = 40;
    return id.size() <= MaxShown ? id : id.first(MaxShown) + QStringLiteral("...");
}

Failure notAnObject()
{
    return Failure(TextLookup::text(QStringLiteral("The answer is not one JSON object.")));
}

} // namespace

Result<LlmTranslations> readLlmAnswer(QStringView answer, const QStringList &askedIds)
{
    QStringView content = answer;
    // A reasoning model thinks aloud first; its thoughts may hold braces.
    static constexpr QStringView ThinkOpen = u"<think>";
    static constexpr QStringView ThinkClose = u"</think>";
    if (content.trimmed().startsWith(ThinkOpen)) {
        const qsizetype close = content.indexOf(ThinkClose);
        if (close < 0)
            return notAnObject(); // cut while thinking
        content = content.sliced(close + ThinkClose.size());
    }
    const qsizetype open = content.indexOf(u'{');
    if (open < 0)
        return notAnObject();
    const qsizetype close = closingBrace(content, open);
    // Text around the object is a model's way of talking; a second object
    // is a second answer, and which one is meant is not for us to guess.
    if (close < 0 || content.sliced(close + 1).contains(u'{'))
        return notAnObject();
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(content.sliced(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return notAnObject();

    QJsonObject object = document.object();
    QList<Member> members = membersAsWritten(content, open);
    if (members.size() == 1 && members.constFirst().key == u"lines" && object.value(u"lines").isObject()) {
        // The answer mirrors the request's shape.
        members = membersAsWritten(content, members.constFirst().valueStart);
        object = object.value(u"lines").toObject();
    }

    const QSet<QString> asked(askedIds.cbegin(), askedIds.cend());
    QSet<QString> seen;
    for (const Member &member : std::as_const(members)) {
        if (seen.contains(member.key))
            return Failure(
                TextLookup::text(QStringLiteral("The answer gives id %1 twice.")).arg(shownId(member.key)));
        seen.insert(member.key);
        if (!asked.contains(member.key))
            return Failure(TextLookup::text(QStringLiteral("The answer has an id %1 that was not asked for."))
                               .arg(shownId(member.key)));
        if (!object.value(member.key).isString())
            return Failure(TextLookup::text(QStringLiteral("The translation of id %1 is not a text."))
                               .arg(shownId(member.key)));
    }
    if (seen.size() != object.size())
        return notAnObject(); // a member the walk above did not see: trust neither
    LlmTranslations translations;
    for (const QString &id : askedIds) {
        const QJsonValue value = object.value(id);
        if (!value.isString())
            return Failure(
                TextLookup::text(QStringLiteral("The answer has no translation for id %1.")).arg(shownId(id)));
        translations.insert(id, oneLineAnswer(value.toString()));
    }
    return Result<LlmTranslations>::success(std::move(translations));
}
