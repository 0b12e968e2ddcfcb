/*
 * Gives the popup tests a real store and a real controller, with fakes for the screen, the pointer
 * and the paste target. Tests add records through the helpers, show the popup through the
 * controller, and then read the view or send keys. Delayed work such as building cards advances
 * with the fixture's scheduler, so a test moves time itself. Records get rising copy times from a
 * shared counter, which keeps their ages predictable.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardPopupList.h"
#include "clipboard/ClipboardPopupSessionState.h"
#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/ThinScrollBar.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "platform/testing/FakePointerMonitor.h"
#include "platform/testing/FakeScreenSource.h"
#include "store_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// The Super+V popup over a store of its own, with its controller, a fake
// screen, pointer and paste target.
struct PopupTest : ::testing::Test {
    void SetUp() override
    {
        screens.setCoordinateSpace(ScreenCoordinateSpace(QRectF(0, 0, 1440, 900)));
        screens.setScreens({FakeScreenSource::plainScreen()});
        store = fixture.make();
        // Built last, since it is given the store, the screens, the pointer and the paster. The
        // empty third entry is where the X11 tests pass a function that creates a pointer monitor.
        controller = std::make_unique<ClipboardPopupWindowController>(
            *store, fixture.defaults, ClipboardPopupWindowController::Services{&screens, &pointer, {}, &autoPaster});
    }
    // The controller goes while the store and the fakes it was given still exist.
    void TearDown() override { controller.reset(); }

    // When the next record was copied: an hour ago, a second after the last
    // one (its card reads "59分钟前").
    QDateTime nextCopyTime() { return fixture.scheduler.wallClock().addSecs(++seconds - 3600); }

    void addText(const QString &text)
    {
        store->recordText(text, {}, {}, QStringLiteral("文本编辑器"), std::nullopt,
                          nextCopyTime());
    }
    // Puts the record straight into the store instead of going through a copy. The file is written
    // before the record is added, so a card that looks for its thumbnail finds the picture. The
    // hash comes from the id, so several images with the same pixels still count as different
    // content.
    void addImage()
    {
        ClipboardItem image;
        image.id = QUuid::createUuid();
        image.kind = ClipboardItemKind::image;
        image.createdAt = nextCopyTime();
        image.imageFileName = QStringLiteral("%1.png").arg(image.id.toString(QUuid::WithoutBraces));
        image.imagePixelWidth = 640;
        image.imagePixelHeight = 360;
        image.contentHash = image.id.toString();
        QDir().mkpath(store->imagesDirectory());
        QFile file(store->imagesDirectory() + QLatin1Char('/') + *image.imageFileName);
        file.open(QIODevice::WriteOnly);
        file.write(pngBytes(640, 360, qRgb(40, 120, 220)));
        file.close();
        store->upsertItem(image);
    }
    void addFiles(const QStringList &paths)
    {
        store->recordFiles(paths, QStringLiteral("文件管理器"), std::nullopt,
                           nextCopyTime());
    }
    // Sends a key to the panel's focused widget; true when the popup used it.
    bool key(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent event(QEvent::KeyPress, keyCode, modifiers, text);
        QWidget *target = controller->view()->searchField();
        // Keys go through the controller's filter first, as Qt would do with an installed event
        // filter, and reach the search field only if the popup leaves them. The search field is
        // the target whatever has the focus.
        const bool used = controller->eventFilter(target, &event);
        if (!used)
            QApplication::sendEvent(target, &event);
        return used;
    }
    // Nothing copied and an empty text both read as an empty string here.
    QString clipboardText() const
    {
        QMimeData *content = fixture.clipboard.ownContent();
        return content ? content->text() : QString();
    }
    ClipboardPopupView &view() { return *controller->view(); }
    // The frames pass until the list has built every card.
    void buildEveryCard()
    {
        // At most 600 frames, ten seconds of scheduler time, so a list that never finishes fails
        // the check below instead of hanging the test.
        for (int frame = 0; frame < 600 && view().list()->isBuildingCards(); ++frame)
            fixture.scheduler.advance(1.0 / 60);
        ASSERT_FALSE(view().list()->isBuildingCards());
    }
    // A full history of texts of one to three lines.
    void addFullHistory()
    {
        // The index keeps the texts distinct, and repeating them one to seven times gives cards of
        // different heights.
        for (int i = 0; i < int(ClipboardPreferences::maximumHistoryCount); ++i)
            addText(QStringLiteral("记录 %1 copied text ").arg(i).repeated(1 + i % 7));
    }
    ClipboardPopupSessionState &session() { return controller->sessionState(); }

    // Members are destroyed from the last to the first, so the controller goes before the store
    // and the fakes. The paster is made from desktop and must stay below it.
    ClipboardStoreFixture fixture;
    FakeAutoPasteService desktop;
    ClipboardAutoPaster autoPaster{desktop};
    FakeScreenSource screens;
    FakePointerMonitor pointer;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardPopupWindowController> controller;
    // Raised before use: the first record is 3599 seconds old, the second 3598. While the clock
    // stands still, the first 60 records all read 59 minutes.
    int seconds = 0;
};

// Belongs to no store, for functions that need only a record; the kind keeps its default, which
// the card treats as text.
inline ClipboardItem textItem(const QString &text)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.textContent = text;
    return item;
}
