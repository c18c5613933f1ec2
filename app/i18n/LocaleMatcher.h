#pragma once

#include "i18n/AppLocale.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The language that best matches a language tag such as "de", "de-AT", "zh-Hant-TW" or "pt_BR":
// +4 for the same language, +3 more for the same script as well, +1 for the same script (both
// absent counts as equal) when the tag names no country. The first best value in catalogue order
// wins; a best score below 2, or a text that is not a language tag, gives English.
AppLocale matchLanguageTag(QStringView tag);

// The language for the system's preferred languages, best first: the first one whose match is not
// English, or that is English itself; English when none is left.
AppLocale matchPreferredLanguages(const QStringList& preferredLanguages);
