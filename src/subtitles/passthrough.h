// Which source lines a translation run copies unchanged instead of translating.
#pragma once

#include "core/text.h"

#include <QStringView>

// Blank, a whole signed 64-bit integer, a line starting with "WEBVTT", or a
// timing line holding " --> ".
bool isPassThroughLine(QStringView line);

// The whole line is a signed 64-bit integer in the classic Pascal sense:
// leading spaces, an optional sign, decimal digits, or hexadecimal digits
// after "$", "x", "X", "0x" or "0X"; nothing after the digits. Decimal values
// must lie in the signed 64-bit range; hexadecimal ones may have at most 16
// significant digits and wrap into that range, a sign negating them.
bool isWholeInteger(QStringView line);
