#include "popup_test_support.h"

namespace {

// The pointer over `card` at `local`, as the window system tells a card the
// pointer is there: it enters, then moves there.
void pointerAt(QWidget *card, QPointF local)
{
    const QPointF global = card->mapToGlobal(local);
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(card, &enter);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(card, &move);
}

// A pointer that rests where it is while a card appears under it: the
// card is entered and told of a move to where the pointer already was.
void pointerRestingOn(QWidget *card)
{
    const QPointF global = QCursor::pos();
    const QPointF local = card->mapFromGlobal(global);
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(card, &enter);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(card, &move);
}

// The keyboard moves the selection to records whose cards are not built
// yet: the card is built at its place and scrolled to the middle.
TEST_F(PopupTest, TheKeyboardReachesCardsNotBuiltYet)
{
    addFullHistory();
    controller->show();
    ASSERT_LT(view().cards().size(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(key(Qt::Key_Down));
    const QList<ClipboardItem> &items = store->items();
    ASSERT_EQ(session().selectedItemID(), items.at(30).id);
    ClipboardPopupItemCard *card = view().cardFor(items.at(30).id);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isSelected());
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(view().cardFor(items.at(i).id)) << "the cards above it are built: it stands at its place";
    fixture.scheduler.advance(0.5);
    const QScrollBar *bar = view().scrollArea()->verticalScrollBar();
    const int viewHeight = view().scrollArea()->viewport()->height();
    EXPECT_NEAR(card->geometry().center().y() - bar->value(), viewHeight / 2, 1) << "in the middle of the view";
    EXPECT_TRUE(card->isVisibleTo(controller->panel()));
    buildEveryCard();
    EXPECT_NEAR(card->geometry().center().y() - bar->value(), viewHeight / 2, 1) << "kept there";

    // Ctrl+digit chooses by the list's order.
    EXPECT_TRUE(key(Qt::Key_5, Qt::ControlModifier));
    EXPECT_EQ(clipboardText(), *items.at(4).textContent);
}

// A card shown under a moving pointer is hovered at once (the window
// system sends it the pointer from inside the showing), which selects its
// record and sets the list's rows again while the list is placing its
// cards.
TEST_F(PopupTest, ACardShownUnderAMovingPointerSelectsItsRecordWhileTheListIsBuilt)
{
    addFullHistory();
    const QList<ClipboardItem> &items = store->items();
    struct PointerOver : QObject {
        QUuid id;
        bool entered = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *card = qobject_cast<ClipboardPopupItemCard *>(watched);
            if (event->type() == QEvent::Show && card && card->item().id == id && !entered) {
                entered = true;
                pointerAt(card, QPointF(5, 5) + QPointF(QCursor::pos() == card->mapToGlobal(QPoint(5, 5)) ? 1 : 0, 0));
            }
            return false;
        }
    } pointer;
    for (const int row : {2, 40}) {
        SCOPED_TRACE(row);
        pointer.id = items.at(row).id;
        pointer.entered = false;
        qApp->installEventFilter(&pointer);
        controller->show();
        if (row >= 30)
            for (int i = 0; i < row; ++i)
                key(Qt::Key_Down);
        buildEveryCard();
        qApp->removeEventFilter(&pointer);
        EXPECT_TRUE(pointer.entered);
        EXPECT_EQ(session().selectedItemID(), items.at(row).id);
        const QList<ClipboardPopupItemCard *> cards = view().cards();
        ASSERT_EQ(cards.size(), 50);
        int top = 8;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards.at(i)->item().id, items.at(i).id);
            EXPECT_EQ(cards.at(i)->isSelected(), i == row) << i;
            EXPECT_EQ(cards.at(i)->geometry().top(), top) << i;
            EXPECT_TRUE(cards.at(i)->isVisibleTo(view().list())) << i;
            top = cards.at(i)->geometry().bottom() + 1 + 6;
        }
        controller->hide();
    }
}

