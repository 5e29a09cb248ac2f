// A translation memory written to and read from TMX files.
#pragma once

#include "core/result.h"
#include "memory/translationmemory.h"

#include <QString>

#include <optional>

// Writes every entry, or those a lookup of pair would use, to path as TMX
// 1.4; returns how many. The file is replaced only once it is whole.
Result<qint64> exportTmx(const TranslationMemory &memory, const QString &path,
    const std::optional<LanguagePair> &pair = std::nullopt);

// Reads the TMX file at path whole, then keeps its entries in one
// transaction; returns how many. A file that breaks anywhere is refused with
// the line it broke at, and nothing is kept.
Result<qint64> importTmx(TranslationMemory &memory, const QString &path);
