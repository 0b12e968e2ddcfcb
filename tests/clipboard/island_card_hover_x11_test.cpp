// The island clipboard page's cards under a real X pointer.

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/store_support.h"
#include "platform/x11_test_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// Pinning a card from its menu moves it to the front under a still
// pointer: it loses its hover, and the card that moved under the pointer
// gains it.
TEST(ClipboardIslandCardHoverX11, CardsThatMoveUnderAStillPointerFollowIt)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    for (const char *text : {"first", "second", "third", "fourth"})
        store->recordText(QString::fromLatin1(text), {}, {}, QStringLiteral("Editor"), std::nullopt,
                          QDateTime::currentDateTimeUtc());
    QWidget window;
    // The island's dark surface.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(12, 12, 14));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto *page = new ClipboardIslandPageView(*store, f.autoPaster, 1000, false, true, &window);
    window.resize(1000, 400);
    page->resize(1000, 400);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventBoundMs));
    ASSERT_EQ(page->cards().size(), 4);

    // The third card, "second": hovered, then its menu pins it.
    ClipboardIslandGridCard *target = page->cards().at(2);
    ASSERT_EQ(target->item().textContent, QStringLiteral("second"));
    const QPoint at = target->mapToGlobal(QPoint(60, 60));
    x11test::run(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y())});
    ASSERT_TRUE(x11test::waitFor([&] { return target->showsQuickActions(); }));
    x11test::run(QStringLiteral("xdotool"), {"click", "3"});
    QMenu *menu = nullptr;
    ASSERT_TRUE(x11test::waitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    QAction *pin = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("置顶"))
            pin = action;
    ASSERT_NE(pin, nullptr);
    menu->setActiveAction(pin);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(x11test::waitFor([&] { return store->items().first().isPinned; }));
    // The pinned card has moved to the front and the page knows what is under the pointer.
    ASSERT_TRUE(x11test::waitFor([&] {
        return page->cards().first() == target && QApplication::widgetAt(QCursor::pos()) == page->cards().at(2);
    }));

    ASSERT_EQ(page->cards().first(), target);
    ClipboardIslandGridCard *underPointer = page->cards().at(2);
    EXPECT_EQ(QApplication::widgetAt(QCursor::pos()), underPointer);
    window.grab().save(TestSupport::outputDirectory(QStringLiteral("clipboard-island")) + "/x11-pinned-hover.png");
    EXPECT_FALSE(target->isHovering());
    EXPECT_FALSE(target->showsQuickActions());
    EXPECT_TRUE(underPointer->showsQuickActions());
    for (ClipboardIslandGridCard *card : page->cards())
        EXPECT_EQ(card->isHovering(), card == underPointer) << card->item().textContent->toStdString();
    // What the picture shows is laid out right, also on the narrowest island.
    EXPECT_TRUE(LayoutCheck::clean(page, {page->size(), QSize(560, page->height())}));
}
