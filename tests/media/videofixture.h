// Small videos with subtitle tracks, made by the real ffmpeg from generated
// pictures and small SubRip and ASS files.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct FixtureTrack
{
    QByteArray text; // a SubRip or ASS file's bytes, or fixturePictures()
    QString suffix; // "srt", "ass" or "sup": how ffmpeg reads it
    // What ffmpeg writes into the video: "srt", "ass", "mov_text"; of
    // pictures "copy" (Blu-ray's PGS), "dvdsub" or "dvbsub".
    QString codec;
    QString language; // "" for none
    QString title; // "" for none
    bool isDefault = false;
    bool forced = false;
};

// A SubRip file of two cues, the second of two lines, and an ASS script of
// one event with a comma, override blocks and a \N in its Text.
QByteArray fixtureSubRip(const QByteArray &firstText = "Hello world");
QByteArray fixtureScript();
// A Blu-ray subtitle stream (.sup) of one picture, a small square shown for
// a second: subtitles that are no text.
QByteArray fixturePictures();

// Makes path (its suffix decides the container: .mkv, .mp4...) of two
// seconds of a 64x64 picture and the tracks in order, with the help of
// files beside it. An empty message when it worked, else ffmpeg's.
QString makeVideo(const QString &path, const QList<FixtureTrack> &tracks);

// The film the tests share: "English" (subrip, eng), "Signs" (ass, fre,
// forced) and a Spanish subrip track that is the default.
QList<FixtureTrack> threeTrackFilm();
