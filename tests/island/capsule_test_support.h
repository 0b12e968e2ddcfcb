#pragma once

// Capsules of real screens, and a sheet of collapsed capsules showing side
// icons, shared by the capsule content tests.

#include "island/capsule/CapsuleSideStatus.h"
#include "island/capsule/CompactCapsuleContentView.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandPanelGeometry.h"
#include "island/geometry/IslandShapes.h"
#include "platform/testing/FakeScreenSource.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace capsuletest {

// The status capsule of a screen: its size and notch geometry.
struct Capsule {
    QSizeF size;
    NotchGeometry geometry;
};

inline Capsule capsuleOf(const ScreenDescription &screen)
{
    const QSizeF size = IslandPanelGeometry::compactCapsuleMetrics(&screen, 460)->status;
    return {size, IslandPanelGeometry::resolvedNotchGeometry(&screen, size)};
}

// A 14-inch screen with a 185 × 32 camera housing: side zones.
inline Capsule notchedCapsule()
{
    return capsuleOf(FakeScreenSource::notchedScreen(185, 32));
}

// A screen without a camera housing: the floating pill.
inline Capsule pillCapsule()
{
    return capsuleOf(FakeScreenSource::plainScreen());
}

// The island's outline filled in its colour with the capsule content on top,
// as the collapsed shell draws it.
class CapsuleBackdrop final : public QWidget {
public:
    CapsuleBackdrop(const Capsule &capsule, CapsuleSideStatus *status, QWidget *parent = nullptr)
        : QWidget(parent), m_capsule(capsule), m_content(new CompactCapsuleContentView(status, this))
    {
        setFixedSize(capsule.size.toSize());
        m_content->setNotchGeometry(capsule.geometry);
        m_content->setMode(CompactCapsuleContentMode::status);
        m_content->setGeometry(rect());
    }

    CompactCapsuleContentView *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        if (m_capsule.geometry.usesFloatingPillShell) {
            const FloatingPillIslandShape pill{m_capsule.size.height() / 2, m_capsule.size, 0};
            painter.fillPath(pill.path(r), IslandDesignTokens::panelColor());
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 0.75));
            painter.drawPath(pill.inset(0.375).path(r));
        } else {
            const auto metrics = IslandShellLayout::shellShapeMetrics(m_capsule.size, m_capsule.size, 0);
            painter.fillPath(DynamicIslandShape::fromMetrics(metrics, m_capsule.size).path(r),
                             IslandDesignTokens::panelColor());
        }
    }

private:
    Capsule m_capsule;
    CompactCapsuleContentView *m_content;
};

// Rows of collapsed capsules, a notched one and a pill for each pair of side
// icons, on a grey desktop. Each capsule has its own side status fed by
// `feed`.
class CapsuleSheet final : public QWidget {
public:
    using Pair = std::pair<SettingsHomeSideIcon, SettingsHomeSideIcon>;

    CapsuleSheet(const std::vector<Pair> &pairs, const std::function<void(CapsuleSideStatus &)> &feed)
    {
        const Capsule notched = notchedCapsule();
        const Capsule pill = pillCapsule();
        const int rowHeight = int(std::max(notched.size.height(), pill.size.height())) + 14;
        const int width = int(notched.size.width() + pill.size.width()) + 60;
        setFixedSize(width, int(pairs.size()) * rowHeight + 14);
        int y = 14;
        for (const Pair &pair : pairs) {
            int x = 20;
            for (const Capsule &capsule : {notched, pill}) {
                auto status = std::make_unique<CapsuleSideStatus>();
                status->setSideIcons(pair.first, pair.second);
                feed(*status);
                auto *backdrop = new CapsuleBackdrop(capsule, status.get(), this);
                backdrop->move(x, y);
                backdrops.push_back(backdrop);
                statuses.push_back(std::move(status));
                x += int(capsule.size.width()) + 20;
            }
            y += rowHeight;
        }
    }

    std::vector<std::unique_ptr<CapsuleSideStatus>> statuses;
    std::vector<CapsuleBackdrop *> backdrops;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x5a, 0x63, 0x70));
    }
};

} // namespace capsuletest
