#pragma once

#include <QString>
#include <QStringView>

// Bidirectional text. A line is laid out in the direction of its first strong letter, so an Arabic
// sentence that begins with a Latin device name would run left to right with its full stop at the
// wrong end, and an Arabic name at the start of an English sentence would turn that one around.

// Whether the character only steers the direction of the text around it (embeddings, overrides,
// isolates); a name from a peer never needs one, and an unmatched one would undo the isolation below.
bool isDirectionControl(char32_t c);

// The argument as it is set into a text: without direction controls, between the isolates U+2068 and
// U+2069, so that it keeps its own direction and never decides the direction of the text around it. A
// number (plain ASCII digits) has no direction of its own and stays as it is.
QString isolatedArgument(QStringView argument);

// The text with the base direction of its language: a right-to-left (or left-to-right) mark in front
// when the text's first strong letter outside any isolate would lay it out the other way. Qt's text
// elements take their direction and their alignment from that first strong letter.
QString withBaseDirection(const QString& text, bool rightToLeft);

// The text between the isolates U+2066 and U+2069, so that it runs left to right inside a right-to-left
// line too. For figures joined by signs, such as the size "1280×720": a right-to-left line lays out
// the figures from right to left around a sign and would show "720×1280".
QString leftToRightIsolated(QStringView text);

// The text with each size in it (figures × figures) left-to-right isolated.
QString withLeftToRightSizes(const QString& text);
