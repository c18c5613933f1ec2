#include "ui/fit/TextFit.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QQuickItem>
#include <QStringList>
#include <QTextLayout>

namespace {

// Sub-pixel differences come from rounding in the layout, not from text that does not fit.
constexpr double slack = 1.0;

// The values of Text's `elide` and `wrapMode` that mean "none".
constexpr int elideNone = 3;
constexpr int noWrap = 0;

QString nameOf(const QQuickItem* item) {
    if (!item->objectName().isEmpty())
        return item->objectName();
    QString type = QString::fromLatin1(item->metaObject()->className());
    // Types made in QML carry a suffix that says nothing to a reader.
    if (const qsizetype cut = type.indexOf(QLatin1String("_QML")); cut > 0)
        type.truncate(cut);
    return type;
}

QString pathOf(const QQuickItem* item) {
    QStringList names;
    for (const QQuickItem* at = item; at; at = at->parentItem())
        names.prepend(nameOf(at));
    return names.join(QLatin1Char('/'));
}

// Whether the character can be drawn in the font: laid out as the text items lay it out, with the
// font's fallbacks, it gets a glyph other than the empty box (glyph 0). Answers are kept per font.
bool drawable(char32_t character, const QFont& font) {
    static QHash<QString, QHash<char32_t, bool>> known;
    QHash<char32_t, bool>& ofFont = known[font.key()];
    const auto found = ofFont.constFind(character);
    if (found != ofFont.constEnd())
        return *found;
    const QString text = QString::fromUcs4(&character, 1);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool drawn = true;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            drawn = drawn && glyph != 0;
    ofFont.insert(character, drawn);
    return drawn;
}

// Characters that draw nothing of their own: spaces, controls and the marks of text direction.
bool drawsNothing(char32_t character) {
    const QChar::Category category = QChar::category(character);
    return QChar::isSpace(character) || category == QChar::Other_Control || category == QChar::Other_Format;
}

bool shown(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0.0 && item->width() > 0.0 && item->height() > 0.0;
}

// Inside a row that scrolls sideways, a text past the edge is only scrolled away.
bool scrollsSideways(const QQuickItem* item) {
    return item->inherits("QQuickFlickable") &&
           item->property("contentWidth").toDouble() > item->width() + slack;
}

bool pastTheEdge(const QQuickItem* root, const QQuickItem* item, double contentWidth) {
    // Where the drawn text starts within the item, by its alignment (mirrored layouts included).
    const double shown = qMin(contentWidth, item->width());
    double offset = 0;
    switch (item->property("effectiveHorizontalAlignment").toInt()) {
    case Qt::AlignRight:
        offset = item->width() - shown;
        break;
    case Qt::AlignHCenter:
        offset = (item->width() - shown) / 2;
        break;
    default:
        break;
    }
    // Both ends are mapped: a mirroring transform (a directional icon in a right-to-left layout) swaps
    // them.
    const double start = item->mapToItem(root, QPointF(offset, 0)).x();
    const double end = item->mapToItem(root, QPointF(offset + shown, 0)).x();
    return qMin(start, end) < -slack || qMax(start, end) > root->width() + slack;
}

void check(const QQuickItem* root, QQuickItem* item, bool scrolled, QList<TextFitProblem>& problems) {
    if (!shown(item))
        return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        const double width = item->width();
        const double contentWidth = item->property("contentWidth").toDouble();
        const double contentHeight = item->property("contentHeight").toDouble();
        const auto add = [&](TextFitProblem::Kind kind) {
            problems.append(TextFitProblem{kind, text, pathOf(item), width, contentWidth});
        };
        if (!text.isEmpty()) {
            if (item->property("truncated").toBool())
                add(TextFitProblem::Kind::elided);
            else if (item->property("elide").toInt() == elideNone &&
                     item->property("wrapMode").toInt() == noWrap && contentWidth > width + slack)
                add(TextFitProblem::Kind::tooWide);
            else if (contentHeight > item->height() + slack)
                add(TextFitProblem::Kind::tooTall);
            else if (!scrolled && pastTheEdge(root, item, contentWidth))
                add(TextFitProblem::Kind::offScreen);
            if (!undrawableCharacters(text, item->property("font").value<QFont>()).isEmpty())
                add(TextFitProblem::Kind::missingGlyph);
        }
    }
    const bool inScroller = scrolled || scrollsSideways(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        check(root, child, inScroller, problems);
}

} // namespace

QString undrawableCharacters(const QString& text, const QFont& font) {
    QString missing;
    for (const char32_t character : text.toUcs4())
        if (!drawsNothing(character) && !drawable(character, font))
            missing += QString::fromUcs4(&character, 1);
    return missing;
}

QString TextFitProblem::describe() const {
    static const char* const kinds[] = {"elided", "wider than its box", "taller than its box",
                                        "past the window's edge", "with a character no font draws"};
    return QStringLiteral("%1 \"%2\" (%3 px in a box of %4 px) at %5")
        .arg(QString::fromLatin1(kinds[int(kind)]), text, QString::number(textWidth, 'f', 0),
             QString::number(boxWidth, 'f', 0), path);
}

QList<TextFitProblem> findUnfittingTexts(QQuickItem* root) {
    QList<TextFitProblem> problems;
    if (root)
        check(root, root, false, problems);
    return problems;
}

QString itemPath(const QQuickItem* item) {
    return pathOf(item);
}
