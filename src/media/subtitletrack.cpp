// The subtitle tracks of a video, and which one a translation takes.
#include "media/subtitletrack.h"

#include "i18n/textlookup.h"
#include "subtitles/filenaming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

// Codec names are compared exactly as written, so they must be in ffprobe's lower-case form;
// "mov_text" and "text" get the same muxer and suffix as "subrip", both "srt".
std::optional<TrackTextFormat> textFormatFor(const QString &codec)
{
    if (codec == u"subrip" || codec == u"mov_text" || codec == u"text")
        return TrackTextFormat { QStringLiteral("srt"), QStringLiteral("srt") };
    if (codec == u"ass" || codec == u"ssa")
        return TrackTextFormat { QStringLiteral("ass"), QStringLiteral("ass") };
    if (codec == u"webvtt")
        return TrackTextFormat { QStringLiteral("webvtt"), QStringLiteral("vtt") };
    return std::nullopt;
}

// Any other name, an empty one included, is not counted as pictures, so an unknown codec is
// neither an image nor text here.
bool isImageCodec(const QString &codec)
{
    return codec == u"hdmv_pgs_subtitle" || codec == u"dvd_subtitle" || codec == u"dvb_subtitle"
        || codec == u"xsub";
}

QString tagOnOneLine(QString text)
{
    // Each tab, line feed or carriage return becomes one space, so the length never changes:
    // "a\r\nb" becomes "a  b", with two spaces.
    return text.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
}

Result<QList<SubtitleTrack>> parseTrackListing(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The parse error is named first; a document that parses but has no "streams" array is
    // reported as such. An empty "streams" array is a success with no tracks.
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(u"streams").isArray())
        return Failure(QStringLiteral("ffprobe gave no list of tracks: %1")
                           .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                        : QStringLiteral("no \"streams\"")));
    QList<SubtitleTrack> tracks;
    // Each element becomes a track, whatever its codec_type. A missing "tags" or "disposition"
    // object reads as empty, which gives an empty language and title and both flags false.
    for (const QJsonValue &value : document.object().value(u"streams").toArray()) {
        const QJsonObject stream = value.toObject();
        const QJsonObject tags = stream.value(u"tags").toObject();
        const QJsonObject disposition = stream.value(u"disposition").toObject();
        SubtitleTrack track;
        track.number = int(tracks.size()) + 1;
        track.codec = stream.value(u"codec_name").toString();
        track.language = tags.value(u"language").toString();
        track.title = tags.value(u"title").toString();
        // Dispositions are integers: any non-zero value counts as set.
        track.isDefault = disposition.value(u"default").toInt() != 0;
        track.forced = disposition.value(u"forced").toInt() != 0;
        tracks.append(track);
    }
    return Result<QList<SubtitleTrack>>::success(tracks);
}

std::optional<qsizetype> chooseTrack(const QList<SubtitleTrack> &tracks, const QString &fromCode)
{
    if (tracks.isEmpty())
        return std::nullopt;
    // Only the language part counts on both sides: "en-US" and "eng" agree.
    const QStringList wanted
        = fromCode.isEmpty() ? QStringList() : fileNameLanguageCodes(splitLanguagePart(fromCode).first);
    std::optional<qsizetype> firstDefault;
    std::optional<qsizetype> firstText;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const SubtitleTrack &track = tracks.at(i);
        // A track with no text format is skipped for all three choices, so it can only be the
        // answer through the final fallback.
        if (!textFormatFor(track.codec))
            continue;
        const QString language = splitLanguagePart(track.language).first;
        // A language match returns at once, ahead of any default. Example: with fromCode "en" and
        // tracks [pgs "eng" default, ass "fre" default, subrip "eng"], track 0 is skipped, track 1
        // becomes firstDefault and firstText, and track 2 matches, so the result is 2.
        if (!language.isEmpty() && wanted.contains(language, Qt::CaseInsensitive))
            return i;
        if (track.isDefault && !firstDefault)
            firstDefault = i;
        if (!firstText)
            firstText = i;
    }
    if (firstDefault)
        return firstDefault;
    if (firstText)
        return firstText;
    // Only reached when no track has a text format, so the caller gets index 0 even when it is an
    // image track.
    return 0;
}

QString trackListingLine(const SubtitleTrack &track)
{
    const auto field = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    QStringList flags;
    if (track.isDefault)
        flags.append(QStringLiteral("default"));
    if (track.forced)
        flags.append(QStringLiteral("forced"));
    // Only textFormatFor decides, so an image codec and an unknown codec get the same flag.
    if (!textFormatFor(track.codec))
        flags.append(QStringLiteral("unreadable"));
    // A title and a language are free text in the container: a tab or line
    // break in them would break the columns.
    return QString::number(track.number) + u'\t' + field(track.codec) + u'\t'
        + field(tagOnOneLine(track.language)) + u'\t' + field(tagOnOneLine(track.title)) + u'\t'
        + field(flags.join(u','));
}

QString trackCaption(const SubtitleTrack &track)
{
    QStringList parts;
    if (!track.language.isEmpty()) {
        // A tag Qt does not know yields AnyLanguage and is shown as it was tagged; a known one,
        // such as "fre", is shown by name ("French").
        const QLocale::Language language
            = QLocale::codeToLanguage(splitLanguagePart(track.language).first, QLocale::AnyLanguageCode);
        parts.append(language == QLocale::AnyLanguage || language == QLocale::C
                ? track.language
                : QLocale::languageToString(language));
    }
    if (!track.title.isEmpty())
        parts.append(track.title);
    // The codec always opens the parentheses, even when it is empty.
    QStringList details { track.codec };
    if (track.isDefault)
        details.append(TextLookup::text(QStringLiteral("default")));
    if (track.forced)
        details.append(TextLookup::text(QStringLiteral("forced")));
    // Example: track 3 with no language and no title, codec "subrip", default, gives "3: (subrip,
    // default)" in English.
    QString caption = QString::number(track.number) + QStringLiteral(": ");
    if (!parts.isEmpty())
        caption += parts.join(QStringLiteral(", ")) + u' ';
    return caption + u'(' + details.join(QStringLiteral(", ")) + u')';
}
