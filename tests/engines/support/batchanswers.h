// Driving an engine through one batch in a test: what it answered, and the
// status texts it showed meanwhile.
#pragma once

#include "engines/translationengine.h"

#include <QList>
#include <QStringList>

#include <functional>

struct BatchAnswers
{
    QList<LineResult> results;
    QStringList statusTexts;
    QStringList texts() const;
    LineResult last() const { return results.value(results.size() - 1); }
};

// Sends a batch and waits until every line is answered or the batch ended
// on anything but a translation; then lets through whatever the engine had
// queued by then, so an answer that should not come (a late Cancelled, a
// line too many) is seen. onStatus runs at each status text, as a user
// pressing STOP during a wait would.
BatchAnswers translateLines(TranslationEngine &engine, const QStringList &lines,
    const std::function<void(BatchAnswers &)> &onStatus = {});

// The retry policy every network engine shares, as rows of a test table:
// "troubles" are the answers before the service translates, an HTTP
// status each, or ClosedConnection or CutAnswer; then how many requests
// went, whether the batch was translated, and part of the error text when
// it was not. A test shortens the engine's retry second.
inline constexpr int ClosedConnection = -1; // closed without a word
inline constexpr int CutAnswer = -2; // the head and half the body, then closed
void addServerTroubleRows();
