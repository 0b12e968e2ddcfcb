/*
 * Turns the popup's frame into a placement that can be stored, and a stored placement back into a
 * frame. Capturing records the origin and also the position as a share of the free space, with the
 * screen's size and id. Resolving trusts the origin only on the same screen at the same size and
 * otherwise applies the share, on the fallback screen if need be. The JSON pair carries the
 * placement between the two and rejects bad input whole.
 */
#include "clipboard/ClipboardPopupPlacement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero.
double roundedPoint(double value)
{
    return std::round(value);
}

double clampedCoordinate(double value, double areaMin, double areaMax, double length)
{
    // Keeps a span of `length` inside the area. From 10 to 1000 with length 300, a value of 900
    // becomes 700. A span longer than the area starts at areaMin, since the upper bound never
    // falls below it.
    return std::min(std::max(areaMin, areaMax - length), std::max(value, areaMin));
}

double unit(double value)
{
    // std::clamp would let NaN through; infinities also become 0 here.
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

QRectF relativeFrame(const QSizeF &panelSize, const QRectF &visibleFrame, double relativeX, double relativeY)
{
    const QRectF area = ClipboardPopupPlacementResolver::usableArea(visibleFrame);
    // The share applies to the space the panel leaves free: in an area from 10 to 1010, a panel
    // 400 wide at 0.5 starts at 10 + 600 * 0.5 = 310. A panel larger than the area has no free
    // space and starts at its edge.
    const double x = area.left() + std::max(area.width() - panelSize.width(), 0.0) * unit(relativeX);
    const double y = area.top() + std::max(area.height() - panelSize.height(), 0.0) * unit(relativeY);
    return QRectF(roundedPoint(x), roundedPoint(y), panelSize.width(), panelSize.height());
}

} // namespace

QByteArray ClipboardPopupPlacement::toJson() const
{
    QJsonObject object{{QStringLiteral("originX"), originX},
                       {QStringLiteral("originY"), originY},
                       {QStringLiteral("relativeX"), relativeX},
                       {QStringLiteral("relativeY"), relativeY},
                       {QStringLiteral("screenVisibleWidth"), screenVisibleWidth},
                       {QStringLiteral("screenVisibleHeight"), screenVisibleHeight}};
    // The key is left out when there is no id. A double holds every 32-bit number exactly, so the
    // id survives the round trip.
    if (screenDisplayID)
        object.insert(QStringLiteral("screenDisplayID"), double(*screenDisplayID));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ClipboardPopupPlacement> ClipboardPopupPlacement::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ClipboardPopupPlacement placement;
    const std::pair<const char *, double *> fields[] = {
        {"originX", &placement.originX},
        {"originY", &placement.originY},
        {"relativeX", &placement.relativeX},
        {"relativeY", &placement.relativeY},
        {"screenVisibleWidth", &placement.screenVisibleWidth},
        {"screenVisibleHeight", &placement.screenVisibleHeight},
    };
    for (const auto &[key, target] : fields) {
        // A missing key yields an undefined value, which is not a double, so all six fields are
        // required.
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return std::nullopt;
        *target = value.toDouble();
    }
    const QJsonValue display = object.value(QStringLiteral("screenDisplayID"));
    // Absent or null means no known screen. Anything else must be a whole number within 32 bits,
    // checked before the cast because casting a double out of range is undefined.
    if (!display.isUndefined() && !display.isNull()) {
        const double number = display.toDouble(-1);
        if (!display.isDouble() || number < 0 || number > 4294967295.0 || number != std::floor(number))
            return std::nullopt;
        placement.screenDisplayID = quint32(number);
    }
    return placement;
}

