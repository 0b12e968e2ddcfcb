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

namespace {

struct PopupTest : ::testing::Test {
    void SetUp() override
    {
        screens.setCoordinateSpace(ScreenCoordinateSpace(QRectF(0, 0, 1440, 900)));
        screens.setScreens({FakeScreenSource::plainScreen()});
        store = fixture.make();
        controller = std::make_unique<ClipboardPopupWindowController>(
            *store, fixture.defaults, ClipboardPopupWindowController::Services{&screens, &pointer, {}, &autoPaster});
    }
    void TearDown() override { controller.reset(); }

    // When the next record was copied: an hour ago, a second after the last
    // one (its card reads "59分钟前").
    QDateTime nextCopyTime() { return fixture.scheduler.wallClock().addSecs(++seconds - 3600); }

    void addText(const QString &text)
    {
        store->recordText(text, {}, {}, QStringLiteral("文本编辑器"), std::nullopt,
                          nextCopyTime());
    }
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
        const bool used = controller->eventFilter(target, &event);
        if (!used)
            QApplication::sendEvent(target, &event);
        return used;
    }
    QString clipboardText() const
    {
        QMimeData *content = fixture.clipboard.ownContent();
        return content ? content->text() : QString();
    }
    ClipboardPopupView &view() { return *controller->view(); }
    // The frames pass until the list has built every card.
    void buildEveryCard()
    {
        for (int frame = 0; frame < 600 && view().list()->isBuildingCards(); ++frame)
            fixture.scheduler.advance(1.0 / 60);
        ASSERT_FALSE(view().list()->isBuildingCards());
    }
    // A full history of texts of one to three lines.
    void addFullHistory()
    {
        for (int i = 0; i < int(ClipboardPreferences::maximumHistoryCount); ++i)
            addText(QStringLiteral("记录 %1 copied text ").arg(i).repeated(1 + i % 7));
    }
    ClipboardPopupSessionState &session() { return controller->sessionState(); }

    ClipboardStoreFixture fixture;
    FakeAutoPasteService desktop;
    ClipboardAutoPaster autoPaster{desktop};
    FakeScreenSource screens;
    FakePointerMonitor pointer;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardPopupWindowController> controller;
    int seconds = 0;
};

ClipboardItem textItem(const QString &text)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.textContent = text;
    return item;
}

TEST(ClipboardPopupCard, TextsOfTheCard)
{
    EXPECT_EQ(ClipboardPopupItemCard::textPreview(textItem(QString(300, 'a'))), QString(280, 'a') + "…");
    EXPECT_EQ(ClipboardPopupItemCard::textPreview(textItem(QString(280, 'a'))), QString(280, 'a'));
    const ClipboardItem spaced = textItem("  \r\n abc \r\n ");
    EXPECT_EQ(ClipboardPopupItemCard::textPreview(spaced), QString("abc"));
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(spaced), QString("10 字"));
    ClipboardItem noText;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(noText), QString("文本"));

    ClipboardItem image;
    image.kind = ClipboardItemKind::image;
    image.imagePixelWidth = 0;
    image.imagePixelHeight = 1080;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(image), QString("图片"));
    image.imagePixelWidth = 1920;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(image), QString("1920 × 1080"));

    ClipboardItem files;
    files.kind = ClipboardItemKind::file;
    files.filePaths = QStringList{"/a"};
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(files), QString("文件"));
    files.filePaths = QStringList{"/a", "/b", "/c"};
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(files), QString("3 个文件"));
    EXPECT_EQ(ClipboardPopupItemCard::shortcutText(3), QString("Ctrl+3"));
}

