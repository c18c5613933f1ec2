#pragma once

#include <QString>
#include <optional>

// The icon set's font (Material Icons, the family Icon.qml draws with) is read from its TrueType
// file. Debian installs the font three times, as TrueType, WOFF and WOFF2, and the toolkit's font
// database keeps the copy listed last: the WOFF2 one, which the font library decompresses into the
// heap (the whole font, and some 30 million instructions) before the first icon is drawn, where the
// TrueType file is mapped as it stands. So the font configuration leaves the web copies out when the
// TrueType file is there. Call before the toolkit first looks for a font; it needs neither the
// toolkit nor its application object. What failed, if anything.
std::optional<QString> useIconFontFile();
