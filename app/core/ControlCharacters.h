#pragma once

#include <QString>
#include <QStringView>

// Text that came from a peer may hold characters that break a line: in a log they could forge
// whole lines, on a screen they garble a name. These are the C0 controls, DEL, the C1 controls
// and the Unicode line and paragraph separators.
bool isControlCharacter(char32_t c);

// Each control character written as a visible escape: "\n", "\r", "\t", "\u2028", "\u2029", else
// "\x" and two hexadecimal digits ("\x00", "\x1b", "\x85"). Everything else is kept as it is.
QString escapeControlCharacters(QStringView text);

// The text without its control characters, cut after `maxCharacters` code points (never inside a
// surrogate pair). A half of a surrogate pair that stands alone (a JSON "\udc00" escape) is no
// character and cannot be written out again: it becomes U+FFFD.
QString withoutControlCharacters(QStringView text, qsizetype maxCharacters);

// Whether the text holds a control character or a half of a surrogate pair that stands alone.
bool hasControlOrBrokenCharacter(QStringView text);
