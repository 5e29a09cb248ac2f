// What an OUTPUT.partial was translated from, kept beside it in
// OUTPUT.partial.source, so that --continue never finishes one file with
// another file's translations (two episodes can share every timing).
#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>


class LineListModel;

struct PartialSource
{
    QString path; // INPUT, absolute, to name it in messages
    qint64 size = 0; // INPUT's bytes
    QByteArray textHash; // SHA-256 of the text rows' From, hex
};

// partialPath + ".source"
QString partialSourcePathFor(const QString &partialPath);

// inputPath as read into model (a video: its chosen track's lines).
PartialSource partialSourceOf(const QString &inputPath, const LineListModel &model);

Result<void> writePartialSource(const QString &path, const PartialSource &source);

// The record at path; fails when it cannot be read or is not one. (A
// .partial without one comes from an older version: its caller asks
// whether the file is there first.)
Result<PartialSource> readPartialSource(const QString &path);

// Why a .partial recorded as made from recorded cannot go on for current,
// naming both files, or an empty text when it can: the same size and text
// rows, under whatever name.
QString partialSourceMismatch(const PartialSource &recorded, const PartialSource &current);
