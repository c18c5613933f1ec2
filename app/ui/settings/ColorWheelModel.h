#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QQmlEngine>

// The accent dialog's colour wheel: a ring of hues 216 wide and 16 thick around a square whose
// saturation grows to the right and whose value falls downwards. A press on the ring or in the square
// starts a drag of that part; each move picks the colour under it. Hue 0 (red) lies at three o'clock
// and hues grow counter-clockwise. The wheel keeps its hue (and saturation) through a grey or black
// colour, which names none, so the square does not jump back to red. Coordinates are the wheel's own,
// from its top left corner; it is the same in right-to-left layouts.
class ColorWheelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Colours as "#rrggbb" and points by their coordinates: the module's C++ types know no colour or
    // point type of QML.
    Q_PROPERTY(QString colorName READ colorName NOTIFY changed)
    Q_PROPERTY(QString hueColorName READ hueColorName NOTIFY changed)
    Q_PROPERTY(qreal ringMarkerX READ ringMarkerX NOTIFY changed)
    Q_PROPERTY(qreal ringMarkerY READ ringMarkerY NOTIFY changed)
    Q_PROPERTY(qreal squareMarkerX READ squareMarkerX NOTIFY changed)
    Q_PROPERTY(qreal squareMarkerY READ squareMarkerY NOTIFY changed)
    Q_PROPERTY(qreal diameter READ diameter CONSTANT)
    Q_PROPERTY(qreal ringWidth READ ringWidth CONSTANT)
    Q_PROPERTY(qreal squareSide READ squareSide CONSTANT)
    Q_PROPERTY(qreal squareRadius READ squareRadius CONSTANT)

public:
    static constexpr qreal wheelDiameter = 216;
    static constexpr qreal wheelRingWidth = 16;
    static constexpr qreal wheelSquareSide = 120;
    static constexpr qreal wheelSquareRadius = 4;

    explicit ColorWheelModel(QObject* parent = nullptr);

    QColor color() const;
    QString colorName() const { return color().name(); }
    // Takes a colour given from outside (the stored accent); picks nothing.
    Q_INVOKABLE void setColor(const QColor& color);
    // The pure colour of the hue, at full saturation and value: the square's right edge.
    QColor hueColor() const;
    QString hueColorName() const { return hueColor().name(); }
    // The middle of the ring at the hue, and the square's point of the saturation and value.
    QPointF ringMarker() const;
    QPointF squareMarker() const;
    qreal ringMarkerX() const { return ringMarker().x(); }
    qreal ringMarkerY() const { return ringMarker().y(); }
    qreal squareMarkerX() const { return squareMarker().x(); }
    qreal squareMarkerY() const { return squareMarker().y(); }

    qreal diameter() const { return wheelDiameter; }
    qreal ringWidth() const { return wheelRingWidth; }
    qreal squareSide() const { return wheelSquareSide; }
    qreal squareRadius() const { return wheelSquareRadius; }

    // Starts a drag where the ring or the square is pressed, picking the colour there; false (and no
    // drag) elsewhere.
    Q_INVOKABLE bool press(qreal x, qreal y);
    // Moves the drag: the ring follows the angle, the square its nearest point.
    Q_INVOKABLE void drag(qreal x, qreal y);
    Q_INVOKABLE void release();

Q_SIGNALS:
    void changed();
    // The user chose the colour now under the press or the drag.
    void picked();

private:
    enum class Part { none, ring, square };

    void apply(qreal x, qreal y);

    qreal hue_ = 0;        // degrees, 0 up to 360
    qreal saturation_ = 0; // 0..1
    qreal value_ = 0;      // 0..1
    Part dragging_ = Part::none;
};
