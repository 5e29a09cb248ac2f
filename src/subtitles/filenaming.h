// The name a translation of a subtitle file gets: "movie.en.srt" from
// English to Spanish becomes "movie.es.srt". The window's Save suggests it
// and lumacue-cli's folder jobs write it.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// "pt-pt" -> {"pt", "-pt"}; "eng_US" -> {"eng", "_US"}; "es" -> {"es", ""}.
std::pair<QString, QString> splitLanguagePart(const QString &code);

// The part of a file name between its last two dots ("movie.en.srt" -> "en"); empty when none.
QString nameLanguagePart(const QString &fileName);

// The language code a file name carries: a three-letter ISO 639 code with a
// two-letter form takes that form, as players and media servers look for
// "movie.es.srt" ("spa" -> "es", "eng_US" -> "en-US"); any other code is kept
// as it is ("es", "zh-Hans", "pt-pt").
QString fileNameLanguageCode(const QString &code);

// The codes a file name may use for the language of code: the code itself,
// its language part and that language's two- and three-letter forms
// ("en" -> en, eng; "pt-pt" -> pt-pt, pt, por).
QStringList fileNameLanguageCodes(const QString &code);

// "movie.srt" -> "movie.es.srt". A name whose last part before the suffix is
// one of sourceCodes has it replaced: "movie.en.srt" -> "movie.es.srt".
// Codes compare without regard to case.
QString translatedFileName(
    const QString &fileName, const QStringList &sourceCodes, const QString &targetCode);

// The suffixes of videos and Matroska files, whose subtitles are tracks
// inside them: "mkv", "mks", "mka", "webm", "mp4", "m4v", "mov".
const QStringList &mediaFileSuffixes();

// Whether the name (a path, a file name or an extension with its dot) ends
// in ".mkv" or another of mediaFileSuffixes, in any letter case.
bool isMediaFileName(const QString &name);

// The name of a track's text file beside its video: the video's suffix
// replaced by suffix ("movie.mkv", "srt" -> "movie.srt"). Any other name is
// returned as it is.
QString sidecarSourceName(const QString &fileName, const QString &suffix);

// The path Save suggests for the translation of sourcePath from sourceCode
// to targetCode (the engine's codes, two- or three-letter): beside the
// source, named by translatedFileName, with defaultSuffix when the source
// has none or is a video ("movie.mkv" -> "movie.es.srt", a sidecar players
// find on their own).
QString translatedFilePath(const QString &sourcePath, const QString &sourceCode, const QString &targetCode,
    const QString &defaultSuffix);
