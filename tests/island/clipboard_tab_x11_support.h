#pragma once

// The island on the X server with its clipboard tab over a history of the
// test's own, registered as the application registers it.

#include "pointer_x11_support.h"

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardStore.h"
#include "island/views/ExpandedIslandView.h"
#include "platform/testing/FakeSystemClipboard.h"

#include <QDateTime>

#include <initializer_list>
#include <memory>

class ClipboardTabX11Fixture : public IslandX11Fixture {
protected:
    void TearDown() override
    {
        IslandX11Fixture::TearDown();
        ExpandedIslandView::setPageFactory(IslandTopTab::clipboard, {});
        if (store)
            store->shutdown();
        // Before a pasting service of the test's own goes.
        autoPaster.reset();
    }

    // The clipboard tab over a history of `texts` (the last the newest),
    // choices pasted through `pasting` (the desktop's own by default).
    void useClipboardTab(std::initializer_list<const char *> texts, AutoPasteService *pasting = nullptr)
    {
        store = std::make_unique<ClipboardStore>(folder.filePath(QStringLiteral("ClipboardHistory")), *defaults,
                                                 ClipboardStore::Services{&clipboard});
        for (const char *text : texts)
            store->recordText(QString::fromUtf8(text), {}, {}, std::nullopt, std::nullopt,
                              QDateTime::currentDateTimeUtc());
        if (!pasting) {
            desktopPasting = AutoPasteService::create();
            pasting = desktopPasting.get();
        }
        autoPaster = std::make_unique<ClipboardAutoPaster>(*pasting);
        ExpandedIslandView::setPageFactory(IslandTopTab::clipboard,
                                           ExpandedIslandView::clipboardPageFactory(*store, *autoPaster, {}),
                                           ExpandedIslandView::clipboardPageKeeping());
    }

    FakeSystemClipboard clipboard;
    std::unique_ptr<AutoPasteService> desktopPasting;
    std::unique_ptr<ClipboardAutoPaster> autoPaster;
    std::unique_ptr<ClipboardStore> store;
};
