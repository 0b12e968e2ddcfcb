#pragma once

#include "platform/ScreenDescription.h"

#include <optional>

class QScreen;

// The connected screens as Qt reports them: frame = the screen's geometry,
// visible frame = its available geometry, scale = its device pixel ratio.
// Linux screens report no camera housing, so there is no safe-area inset and
// no auxiliary top area.
class QtScreenSource final : public ScreenSource {
    Q_OBJECT
public:
    explicit QtScreenSource(QObject *parent = nullptr);

    QList<ScreenDescription> screens() const override;
    int mainScreenIndex() const override;
    ScreenCoordinateSpace coordinateSpace() const override;

    // The description of one screen in `space`.
    static ScreenDescription describe(const QScreen &screen, const ScreenCoordinateSpace &space);

private:
    void watch(QScreen *screen);

    mutable std::optional<QList<ScreenDescription>> m_described;
};
