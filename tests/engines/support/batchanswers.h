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