// The popup appearing under a pointer that rests there, or a card scrolled
// under it by the keyboard, leaves the selection where it is: Return then
// chooses the record the keyboard selected. The pointer moving selects.
TEST_F(PopupTest, OnlyAPointerThatMovesOverACardSelectsIt)
{
    for (const char *text : {"one", "two", "three", "four"})
        addText(QString::fromUtf8(text));
    const QList<ClipboardItem> &items = store->items();
    controller->show();
    ASSERT_EQ(session().selectedItemID(), items.at(0).id);
    pointerRestingOn(view().cards().at(1));
    EXPECT_EQ(session().selectedItemID(), items.at(0).id) << "shown under the pointer";
    EXPECT_TRUE(view().cards().at(1)->isQuickActionBarVisible()) << "hovered all the same";
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Down));
    pointerRestingOn(view().cards().at(3));
    EXPECT_EQ(session().selectedItemID(), items.at(2).id) << "scrolled under the pointer";

    // A move of a pixel over the card under the pointer selects it.
    ClipboardPopupItemCard *under = view().cards().at(1);
    const QPointF resting = under->mapFromGlobal(QPointF(QCursor::pos()));
    QMouseEvent move(QEvent::MouseMove, resting + QPointF(1, 0), under->mapToGlobal(resting + QPointF(1, 0)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(under, &move);
    EXPECT_EQ(session().selectedItemID(), items.at(1).id);

    // Shown again with the pointer where it is: the first record.
    controller->hide();
    controller->show();
    pointerRestingOn(view().cards().at(3));
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(clipboardText(), *items.at(0).textContent);
}

TEST_F(PopupTest, HoveringSelectsAndQuickActionsChangeTheHistory)
{
    addText("one");
    addText("two");
    controller->show();
    ClipboardPopupItemCard *second = view().cards().at(1);
    pointerAt(second, QPointF(5, 5));
    EXPECT_EQ(session().selectedItemID(), second->item().id);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second, &leave);
    EXPECT_EQ(session().selectedItemID(), second->item().id);

    // The pin action, then delete, from the quick-action bar.
    const QUuid id = second->item().id;
    const QList<QRectF> actions = second->quickActionRects();
    ASSERT_EQ(actions.size(), 2); // plain text: pin and delete
    QTest::mouseClick(second, Qt::LeftButton, {}, actions.at(0).center().toPoint());
    EXPECT_TRUE(store->items().first().isPinned);
    EXPECT_EQ(store->items().first().id, id);
    view().refreshNow();
    ClipboardPopupItemCard *pinned = view().cardFor(id);
    ASSERT_TRUE(pinned);
    QTest::mouseClick(pinned, Qt::LeftButton, {}, pinned->quickActionRects().at(1).center().toPoint());
    EXPECT_EQ(store->items().size(), 1);
}

// When the card under a moving pointer leaves the list, the window system
// hands the pointer to the card that moves under it at once (from inside
// the hiding), and that move selects it and refreshes the list from inside
// the refresh that removed the first card.
TEST_F(PopupTest, TypingASearchWhileTheHoveredCardGoesAwayLeavesOnlyTheMatches)
{
    for (const char *text : {"alpha one", "beta one", "beta two", "beta three", "alpha two", "beta four"})
        addText(QString::fromUtf8(text));
    controller->show();
    ClipboardPopupItemCard *hovered = nullptr;
    QList<ClipboardPopupItemCard *> survivors;
    for (ClipboardPopupItemCard *card : view().cards()) {
        if (card->item().textContent->startsWith(QStringLiteral("alpha")))
            survivors << card;
        else
            hovered = card;
    }
    ASSERT_TRUE(hovered);
    ASSERT_EQ(survivors.size(), 2);
    pointerAt(hovered, QPointF(5, 5));
    ASSERT_EQ(session().selectedItemID(), hovered->item().id);

    struct HandsThePointerOn : QObject {
        QPointer<QWidget> next;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Hide && next) {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(watched, &leave);
                pointerAt(std::exchange(next, nullptr), QPointF(5, 5));
            }
            return false;
        }
    } handOver;
    handOver.next = survivors.last();
    hovered->installEventFilter(&handOver);

    QTest::keyClicks(view().searchField(), QStringLiteral("alpha"));
    EXPECT_FALSE(handOver.next) << "the hovered card never hid";
    EXPECT_EQ(session().selectedItemID(), survivors.last()->item().id);

    QList<QUuid> shown;
    for (ClipboardPopupItemCard *card : view().findChildren<ClipboardPopupItemCard *>())
        if (card->isVisibleTo(&view()))
            shown << card->item().id;
    const QList<QUuid> expected{survivors.first()->item().id, survivors.last()->item().id};
    EXPECT_EQ(QSet<QUuid>(shown.begin(), shown.end()), QSet<QUuid>(expected.begin(), expected.end()));
    ASSERT_EQ(view().cards().size(), 2);
    EXPECT_EQ(view().cards().at(0)->item().id, expected.first());
    EXPECT_EQ(view().cards().at(1)->item().id, expected.last());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view().findChildren<ClipboardPopupItemCard *>().size(), 2);
}

