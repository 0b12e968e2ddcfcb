#include "pointer_x11_support.h"

#include "island/capsule/CompactCapsuleContentView.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandTopBarButtons.h"

#include <QApplication>
#include <QLabel>
#include <QToolTip>
#include <QWindow>
#include "support/TestSupport.h"

using Phase = IslandPresentationPhase;
using Tab = IslandTopTab;

namespace {

// Tooltips of the island's buttons on the X server. The panel never becomes
// the active window; Qt's own tooltip delay runs on its real timer, so the
// test waits (bounded) for the tooltip window to appear.
class IslandTooltipX11Test : public IslandX11Fixture {
protected:
    void openByHover()
    {
        moveMouseTo(capsule().center(), 3);
        ASSERT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
        ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
        clock.advance(0.5);
    }

    // The tooltip window on screen (mapped on the X server), if any.
    static QLabel *shownTooltip()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // The tooltip's native window is recreated as it is set up, so
            // its current id comes from the window handle.
            if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible()
                && widget->windowHandle() && X11::isViewable(xcb_window_t(widget->windowHandle()->winId())))
                return qobject_cast<QLabel *>(widget);
        }
        return nullptr;
    }

    // For a tooltip that did not come: how far it got, from the pointer
    // to the tooltip window on the X server.
    std::string whatArrived(QWidget *button, QLabel *shown)
    {
        const QPoint pointer = mouseLocation();
        const QPoint centre = button->mapToGlobal(button->rect().center());
        QWidget *under = QApplication::widgetAt(pointer);
        std::string out = QStringLiteral("the pointer at %1,%2 (the button's centre %3,%4); Qt has it over %5; ")
                              .arg(pointer.x())
                              .arg(pointer.y())
                              .arg(centre.x())
                              .arg(centre.y())
                              .arg(under ? QString::fromLatin1(under->metaObject()->className()) : QStringLiteral("nothing"))
                              .toStdString();
        out += button->underMouse() ? "the button had the pointer's move; " : "no move reached the button; ";
        if (shown)
            out += "the X server shows another tooltip: \"" + shown->text().toStdString() + "\"";
        else if (QToolTip::isVisible())
            out += "Qt shows the tooltip \"" + QToolTip::text().toStdString() + "\" but the X server does not map it";
        else
            out += "Qt shows no tooltip";
        return out;
    }
};

TEST_F(IslandTooltipX11Test, RestingOnTheTopBarButtonsShowsTheirTooltipsWithoutActivatingThePanel)
{
    start();
    openByHover();
    ASSERT_NE(expanded(), nullptr);
    QWidget *const panelWindow = controller->panel()->contentWidget()->window();

    const struct {
        QWidget *button;
        QString text;
    } cases[] = {
        {expanded()->tabButton(Tab::home), islandTopTabTitle(Tab::home)},
        {expanded()->tabButton(Tab::files), islandTopTabTitle(Tab::files)},
        {expanded()->pinButton(), QStringLiteral("固定展开")},
        {expanded()->settingsButton(), QStringLiteral("设置")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        moveMouseTo(QPointF(c.button->mapToGlobal(c.button->rect().center())), 2);
        QLabel *tip = nullptr;
        EXPECT_TRUE(waitFor([&] {
            tip = shownTooltip();
            return tip && tip->text() == c.text;
        })) << whatArrived(c.button, tip);
        EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
        EXPECT_FALSE(panelWindow->isActiveWindow());
    }
}

TEST_F(IslandTooltipX11Test, TheCapsulesTooltipGoesAsTheIslandOpens)
{
    start();
    auto *root = static_cast<IslandRootView *>(controller->panel()->contentWidget());
    ASSERT_NE(root->compactContent(), nullptr);
    const QString tip = root->compactContent()->sideToolTip();
    ASSERT_FALSE(tip.isEmpty()) << "the capsule explains its side icons";

    // Resting on the capsule: its explanation shows while the island waits to open.
    moveMouseTo(capsule().center(), 3);
    QLabel *shown = nullptr;
    ASSERT_TRUE(waitFor([&] {
        shown = shownTooltip();
        return shown && shown->text() == tip;
    }));

    // Opening: the tooltip would cover the open island's buttons.
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() != Phase::collapsed; }));
    // Qt lets a hidden tooltip linger a moment on its own timer.
    EXPECT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, TestSupport::eventBoundMs));
}

} // namespace
