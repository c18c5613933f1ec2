/*
 * Turns pointer positions into hue, saturation and value, and those back into marker positions.
 * press fixes which part a drag belongs to until release; press and drag both end in apply, where
 * the pointer changes the colour. A colour from outside enters through setColor, which emits
 * changed alone, while apply emits changed and then picked, so a listener for picks does not hear
 * colours that were merely set.
 */
#include "ui/settings/ColorWheelModel.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal centre = ColorWheelModel::wheelDiameter / 2;
constexpr qreal outerRadius = ColorWheelModel::wheelDiameter / 2;
constexpr qreal innerRadius = outerRadius - ColorWheelModel::wheelRingWidth;
// With the sizes given, (216 - 120) / 2 = 48, and the square's corners lie about 85 from the
// centre, inside the ring's inner radius of 92, so the two parts do not overlap.
constexpr qreal squareLeft = centre - ColorWheelModel::wheelSquareSide / 2;

} // namespace

ColorWheelModel::ColorWheelModel(QObject* parent)
    : QObject(parent) {}

QColor ColorWheelModel::color() const {
    return QColor::fromHsvF(float(hue_ / 360), float(saturation_), float(value_));
}

void ColorWheelModel::setColor(const QColor& color) {
    // Compared as 8-bit RGB without alpha: handing back the colour just picked leaves the finer
    // hue, saturation and value untouched.
    if (!color.isValid() || color.rgb() == this->color().rgb())
        return;
    const QColor hsv = color.toHsv();
    value_ = hsv.valueF();
    // Black names no saturation and grey no hue: the wheel keeps what it had.
    if (value_ > 0)
        saturation_ = hsv.hsvSaturationF();
    if (hsv.hsvHueF() >= 0 && saturation_ > 0)
        hue_ = hsv.hsvHueF() * 360;
    Q_EMIT changed();
}

QColor ColorWheelModel::hueColor() const {
    return QColor::fromHsvF(float(hue_ / 360), 1, 1);
}

QPointF ColorWheelModel::ringMarker() const {
    const qreal middle = (outerRadius + innerRadius) / 2;
    const qreal angle = qDegreesToRadians(hue_);
    return {centre + middle * std::cos(angle), centre - middle * std::sin(angle)};
}

QPointF ColorWheelModel::squareMarker() const {
    return {squareLeft + saturation_ * wheelSquareSide, squareLeft + (1 - value_) * wheelSquareSide};
}

bool ColorWheelModel::press(qreal x, qreal y) {
    const qreal distance = std::hypot(x - centre, y - centre);
    const bool inSquare = x >= squareLeft && x <= squareLeft + wheelSquareSide && y >= squareLeft &&
                          y <= squareLeft + wheelSquareSide;
    if (distance >= innerRadius && distance <= outerRadius)
        dragging_ = Part::ring;
    else if (inSquare)
        dragging_ = Part::square;
    else
        return false;
    apply(x, y);
    return true;
}

void ColorWheelModel::drag(qreal x, qreal y) {
    if (dragging_ != Part::none)
        apply(x, y);
}

void ColorWheelModel::release() {
    dragging_ = Part::none;
}

void ColorWheelModel::apply(qreal x, qreal y) {
    if (dragging_ == Part::ring) {
        // At the very centre the angle names no hue.
        if (x == centre && y == centre)
            return;
        // The y difference is flipped because y grows downwards. A point straight above the centre
        // gives 90 degrees; one straight below gives -90, which becomes 270.
        const qreal degrees = qRadiansToDegrees(std::atan2(centre - y, x - centre));
        hue_ = degrees < 0 ? degrees + 360 : degrees;
    } else {
        saturation_ = std::clamp((x - squareLeft) / wheelSquareSide, qreal(0), qreal(1));
        value_ = 1 - std::clamp((y - squareLeft) / wheelSquareSide, qreal(0), qreal(1));
    }
    Q_EMIT changed();
    Q_EMIT picked();
}