std::optional<quint32> ClipboardPopupScreenDescriptor::displayNumber(const QString &displayIdentifier,
                                                                     const QString &outputName)
{
    // An identifier that parses as a UUID gives its first 32 bits.
    const QUuid uuid(displayIdentifier);
    if (!displayIdentifier.isEmpty() && !uuid.isNull())
        return uuid.data1;
    if (outputName.isEmpty())
        return std::nullopt;
    // Otherwise the name's UTF-8 bytes go through 32-bit FNV-1a, which gives the same number in
    // each run, as a stored id needs; qHash() may be seeded per process. The cast to quint8 keeps
    // bytes above 127 from being sign-extended.
    quint32 hash = 2166136261u;
    for (const char byte : outputName.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

namespace ClipboardPopupPlacementResolver {

QRectF usableArea(const QRectF &visibleFrame)
{
    const QRectF inset = visibleFrame.adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset);
    // On an area too small for the inset, the whole frame is used instead.
    if (inset.isNull() || inset.width() <= 0 || inset.height() <= 0)
        return visibleFrame;
    return inset;
}

QRectF defaultFrame(const QSizeF &panelSize, const QRectF &visibleFrame)
{
    return relativeFrame(panelSize, visibleFrame, defaultRelativeX, defaultRelativeY);
}

QRectF resolveFrame(const std::optional<ClipboardPopupPlacement> &savedPlacement, const QSizeF &panelSize,
                    const QList<ClipboardPopupScreenDescriptor> &screens,
                    const ClipboardPopupScreenDescriptor &fallbackScreen)
{
    if (!savedPlacement)
        return defaultFrame(panelSize, fallbackScreen.visibleFrame);
    const ClipboardPopupPlacement &saved = *savedPlacement;
    if (saved.screenDisplayID) {
        for (const ClipboardPopupScreenDescriptor &screen : screens) {
            // A screen without an id never matches.
            if (!screen.displayID || *screen.displayID != *saved.screenDisplayID)
                continue;
            const bool sameSize =
                std::abs(screen.visibleFrame.width() - saved.screenVisibleWidth) <= sizeTolerance
                && std::abs(screen.visibleFrame.height() - saved.screenVisibleHeight) <= sizeTolerance;
            if (!sameSize)
                return relativeFrame(panelSize, screen.visibleFrame, saved.relativeX, saved.relativeY);
            const QRectF area = usableArea(screen.visibleFrame);
            // Clamped again, as the panel's size may differ from the one captured.
            const double x = clampedCoordinate(saved.originX, area.left(), area.right(), panelSize.width());
            const double y = clampedCoordinate(saved.originY, area.top(), area.bottom(), panelSize.height());
            return QRectF(roundedPoint(x), roundedPoint(y), panelSize.width(), panelSize.height());
        }
    }
    return relativeFrame(panelSize, fallbackScreen.visibleFrame, saved.relativeX, saved.relativeY);
}

ClipboardPopupPlacement capture(const QRectF &frame, const ClipboardPopupScreenDescriptor &screen)
{
    const QRectF area = usableArea(screen.visibleFrame);
    const double cx = clampedCoordinate(frame.x(), area.left(), area.right(), frame.width());
    const double cy = clampedCoordinate(frame.y(), area.top(), area.bottom(), frame.height());
    // Free space of zero or less would make the division meaningless, so the default share is
    // stored then. Otherwise this reverses relativeFrame(): 310 in an area starting at 10 with 600
    // free gives 0.5.
    const double freeWidth = area.width() - frame.width();
    const double freeHeight = area.height() - frame.height();
    ClipboardPopupPlacement placement;
    placement.relativeX = unit(freeWidth > 0 ? (cx - area.left()) / freeWidth : defaultRelativeX);
    placement.relativeY = unit(freeHeight > 0 ? (cy - area.top()) / freeHeight : defaultRelativeY);
    placement.originX = roundedPoint(cx);
    placement.originY = roundedPoint(cy);
    // The full visible size, not the inset area, because resolveFrame() compares it with
    // visibleFrame.
    placement.screenVisibleWidth = screen.visibleFrame.width();
    placement.screenVisibleHeight = screen.visibleFrame.height();
    placement.screenDisplayID = screen.displayID;
    return placement;
}

} // namespace ClipboardPopupPlacementResolver
