// The subtitle tracks of a video as ffprobe lists them, which of them can be
// read as text, and which one a translation takes when nobody chose.
#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct SubtitleTrack
{
    int number = 0; // from 1, in file order among the subtitle tracks
    QString codec; // ffprobe's codec_name: "subrip", "ass", "mov_text", "hdmv_pgs_subtitle"...
    QString language; // as tagged, mostly three letters ("eng"); empty when untagged
    QString title;
    bool isDefault = false;
    bool forced = false;
};

// How ffmpeg writes a text track out, and the suffix a file of it gets.
struct TrackTextFormat
{
    QString muxer; // "srt", "ass" or "webvtt"
    QString suffix; // "srt", "ass" or "vtt"
};

// SubRip for subrip, mov_text and text; ASS for ass and ssa; WebVTT for
// webvtt. Nothing for any other codec: pictures (isImageCodec) or unknown.
std::optional<TrackTextFormat> textFormatFor(const QString &codec);

// Subtitles drawn as pictures (Blu-ray, DVD, DVB, DivX): listed, never read.
bool isImageCodec(const QString &codec);

// A language or title as the container tags it, on one line: its tabs and
// line breaks become spaces.
QString tagOnOneLine(QString text);

// The tracks of ffprobe's JSON (-show_streams -of json), numbered in the
// order given. Fails when the answer is not such JSON.
Result<QList<SubtitleTrack>> parseTrackListing(const QByteArray &json);

// The track a translation from fromCode takes when nobody chose one: among
// the text tracks, the first whose language is fromCode in its two- or
// three-letter form ("en", "eng"; a region or variant of fromCode is left
// out), else the first default one, else the first. With no text track at
// all, the first track, so that the caller says why it cannot be read;
// nothing for an empty list. An index into tracks.
std::optional<qsizetype> chooseTrack(const QList<SubtitleTrack> &tracks, const QString &fromCode);

// One line of a listing: number, codec, language, title and flags, separated
// by tabs: "2\tass\tfre\tSigns\tdefault,forced". An empty field is "-". A
// track that cannot be read as text (pictures, or a codec of no text format)
// has the flag "unreadable".
QString trackListingLine(const SubtitleTrack &track);

// How a person sees the track in a sentence or a list: "2: French, Signs
// (ass, default)".
QString trackCaption(const SubtitleTrack &track);