TEST_F(PopupTest, CardsCarryShortcutsActionsAndAges)
{
    for (int i = 0; i < 12; ++i)
        addText(QStringLiteral("记录 %1").arg(i));
    controller->show();
    buildEveryCard();
    const QList<ClipboardPopupItemCard *> cards = view().cards();
    ASSERT_EQ(cards.size(), 12);
    EXPECT_EQ(view().countBadgeText(), QString("12"));
    EXPECT_TRUE(cards.at(0)->isSelected());
    EXPECT_TRUE(cards.at(0)->isQuickActionBarVisible());
    EXPECT_FALSE(cards.at(1)->isQuickActionBarVisible());
    EXPECT_EQ(cards.at(0)->quickActionToolTips(), (QStringList{"置顶", "删除"})); // plain text only
    EXPECT_EQ(cards.at(0)->formattedTimestamp(), QString("59分钟前"));

    // Filtering renumbers: the first listed record is always 1.
    session().setSearchQuery(QStringLiteral("记录 1"));
    EXPECT_EQ(view().cards().size(), 3); // 1, 10, 11
    EXPECT_TRUE(view().cards().first()->isSelected());

    // Rich text offers its plain text; an image record does not.
    session().setSearchQuery(QString());
    store->recordText("rich", "{\\rtf1 rich}", {}, std::nullopt, std::nullopt, nextCopyTime());
    view().refreshNow();
    EXPECT_EQ(view().cards().first()->quickActionToolTips(), (QStringList{"仅复制纯文本 (Shift+Enter)", "置顶", "删除"}));
    addImage();
    view().refreshNow();
    ClipboardPopupItemCard *imageCard = view().cards().first();
    EXPECT_EQ(imageCard->quickActionToolTips(), (QStringList{"置顶", "删除"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return imageCard->hasThumbnail(); }, TestSupport::eventBoundMs));
}

// However often a card is measured and drawn, its text is laid out once
// for each width it is shown at (its own, and the narrower one beside the
// quick actions while they show).
TEST_F(PopupTest, ACardLaysItsTextOutOncePerWidth)
{
    addText(QStringLiteral("一段会折成几行的文字 a text that wraps over several lines ").repeated(4));
    ClipboardPopupItemCard card(*store);
    card.resize(340, 80);
    QImage target(QSize(400, 200), QImage::Format_ARGB32_Premultiplied);
    const auto measureAndDraw = [&] {
        for (int i = 0; i < 5; ++i) {
            EXPECT_GT(card.heightForWidth(card.width()), 0);
            EXPECT_GT(card.sizeHint().height(), 0);
            card.render(&target);
        }
    };
    struct Step {
        const char *what;
        bool selected;
        int width;
        int layouts;
    };
    for (const Step &step : {Step{"shown", false, 340, 1}, Step{"selected: beside the quick actions", true, 340, 2},
                             Step{"unselected again", false, 340, 2}, Step{"narrower", false, 300, 3},
                             Step{"back at the first width", false, 340, 3}}) {
        SCOPED_TRACE(step.what);
        card.setItem(store->items().first(), 1, step.selected, false);
        card.resize(step.width, card.height());
        measureAndDraw();
        EXPECT_EQ(card.textLayoutCount(), step.layouts);
    }
    // Another text is laid out anew.
    addText(QStringLiteral("另一段文字"));
    card.setItem(store->items().first(), 1, false, false);
    measureAndDraw();
    EXPECT_EQ(card.textLayoutCount(), 4);
    EXPECT_EQ(card.shownPreviewLines(), QStringList{QStringLiteral("另一段文字")});
}

