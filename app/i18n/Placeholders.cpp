/*
 * Finds numbered placeholders in a text and replaces them with arguments. Both public functions
 * step from one opening brace to the next and let placeholderAt decide whether a placeholder
 * starts there. Anything else in braces counts as ordinary text and is kept.
 */
#include "i18n/Placeholders.h"

#include "i18n/TextDirection.h"

namespace {

struct Placeholder {
    qsizetype end = 0; // one past the closing brace
    int number = 0;
};

// The placeholder that starts at `start` (an opening brace), when the text holds one there.
std::optional<Placeholder> placeholderAt(QStringView text, qsizetype start) {
    qsizetype position = start + 1;
    int number = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 leaves just 0 to 9, for which
    // the subtraction below is right.
    while (position < text.size() && text[position].isDigit() && text[position].unicode() < 128) {
        // Checked before the next digit is added, so the number stays at 99999 or less and can't
        // overflow an int. "{100000}" is refused at its sixth digit.
        if (number > 9999) {
            return std::nullopt;
        }
        number = number * 10 + (text[position].unicode() - '0');
        ++position;
    }
    // Refuses "{}", "{12" at the end of the text and "{1x}".
    if (position == start + 1 || position >= text.size() || text[position] != u'}') {
        return std::nullopt;
    }
    return Placeholder{position + 1, number};
}

} // namespace

QList<int> placeholderNumbers(QStringView text) {
    QList<int> numbers;
    // Goes on one character after the brace, so "{{1}" still yields 1 from the inner brace.
    for (qsizetype i = text.indexOf(u'{'); i >= 0; i = text.indexOf(u'{', i + 1)) {
        if (const auto placeholder = placeholderAt(text, i)) {
            numbers.append(placeholder->number);
        }
    }
    return numbers;
}

QString fillPlaceholders(QStringView text, const QStringList& arguments) {
    QString filled;
    filled.reserve(text.size() + 16 * arguments.size());
    // Everything before this position has already been written to the result.
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(u'{'); i >= 0; i = text.indexOf(u'{', i + 1)) {
        const auto placeholder = placeholderAt(text, i);
        // Numbers count from 1, so "{0}" has no argument. Skipping leaves copied where it is, and
        // the placeholder goes out later with the text around it.
        if (!placeholder || placeholder->number < 1 || placeholder->number > arguments.size()) {
            continue;
        }
        filled.append(text.mid(copied, i - copied));
        filled.append(isolatedArgument(arguments[placeholder->number - 1]));
        copied = placeholder->end;
        // The loop searches from i + 1, which is the first character after the placeholder. In "Hi
        // {1}!" the brace is at 3, end is 6 and the search resumes at 6.
        i = placeholder->end - 1;
    }
    filled.append(text.mid(copied));
    return filled;
}