TEST_F(PopupTest, KeyboardChoosesRecords)
{
    addText("first");
    addText("second");
    controller->show();
    ASSERT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(view().listState(), QString("list"));

    // Ctrl+3 with two records passes on to the search field; so does Ctrl+Shift+3.
    EXPECT_FALSE(key(Qt::Key_3, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(session().selectedItemID(), store->items().at(1).id);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(session().selectedItemID(), store->items().at(1).id);

    // Return copies the selected record and closes.
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(clipboardText(), QString("first"));

    // Ctrl+1 copies the first listed record (the newest).
    controller->show();
    EXPECT_TRUE(key(Qt::Key_1, Qt::ControlModifier));
    EXPECT_EQ(clipboardText(), QString("second"));
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(PopupTest, EscapeClearsTheSearchThenCloses)
{
    addText("alpha");
    addText("beta");
    controller->show();
    session().setSearchQuery("alp");
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(session().searchQuery(), QString());
    EXPECT_EQ(view().searchField()->text(), QString());
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(controller->isPanelVisible());

    // While an input method composes, the keys are the input method's.
    controller->show();
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(view().searchField(), &composing);
    EXPECT_TRUE(view().isComposing());
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(key(Qt::Key_Down));
    EXPECT_TRUE(controller->isPanelVisible());
}

TEST_F(PopupTest, ShiftReturnOnAnImageCopiesTheImageAndEmptyListsStayOpen)
{
    controller->show();
    EXPECT_EQ(view().listState(), QString("empty"));
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(controller->isPanelVisible());
    controller->hide();

    addImage();
    controller->show();
    EXPECT_TRUE(key(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_FALSE(controller->isPanelVisible());
    ASSERT_TRUE(fixture.clipboard.ownContent());
    EXPECT_TRUE(fixture.clipboard.ownContent()->hasFormat("image/png"));
}

TEST_F(PopupTest, FailedCopiesStayOpenWithTheBanner)
{
    addText("x");
    controller->show();
    fixture.clipboard.refuseWrites = true;
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_TRUE(view().isErrorBannerVisible());
    EXPECT_TRUE(session().errorBannerMessage().has_value());
    static_cast<QAbstractButton *>(view().part("closeErrorButton"))->click();
    EXPECT_FALSE(view().isErrorBannerVisible());
}

TEST_F(PopupTest, ChoosingPastesIntoTheWindowThatWasInFront)
{
    InputTargetWindow editor;
    editor.window = 0x400001;
    editor.processId = 4242;
    desktop.active = editor;
    desktop.focused = FocusedAccessible{{true, false, false, QStringLiteral("entry")}, std::nullopt};
    addText("paste me");
    controller->show();
    ASSERT_TRUE(controller->pendingPasteTarget());
    // The answer about the editor's input comes from the thread pool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->pendingPasteTarget()->isEditableInputFocused(); },
                                TestSupport::eventBoundMs));
    EXPECT_TRUE(key(Qt::Key_Return));
    fixture.scheduler.advance(0.069);
    EXPECT_TRUE(desktop.posted.isEmpty());
    fixture.scheduler.advance(0.001);
    EXPECT_EQ(desktop.posted, QList<bool>{false});
}

// The editor in front forgets its focus once deactivated: the panel takes
// the keyboard only after the answer, or after 0.3 s; an answer of "no
// focus" that comes after that is not known to be one, so it pastes.
TEST_F(PopupTest, ThePanelWaitsForTheAnswerAboutTheInputBeforeTakingTheKeyboard)
{
    InputTargetWindow editor;
    editor.window = 0x400001;
    editor.processId = 4242;
    desktop.active = editor;
    desktop.knownWindows = {editor};
    addText("paste me");
    desktop.searchResult = FocusSearchResult{}; // nothing has the focus
    const struct {
        const char *name;
        bool answerInTime;
        bool pastes;
    } cases[] = {
        {"no focus, answered before the panel took the keyboard", true, false},
        {"no focus, answered after the panel took it at 0.3 s", false, true},
    };
    int searches = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.posted.clear();
        desktop.reader->hold();
        controller->show();
        ++searches;
        EXPECT_TRUE(controller->isShowPending());
        EXPECT_FALSE(controller->isPanelVisible());
        controller->show(); // a second press while it waits starts nothing new
        if (c.answerInTime) {
            desktop.reader->release();
            ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isPanelVisible(); }, TestSupport::eventBoundMs));
        } else {
            fixture.scheduler.advance(ClipboardPopupWindowController::focusReadWaitSeconds - 0.001);
            EXPECT_FALSE(controller->isPanelVisible());
            fixture.scheduler.advance(0.001);
            ASSERT_TRUE(controller->isPanelVisible());
            EXPECT_TRUE(controller->pendingPasteTarget()->isSearching());
            desktop.reader->release();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->pendingPasteTarget()->isSearching(); },
                                        TestSupport::eventBoundMs));
        }
        EXPECT_FALSE(controller->isShowPending());
        EXPECT_EQ(desktop.reader->askedProcessIds().size(), searches);
        EXPECT_EQ(controller->pendingPasteTarget()->isEditableInputFocused(), c.pastes);
        EXPECT_TRUE(key(Qt::Key_Return));
        EXPECT_FALSE(controller->isPanelVisible());
        fixture.scheduler.advance(0.07);
        EXPECT_EQ(desktop.posted, c.pastes ? QList<bool>{false} : QList<bool>{});
    }

    // Hiding while the show waits cancels it: neither the answer nor the
    // wait's end opens the panel.
    desktop.reader->hold();
    controller->show();
    ASSERT_TRUE(controller->isShowPending());
    const ClipboardAutoPaster::PasteTarget target = *controller->pendingPasteTarget();
    controller->hide();
    EXPECT_FALSE(controller->isShowPending());
    fixture.scheduler.advance(ClipboardPopupWindowController::focusReadWaitSeconds);
    EXPECT_FALSE(controller->isPanelVisible());
    desktop.reader->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !target.isSearching(); }, TestSupport::eventBoundMs));
    fixture.scheduler.runPending();
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(PopupTest, RemembersWhereTheUserMovedIt)
{
    // Drags the panel by its header to `topLeft` as a hand does: a press
    // on the header, moves with the button held (`steps` of them), the
    // release.
    const auto dragTo = [this](QPoint topLeft, int steps) {
        QWidget *header = controller->view()->childAt(QPoint(ClipboardPopupWindowController::panelWidth / 2, 9));
        ASSERT_TRUE(header);
        const QPoint grab = header->rect().center();
        const QPoint offset = header->mapTo(controller->panel(), grab);
        const QPoint start = controller->panel()->pos();
        pointer.moveTo(header->mapToGlobal(grab));
        pointer.press();
        QTest::mousePress(header, Qt::LeftButton, {}, grab);
        for (int i = 1; i <= steps; ++i) {
            const QPointF global = start + (topLeft - start) * i / steps + offset;
            QMouseEvent move(QEvent::MouseMove, header->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(header, &move);
            pointer.moveTo(global);
        }
        QTest::mouseRelease(header, Qt::LeftButton, {}, header->mapFromGlobal(topLeft + offset));
        pointer.release();
    };

    addText("x");
    controller->show();
    // The default place: above the middle of the screen's usable area.
    const QRect first = controller->panel()->geometry();
    EXPECT_EQ(first.size(), QSize(372, 484));
    EXPECT_EQ(first.x(), 534);

    // Moved by another program (the window manager placing it): not the
    // user's choice, nothing is kept.
    controller->panel()->move(300, 80);
    fixture.scheduler.advance(ClipboardPopupWindowController::placementSaveDelay);
    EXPECT_FALSE(controller->savedPlacement());
    controller->hide();
    EXPECT_FALSE(fixture.defaults.dataValue(ClipboardPopupPlacement::defaultsKey));
    controller->show();
    EXPECT_EQ(controller->panel()->geometry(), first) << "opens at the default place again";

    dragTo(QPoint(100, 120), 3);
    fixture.scheduler.runPending();
    ASSERT_TRUE(controller->savedPlacement());
    EXPECT_FALSE(fixture.defaults.dataValue(ClipboardPopupPlacement::defaultsKey));
    // Closing within 0.25 s saves at once.
    controller->hide();
    const std::optional<QByteArray> saved = fixture.defaults.dataValue(ClipboardPopupPlacement::defaultsKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ClipboardPopupPlacement::fromJson(*saved)->originX, 100);

    // A new controller reopens it there.
    controller = std::make_unique<ClipboardPopupWindowController>(
        *store, fixture.defaults, ClipboardPopupWindowController::Services{&screens, &pointer, {}, &autoPaster});
    controller->show();
    EXPECT_EQ(controller->panel()->geometry().topLeft(), QPoint(100, 120));

    // A drag saves once, 0.25 s after its last move.
    dragTo(QPoint(200, 150), 4);
    fixture.scheduler.runPending();
    fixture.scheduler.advance(0.24);
    EXPECT_EQ(ClipboardPopupPlacement::fromJson(*fixture.defaults.dataValue(ClipboardPopupPlacement::defaultsKey))->originX, 100);
    fixture.scheduler.advance(0.01);
    EXPECT_EQ(ClipboardPopupPlacement::fromJson(*fixture.defaults.dataValue(ClipboardPopupPlacement::defaultsKey))->originX, 200);
}

TEST_F(PopupTest, ClicksElsewhereClose)
{
    addText("x");
    controller->show();
    EXPECT_TRUE(pointer.isRunning());
    pointer.moveTo(QPointF(1400, 880));
    pointer.press();
    fixture.scheduler.runPending();
    EXPECT_FALSE(controller->isPanelVisible()); // at the press
    pointer.release();

    // A press on the header moves the panel; the window manager may take
    // the keyboard meanwhile and, read late, the press may seem to be
    // elsewhere: the popup stays open and takes the keyboard back at the
    // release.
    controller->show();
    QWidget *header = controller->view()->childAt(QPoint(ClipboardPopupWindowController::panelWidth / 2, 9));
    ASSERT_TRUE(header);
    QTest::mousePress(header, Qt::LeftButton, {}, header->mapFrom(controller->view(), QPoint(186, 9)));
    pointer.moveTo(QPointF(1400, 880));
    pointer.press();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(controller->panel(), &deactivate);
    fixture.scheduler.runPending();
    pointer.release();
    fixture.scheduler.runPending();
    EXPECT_TRUE(controller->isPanelVisible());
    controller->hide();

    // A press in another window of the application closes it too, and the
    // press still reaches that window.
    controller->show();
    QWidget other;
    other.resize(50, 50);
    other.show();
    int presses = 0;
    struct Counter : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &presses;
    other.installEventFilter(&counter);
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(presses, 1);
}

} // namespace