// The popup opens over a full history with the cards in view (and a
// little beyond) built; the others follow on later frames without moving
// what the view shows, and then stand as one column.
TEST_F(PopupTest, OpeningAFullHistoryBuildsTheCardsInViewFirst)
{
    addFullHistory();
    controller->show();
    const QList<ClipboardItem> &items = store->items();
    ASSERT_EQ(items.size(), 50);
    QWidget *viewport = view().scrollArea()->viewport();
    const int viewHeight = viewport->height();
    ASSERT_GT(viewHeight, 150);
    const QList<ClipboardPopupItemCard *> opened = view().cards();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_LT(opened.size(), 15) << "cards built at opening";
    for (qsizetype i = 0; i < opened.size(); ++i) {
        EXPECT_EQ(opened.at(i)->item().id, items.at(i).id) << "from the top, in order";
        EXPECT_LT(opened.at(i)->geometry().top(), viewHeight + ClipboardPopupList::viewMargin) << i;
    }
    EXPECT_GE(opened.last()->geometry().bottom(), viewHeight) << "the view is full";

    QList<QRect> shown;
    for (ClipboardPopupItemCard *card : opened)
        shown << card->geometry();
    int frames = 0;
    for (; frames < 600 && view().list()->isBuildingCards(); ++frames) {
        fixture.scheduler.advance(1.0 / 60);
        for (qsizetype i = 0; i < opened.size(); ++i)
            ASSERT_EQ(opened.at(i)->geometry(), shown.at(i)) << "frame " << frames;
    }
    EXPECT_GT(frames, 1) << "built a few at a time";
    const QList<ClipboardPopupItemCard *> cards = view().cards();
    ASSERT_EQ(cards.size(), 50);
    const int listWidth = view().list()->width();
    int top = 8;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards.at(i)->item().id, items.at(i).id);
        EXPECT_EQ(cards.at(i)->geometry(), QRect(10, top, listWidth - 20, cards.at(i)->heightForWidth(listWidth - 20)))
            << i;
        EXPECT_EQ(cards.at(i)->shortcutText(int(i) + 1), ClipboardPopupItemCard::shortcutText(int(i) + 1));
        top = cards.at(i)->geometry().bottom() + 1 + 6;
    }
    EXPECT_EQ(view().list()->height(), top - 6 + 8);
    EXPECT_EQ(view().scrollArea()->verticalScrollBar()->maximum(), view().list()->height() - viewHeight);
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

// A card shown under a still pointer is hovered at once (the window system
// sends it the pointer from inside the showing), which selects its record
// and sets the list's rows again while the list is placing its cards.
TEST_F(PopupTest, ACardShownUnderThePointerSelectsItsRecordWhileTheListIsBuilt)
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
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(card, &enter);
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

// `seq 1 40 | tr '\n' ' '` (and up to 50): the preview's lines break between
// numbers and every number up to the cut shows, on the selected card (whose
// text ends before its quick actions) as on the others.
TEST_F(PopupTest, WrappedTextLosesNoWordAtALineEnd)
{
    QStringList numbers;
    for (int i = 1; i <= 40; ++i)
        numbers << QString::number(i);
    const QString text = numbers.join(QLatin1Char(' ')) + QLatin1Char(' ');
    addText(text);
    addText(text + QStringLiteral("41 42 43 44 45 46 47 48 49 50 "));
    controller->show();
    const QList<ClipboardPopupItemCard *> cards = view().cards();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_TRUE(cards.at(0)->isSelected());
    for (const ClipboardPopupItemCard *card : cards) {
        const QStringList lines = card->shownPreviewLines();
        const std::string shown = lines.join(QLatin1Char('|')).toStdString();
        ASSERT_GE(lines.size(), 2) << shown;
        // Only the last line may end in "…", where the preview is cut.
        QStringList words;
        bool cut = false;
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines.at(i);
            if (line.endsWith(QStringLiteral("…"))) {
                EXPECT_EQ(i, lines.size() - 1) << shown;
                line.chop(1);
                cut = true;
            }
            words << line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        ASSERT_GE(words.size(), 10) << shown;
        // The last word may be cut short by the "…".
        for (int i = 0; i + 1 < words.size(); ++i)
            EXPECT_EQ(words.at(i), QString::number(i + 1)) << shown;
        if (cut)
            EXPECT_TRUE(QString::number(int(words.size())).startsWith(words.last())) << shown;
        else
            EXPECT_EQ(words.last(), QString::number(card->item().textContent->split(QLatin1Char(' '), Qt::SkipEmptyParts).size()))
                << shown;
    }
}

