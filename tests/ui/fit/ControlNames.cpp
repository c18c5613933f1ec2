#include "ui/fit/ControlNames.h"

#include "ui/fit/TextFit.h"

#include <QAccessible>
#include <QFont>
#include <QFontInfo>
#include <QQuickItem>
#include <QRegularExpression>

namespace {

// Layout rounding, not a second glyph.
constexpr double slack = 1.0;

bool shown(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0.0 && item->width() > 0.0 && item->height() > 0.0;
}

bool pressable(QQuickItem* item) {
    if (item->inherits("QQuickAbstractButton"))
        return true;
    const QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face && (face->role() == QAccessible::Button || face->role() == QAccessible::CheckBox);
}

// A name says something only with a letter or a digit in it: a lone glyph ("⟳", "⋮") reads as nothing.
bool says(const QString& name) {
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]"));
    return name.contains(word);
}

bool named(QQuickItem* item) {
    if (const QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item))
        if (says(face->text(QAccessible::Name)))
            return true;
    // Without a name of its own, a control is read by its text.
    return says(item->property("text").toString());
}

void check(QQuickItem* item, const QString& iconFamily, QStringList& problems) {
    if (!shown(item))
        return;
    if (pressable(item) && !named(item))
        problems.append(itemPath(item) + QStringLiteral(": a control without a name"));
    if (item->inherits("QQuickText")) {
        const QFont font = item->property("font").value<QFont>();
        if (font.family() == iconFamily) {
            const QString name = item->property("text").toString();
            const QFontInfo drawn(font);
            if (drawn.family() != iconFamily)
                problems.append(itemPath(item) + QStringLiteral(": the icon font is not installed"));
            // The font draws a known name as one glyph, a square of the font's size.
            else if (name.isEmpty() || item->property("contentWidth").toDouble() > drawn.pixelSize() + slack)
                problems.append(itemPath(item) + QStringLiteral(": \"%1\" is no icon of the set").arg(name));
        }
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        check(child, iconFamily, problems);
}

} // namespace

QStringList findUnnamedControlsAndBrokenIcons(QQuickItem* root, const QString& iconFamily) {
    QStringList problems;
    if (root)
        check(root, iconFamily, problems);
    return problems;
}
