// A translation memory written to and read from TMX files.
#pragma once

#include "core/result.h"
#include "memory/translationmemory.h"

#include <QString>

#include <optional>

// Writes every entry, or those a lookup of pair would use, to path as TMX
// 1.4; returns how many. The file is replaced only once it is whole. A
// memory found damaged on the way writes what could be read of it.
Result<qint64> exportTmx(const TranslationMemory &memory, const QString &path,
    const std::optional<LanguagePair> &pair = std::nullopt);

// What an import kept: every entry of the file, some of them new, some
// replacing another translation, the rest there already.
using TmxImport = StoredCounts;

// Files larger are refused: no memory to exchange comes near this size.
inline constexpr qint64 TmxImportSizeLimit = qint64(1) << 30;

// Reads the TMX file at path as it comes, and keeps its entries in
// transactions of a few thousand, so that a large file is never held whole.
// A file that breaks anywhere is refused with the line it broke at, and
// nothing is kept; so is anything but a regular file, and a file over
// TmxImportSizeLimit.
Result<TmxImport> importTmx(TranslationMemory &memory, const QString &path);
