// Which source lines a translation run copies unchanged instead of translating.
#pragma once

#include <QStringView>

// The program's one notion of a blank text: nothing but characters up to
// U+0020 (spaces, tabs, line breaks and other control characters). Unicode
// spaces such as U+00A0 are text here, unlike QString::trimmed().
bool isBlank(QStringView text);

// Blank, a whole signed 64-bit integer, a line starting with "WEBVTT", or a
// timing line holding " --> ".
bool isPassThroughLine(QStringView line);

// The whole line is a signed 64-bit integer in the classic Pascal sense:
// leading spaces, an optional sign, decimal digits, or hexadecimal digits
// after "$", "x", "X", "0x" or "0X"; nothing after the digits. Decimal values
// must lie in the signed 64-bit range; hexadecimal ones may have at most 16
// significant digits and wrap into that range, a sign negating them.
bool isWholeInteger(QStringView line);
