#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// The island's screen coordinates: one global plane whose origin is the
// bottom-left corner of the primary screen, x growing to the right and y
// growing upward. All island geometry (screen frames, the panel frame, hit
// rectangles, pointer positions) is computed in this plane; Qt's own
// coordinates (origin top-left, y growing downward) are converted only here.
class ScreenCoordinateSpace {
public:
    // A plane whose origin is Qt's origin with y flipped about y = 0.
    ScreenCoordinateSpace() = default;
    // The plane of a desktop whose primary screen has `primaryScreenGeometry`
    // in Qt coordinates (logical pixels).
    explicit ScreenCoordinateSpace(const QRectF &primaryScreenGeometry);

    QPointF fromQt(const QPointF &qtPoint) const;
    QPointF toQt(const QPointF &point) const;
    // A rectangle keeps its size; its Qt top edge becomes its upper edge
    // (the largest y) in the island's plane, and back.
    QRectF fromQt(const QRectF &qtRect) const;
    QRectF toQt(const QRectF &rect) const;

    friend bool operator==(const ScreenCoordinateSpace &, const ScreenCoordinateSpace &) = default;

private:
    double m_originX = 0;   // Qt x of the plane's origin
    double m_baselineY = 0; // Qt y of the plane's origin (the primary screen's bottom edge)
};

// What the island needs to know of one screen. Every rectangle is in the
// island's screen coordinates (ScreenCoordinateSpace: y grows upward).
struct ScreenDescription {
    // The whole screen.
    QRectF frame;
    // The part not covered by the desktop's panels (menu bar, docks).
    QRectF visibleFrame;
    // Device pixels per logical pixel.
    double backingScaleFactor = 1;
    // Height of the band at the top that a camera housing makes unusable.
    double topSafeAreaInset = 0;
    // The usable top-band areas left and right of a camera housing; both are
    // present only on a screen with one.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    // A stable upper-case UUID text for the display, "" when unknown.
    QString displayIdentifier;
    // The name the desktop gives the screen's output, for pickers.
    QString name;

    friend bool operator==(const ScreenDescription &, const ScreenDescription &) = default;
};

// The display identifier of a screen from what the system reports of it: a
// name-based UUID (version 5) of manufacturer, model and serial number, as
// upper-case text without braces; when none of the three is known (no
// EDID), one of the output's name (its connector, "HDMI-1"), which stays
// while the screen stays on that connector. "" only when nothing at all is
// known, so an unknown screen never matches a stored preference (nor the
// picker's automatic entry, whose id is "").
QString displayIdentifierFor(const QString &manufacturer, const QString &model, const QString &serialNumber,
                             const QString &outputName);

// The connected screens. Readers connect to `changed()` and read again.
class ScreenSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenSource() override = default;

    // The connected screens in the system's order.
    virtual QList<ScreenDescription> screens() const = 0;
    // Index in `screens()` of the main screen, or -1 when there is none.
    virtual int mainScreenIndex() const = 0;
    // The plane in which `screens()` are described.
    virtual ScreenCoordinateSpace coordinateSpace() const = 0;

signals:
    // A screen was added or removed, or one changed its geometry, its
    // usable area or its scale, or the primary screen changed.
    void changed();
};