TEST_F(PopupTest, HoveringSelectsAndQuickActionsChangeTheHistory)
{
    addText("one");
    addText("two");
    controller->show();
    ClipboardPopupItemCard *second = view().cards().at(1);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(second, &enter);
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

// When the card under the pointer leaves the list, the window system hands
// the pointer to the card that moves under it at once (from inside the
// hiding), and that hover selects it and refreshes the list from inside the
// refresh that removed the first card.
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
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered, &enter);
    ASSERT_EQ(session().selectedItemID(), hovered->item().id);

    struct HandsThePointerOn : QObject {
        QPointer<QWidget> next;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Hide && next) {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(watched, &leave);
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(std::exchange(next, nullptr), &enter);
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

TEST_F(PopupTest, EmptyStatesFiltersAndBanners)
{
    controller->show();
    EXPECT_EQ(view().listState(), QString("empty"));
    EXPECT_EQ(view().countBadgeText(), QString());
    EXPECT_FALSE(view().isClearEnabled());
    EXPECT_FALSE(view().part("clearButton")->isEnabled());
    controller->hide();

    addText("hello");
    controller->show();
    session().setFilterMode(ClipboardFilterMode::image);
    EXPECT_EQ(view().listState(), QString("noMatch"));
    EXPECT_EQ(view().countBadgeText(), QString("1"));
    session().setSearchQuery("  ");
    EXPECT_FALSE(view().part("clearSearchButton")->isHidden());
    static_cast<QAbstractButton *>(view().part("clearFilterButton"))->click();
    EXPECT_EQ(session().filterMode(), ClipboardFilterMode::all);
    EXPECT_EQ(session().searchQuery(), QString());
    EXPECT_EQ(view().listState(), QString("list"));

    // Pinned only: clearing is disabled.
    store->togglePin(store->items().first().id);
    view().refreshNow();
    EXPECT_FALSE(view().part("clearButton")->isEnabled());

    // Recording off: the paused banner, and "恢复记录" turns it back on.
    ClipboardPreferences preferences = store->preferences();
    preferences.isEnabled = false;
    store->setPreferences(preferences);
    view().refreshNow();
    EXPECT_TRUE(view().isPausedBannerVisible());
    static_cast<QAbstractButton *>(view().part("resumeButton"))->click();
    view().refreshNow();
    EXPECT_TRUE(store->preferences().isEnabled);
    EXPECT_FALSE(view().isPausedBannerVisible());

    // Off: show() closes instead.
    store->setPreferences(preferences);
    controller->show();
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(PopupTest, RemembersWhereTheUserMovedIt)
{
    addText("x");
    controller->show();
    // The default place: above the middle of the screen's usable area.
    const QRect first = controller->panel()->geometry();
    EXPECT_EQ(first.size(), QSize(372, 484));
    EXPECT_EQ(first.x(), 534);

    controller->panel()->move(100, 120);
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
    controller->panel()->move(200, 150);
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

TEST_F(PopupTest, ALongListScrollsWithTheThinBar)
{
    for (int i = 0; i < 12; ++i)
        addText(QStringLiteral("记录 %1").arg(i));
    controller->show();
    view().refreshNow();
    QApplication::processEvents();
    auto *bar = qobject_cast<ThinScrollBar *>(view().scrollArea()->verticalScrollBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tone(), ThinScrollBar::Tone::scheme);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_FALSE(bar->knobRect().isEmpty());
    // Laid over the list's margin: the cards keep their width.
    EXPECT_EQ(view().scrollArea()->viewport()->width(), view().scrollArea()->width());
}

TEST_F(PopupTest, TheSelectedCardEndsItsTextBeforeTheQuickActions)
{
    // Each record is drawn twice on a selected card, once with text that
    // runs to the right edge and once with short text of the same lines:
    // under the quick actions and in the gap before them both pictures
    // must be the same, and the long text must come up to that gap.
    const auto fileItem = [&](const QString &name) {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.kind = ClipboardItemKind::file;
        item.filePaths = QStringList{fixture.dir.filePath(name)};
        return item;
    };
    struct Case {
        const char *name;
        ClipboardItem wide;
        ClipboardItem narrow;
    };
    const QList<Case> cases = {
        {"text", textItem(QString(120, QLatin1Char('W'))), textItem(QStringLiteral("W\nW\nW"))},
        {"file", fileItem(QStringLiteral("年度报告-最终版-已审阅-请勿外传-第三次修订稿-附录与图表.pdf")),
         fileItem(QStringLiteral("r.pdf"))},
    };
    const QString folder = TestSupport::outputDirectory(QStringLiteral("clipboard-popup"));
    for (const Case &c : cases) {
        for (const bool dark : {false, true}) {
            const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
            // The card lies on the popup, which is filled in the page colour.
            const QColor popup = AppColor::pageBackground().resolve(scheme);
            const auto draw = [&](const ClipboardItem &item) {
                QWidget host;
                KitEnvironment::of(&host).setColorScheme(scheme);
                host.setAutoFillBackground(true);
                QPalette palette = host.palette();
                palette.setColor(QPalette::Window, popup);
                host.setPalette(palette);
                auto *card = new ClipboardPopupItemCard(*store, &host);
                host.resize(340, 80);
                card->resize(340, 80);
                card->setItem(item, 1, true, false);
                host.resize(card->size());
                EXPECT_TRUE(card->isQuickActionBarVisible());
                const QList<QRectF> actions = card->quickActionRects();
                const QRect bar = QRectF(actions.first().topLeft(), actions.last().bottomRight())
                                      .adjusted(-3, -3, 3, 3)
                                      .toAlignedRect();
                return std::pair{host.grab().toImage(), bar};
            };
            const auto [wide, bar] = draw(c.wide);
            const auto [narrow, narrowBar] = draw(c.narrow);
            const std::string name = std::string(c.name) + (dark ? "-dark" : "-light");
            if (!folder.isEmpty())
                wide.save(folder + QStringLiteral("/selected-card-%1.png").arg(QString::fromStdString(name)));
            ASSERT_EQ(wide.size(), narrow.size()) << name;
            // The popup's colour shows at the card's rounded corner.
            const QColor corner = wide.pixelColor(0, 0);
            EXPECT_LE(std::abs(corner.lightness() - popup.lightness()), 4) << name << ": " << corner.name().toStdString();
            ASSERT_EQ(bar, narrowBar) << name;
            const double dpr = wide.devicePixelRatio();
            const QRect guarded = QRect(bar.left() - 5, bar.top(), bar.width() + 5, bar.height());
            int differing = 0;
            for (int y = int(guarded.top() * dpr); y < int(guarded.bottom() * dpr); ++y)
                for (int x = int(guarded.left() * dpr); x < int(guarded.right() * dpr); ++x)
                    differing += wide.pixel(x, y) != narrow.pixel(x, y);
            EXPECT_EQ(differing, 0) << name << ": text drawn under the quick actions";
            // The long text does reach the strip just before the gap.
            int drawn = 0;
            for (int y = int(guarded.top() * dpr); y < int(guarded.bottom() * dpr); ++y)
                for (int x = int((guarded.left() - 40) * dpr); x < int(guarded.left() * dpr); ++x)
                    drawn += wide.pixel(x, y) != narrow.pixel(x, y);
            EXPECT_GT(drawn, 0) << name << ": the text stops short of the quick actions";
        }
    }
}

// Every shortcut the popup shows names the keys of a PC keyboard.
TEST_F(PopupTest, ShortcutsReadWithTheKeysOfThisKeyboard)
{
    addText("文本");
    addFiles({fixture.dir.filePath("report.pdf")});
    controller->show();
    view().refreshNow();
    QStringList shown = {ClipboardPopupView::footerHintText(), ClipboardPopupView::footerShortcutText(),
                         ClipboardPopupItemCard::shortcutText(3), store->preferences().hotKey.displayString()};
    for (const ClipboardPopupItemCard *card : view().cards())
        shown << card->quickActionToolTips();
    EXPECT_EQ(ClipboardPopupView::footerHintText(), QStringLiteral("Enter 原格式复制 · Shift+Enter 纯文本 · Ctrl+V 粘贴"));
    EXPECT_EQ(ClipboardPopupView::footerShortcutText(), QStringLiteral("Ctrl+1-9 快选"));
    for (const QString &text : std::as_const(shown))
        for (const QChar glyph : QStringLiteral("⌘⌥⌃⇧↵⏎"))
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
    controller->hide();
}

// The search text in the light scheme's colour on the dark popup (a field
// whose palette missed a scheme forced on the view) is a fault the contrast
// check finds, even were the field to call its text quiet.
TEST_F(PopupTest, SearchTextOfTheOtherSchemeFailsTheContrastCheck)
{
    addText("report draft");
    controller->show();
    KitEnvironment::of(controller->view()).setColorScheme(ColorScheme::dark);
    QLineEdit *field = view().searchField();
    QTest::keyClicks(field, QStringLiteral("report"));
    view().refreshNow();
    QApplication::processEvents();
    EXPECT_TRUE(LayoutCheck::clean(controller->panel(), {}, LayoutCheck::Schemes::asShown));

    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, AppColor::textPrimary().light());
    field->setPalette(palette);
    for (const QVariant &declared : {QVariant(), QVariant(true)}) {
        field->setProperty("quietText", declared);
        const std::string found = LayoutCheck::problems(controller->panel()).join(QLatin1Char('\n')).toStdString();
        EXPECT_THAT(found, ::testing::HasSubstr("QLineEdit#clipboardSearchField text \"report\" "));
        EXPECT_THAT(found, ::testing::HasSubstr("contrast"));
    }
    controller->hide();
}

TEST_F(PopupTest, Screenshots)
{
    const QString folder = TestSupport::outputDirectory(QStringLiteral("clipboard-popup"));
    const auto shoot = [&](const QString &name) {
        view().refreshNow();
        QApplication::processEvents();
        controller->panel()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        // Each scheme is shot and checked in turn.
        EXPECT_TRUE(LayoutCheck::clean(controller->panel(), {controller->panel()->size()}, LayoutCheck::Schemes::asShown))
            << name.toStdString();
    };
    for (const bool dark : {false, true}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        controller->show();
        KitEnvironment::of(controller->view()).setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        shoot(scheme + QStringLiteral("-empty"));
        controller->hide();
    }
    addText("短文本");
    store->recordText(QStringLiteral("富文本标题\n带格式的段落，第二行，第三行。\n第四行不会显示"), "{\\rtf1 x}",
                      "<b>x</b>", QStringLiteral("文本编辑器"), std::nullopt, fixture.scheduler.wallClock().addSecs(-3600));
    addFiles({fixture.dir.filePath("report.pdf")});
    addFiles({fixture.dir.filePath("a.txt"), fixture.dir.filePath("b.txt"), fixture.dir.filePath("c.txt")});
    addImage();
    store->togglePin(store->items().at(3).id);
    for (const bool dark : {false, true}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        controller->show();
        KitEnvironment::of(controller->view()).setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QList<ClipboardPopupItemCard *> cards = view().cards();
            return std::all_of(cards.begin(), cards.end(), [](ClipboardPopupItemCard *card) {
                return card->item().kind != ClipboardItemKind::image || card->hasThumbnail();
            });
        }, TestSupport::eventBoundMs));
        shoot(scheme + QStringLiteral("-records"));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(view().cards().at(2), &enter);
        shoot(scheme + QStringLiteral("-hover"));
        session().setFilterMode(ClipboardFilterMode::image);
        session().setSearchQuery(QStringLiteral("没有"));
        shoot(scheme + QStringLiteral("-no-match"));
        session().setSearchQuery(QString());
        session().setFilterMode(ClipboardFilterMode::all);
        session().showErrorBanner(QStringLiteral("置顶记录已达上限（最多 5 条），请先取消其他置顶。"));
        ClipboardPreferences preferences = store->preferences();
        preferences.isEnabled = false;
        store->setPreferences(preferences);
        controller->show(); // closes: recording is off
        controller->panel()->show();
        session().setPresented(true);
        session().showErrorBanner(QStringLiteral("置顶记录已达上限（最多 5 条），请先取消其他置顶。"));
        shoot(scheme + QStringLiteral("-banners"));
        preferences.isEnabled = true;
        store->setPreferences(preferences);
        controller->hide();
    }
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/dark-records.png")));
}

} // namespace
