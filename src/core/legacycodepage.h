// The Windows ANSI code page that older files were written in.
#pragma once

#include <QByteArray>

class QLocale;

// The Windows code page that goes with the locale's language ("windows-1252"
// for Western languages and whenever the language is unknown). Files without
// a byte-order mark that are not valid UTF-8 are read in it.
QByteArray legacyCodePageFor(const QLocale &locale);

// codePage when Qt can decode it, else "windows-1252", else "ISO-8859-1",
// which every Qt build knows: a legacy file is always read somehow.
QByteArray usableCodePage(const QByteArray &codePage);
