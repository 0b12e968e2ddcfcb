#pragma once

#include "platform/ScreenDescription.h"

// A settable set of screens for tests; each setter announces `changed()`.
class FakeScreenSource final : public ScreenSource {
    Q_OBJECT
public:
    explicit FakeScreenSource(QList<ScreenDescription> screens = {}, int mainIndex = 0,
                              QObject *parent = nullptr)
        : ScreenSource(parent), m_screens(std::move(screens)), m_mainIndex(mainIndex)
    {
    }

    QList<ScreenDescription> screens() const override { return m_screens; }
    int mainScreenIndex() const override
    {
        return m_mainIndex >= 0 && m_mainIndex < m_screens.size() ? m_mainIndex : -1;
    }
    ScreenCoordinateSpace coordinateSpace() const override { return m_space; }

    void setScreens(QList<ScreenDescription> screens, int mainIndex = 0)
    {
        m_screens = std::move(screens);
        m_mainIndex = mainIndex;
        emit changed();
    }
    void setCoordinateSpace(const ScreenCoordinateSpace &space)
    {
        m_space = space;
        emit changed();
    }

    // A plain 1440 × 900 screen at the origin with a 24-point top band and a
    // scale of 2, as a starting point for tests.
    static ScreenDescription plainScreen(QRectF frame = {0, 0, 1440, 900}, double scale = 2,
                                         double topBand = 24)
    {
        ScreenDescription d;
        d.frame = frame;
        d.visibleFrame = QRectF(frame.x(), frame.y(), frame.width(), frame.height() - topBand);
        d.backingScaleFactor = scale;
        return d;
    }

    // A screen with a camera housing `housingWidth` wide and `housingHeight`
    // high, centred in the top edge of `frame`.
    static ScreenDescription notchedScreen(double housingWidth, double housingHeight,
                                           QRectF frame = {0, 0, 1512, 982}, double scale = 2)
    {
        ScreenDescription d = plainScreen(frame, scale, housingHeight);
        const double top = frame.y() + frame.height();
        const double left = frame.x() + (frame.width() - housingWidth) / 2;
        const double right = left + housingWidth;
        d.topSafeAreaInset = housingHeight;
        d.auxiliaryTopLeftArea = QRectF(frame.x(), top - housingHeight, left - frame.x(), housingHeight);
        d.auxiliaryTopRightArea = QRectF(right, top - housingHeight, frame.x() + frame.width() - right,
                                         housingHeight);
        return d;
    }

private:
    QList<ScreenDescription> m_screens;
    int m_mainIndex = 0;
    ScreenCoordinateSpace m_space;
};
