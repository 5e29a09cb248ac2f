// What an engine's translation of one line may hold: every engine's answer
// passes through here once the engine has decoded it (JSON, HTML entities),
// so that no answer adds a line, a control or a cue frame to a saved file.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The answer on one line: each line break (CR LF, CR, LF, NEL, VT, FF and
// the line and paragraph separators) becomes a blank, and every other
// control character but tab (C0, DEL, C1) goes. Escape sequences and
// bells are nothing a subtitle shows, and some players act on them.
QString oneLineAnswer(QStringView answer);

// Whether text shows anything once tags, blanks, controls and invisible
// format characters (zero-width space, byte-order mark, joiners) are set
// aside.
bool showsText(QStringView text);

// Why answer, on one line already, cannot be saved for a line that was sent
// as source: it would read as a timing line or a WebVTT header to a player
// and to --continue, or it shows nothing where the source shows something.
// Nothing when it may be saved.
std::optional<QString> answerFault(QStringView answer, QStringView source);
// The same without the emptiness rule, for a cue whose answer is spread
// over its lines (an empty one sends them again, each alone).
std::optional<QString> structureFault(QStringView answer, QStringView source);
