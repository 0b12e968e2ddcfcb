/*
 * Tests what the popup shows: the words on a card, the cards in the list, the empty and filtered
 * states, the banners and the drawn pixels. Most tests add records to the fixture's store, show
 * the popup through its controller and then read the view; where a record goes into the store with
 * the popup open, refreshNow() brings the view up to date before it is read. Cards of a long list
 * are built over several frames, so some tests advance the scheduler first. Two tests also save
 * pictures to the test-output folder.
 */
#include "popup_test_support.h"

namespace {

TEST(ClipboardPopupCard, TextsOfTheCard)
{
    // The preview holds 280 characters and gets the "…" only when something was cut, so exactly
    // 280 stay as they are.
    EXPECT_EQ(ClipboardPopupItemCard::textPreview(textItem(QString(300, 'a'))), QString(280, 'a') + "…");
    EXPECT_EQ(ClipboardPopupItemCard::textPreview(textItem(QString(280, 'a'))), QString(280, 'a'));
    // The preview is trimmed but the count is not. A line break of "\r\n" counts as one character:
    // 2 spaces, a break, a space, 3 letters, a space, a break and a space make 10.
    const ClipboardItem spaced = textItem("  \r\n abc \r\n ");
    EXPECT_EQ(ClipboardPopupItemCard::textPreview(spaced), QString("abc"));
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(spaced), QString("10 字"));
    // Without any text there is nothing to count, so the card names the kind instead of showing a
    // zero.
    ClipboardItem noText;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(noText), QString("文本"));

    ClipboardItem image;
    image.kind = ClipboardItemKind::image;
    // A width of 0 means the size is not known; one good side is not enough to show dimensions.
    image.imagePixelWidth = 0;
    image.imagePixelHeight = 1080;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(image), QString("图片"));
    image.imagePixelWidth = 1920;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(image), QString("1920 × 1080"));

    ClipboardItem files;
    files.kind = ClipboardItemKind::file;
    // A single path gets the plain word without a number; the count starts with several.
    files.filePaths = QStringList{"/a"};
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(files), QString("文件"));
    files.filePaths = QStringList{"/a", "/b", "/c"};
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(files), QString("3 个文件"));
    // A folder count of 0 reads the same as one that was never set. From one folder on, the label
    // speaks of items, as not all of them are files.
    files.fileFolderCount.value = 0;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(files), QString("3 个文件"));
    files.fileFolderCount.value = 1;
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(files), QString("3 个项目"));
    EXPECT_EQ(ClipboardPopupItemCard::shortcutText(3), QString("Ctrl+3"));
}

TEST_F(PopupTest, CardsCarryShortcutsActionsAndAges)
{
    for (int i = 0; i < 12; ++i)
        addText(QStringLiteral("记录 %1").arg(i));
    controller->show();
    // Only cards already built are in view().cards(), so without this the count of 12 could fall
    // short.
    buildEveryCard();
    const QList<ClipboardPopupItemCard *> cards = view().cards();
    ASSERT_EQ(cards.size(), 12);
    EXPECT_EQ(view().countBadgeText(), QString("12"));
    EXPECT_TRUE(cards.at(0)->isSelected());
    EXPECT_TRUE(cards.at(0)->isQuickActionBarVisible());
    // The quick actions belong to the selected card alone.
    EXPECT_FALSE(cards.at(1)->isQuickActionBarVisible());
    EXPECT_EQ(cards.at(0)->quickActionToolTips(), (QStringList{"置顶", "删除"})); // plain text only
    // The newest record comes first. It is the twelfth, copied 3600 - 12 = 3588 seconds ago, which
    // is 59 full minutes.
    EXPECT_EQ(cards.at(0)->formattedTimestamp(), QString("59分钟前"));

    // Filtering renumbers: the first listed record is always 1.
    session().setSearchQuery(QStringLiteral("记录 1"));
    // The search matches anywhere in the text, so "记录 1" finds three records, and the first of
    // them takes over the selection.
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
    // The thumbnail is not there as soon as the card is, so this waits in real time, up to a
    // limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return imageCard->hasThumbnail(); }, TestSupport::eventBoundMs));
}

// However often a card is measured and drawn, its text is laid out once
// for each width it is shown at (its own, and the narrower one beside the
// quick actions while they show).
TEST_F(PopupTest, ACardLaysItsTextOutOncePerWidth)
{
    addText(QStringLiteral("一段会折成几行的文字 a text that wraps over several lines ").repeated(4));
    ClipboardPopupItemCard card(*store);
    // The height is only a starting value; the width decides how the text wraps, and the steps
    // below change it.
    card.resize(340, 80);
    QImage target(QSize(400, 200), QImage::Format_ARGB32_Premultiplied);
    // Asking for the height, asking for the size hint and drawing all depend on the wrapped text.
    // Fifteen such calls in a row must not add a layout beyond the one a new width needs.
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
    // The layout counts are running totals. Selecting narrows the text beside the quick actions
    // and adds a second layout; unselecting finds the first one again. Width 300 adds a third, and
    // going back to 340 adds none, so layouts of earlier widths are kept and not just the latest.
    for (const Step &step : {Step{"shown", false, 340, 1}, Step{"selected: beside the quick actions", true, 340, 2},
                             Step{"unselected again", false, 340, 2}, Step{"narrower", false, 300, 3},
                             Step{"back at the first width", false, 340, 3}}) {
        SCOPED_TRACE(step.what);
        // The same record is set again on every step, and that alone must not discard its layouts.
        card.setItem(store->items().first(), 1, step.selected, false);
        card.resize(step.width, card.height());
        measureAndDraw();
        EXPECT_EQ(card.textLayoutCount(), step.layouts);
    }
    // Another text is laid out anew.
    addText(QStringLiteral("另一段文字"));
    card.setItem(store->items().first(), 1, false, false);
    // The new text is shown at one width only, so the total rises from 3 to 4.
    measureAndDraw();
    EXPECT_EQ(card.textLayoutCount(), 4);
    EXPECT_EQ(card.shownPreviewLines(), QStringList{QStringLiteral("另一段文字")});
}

// The popup opens over a full history with the cards in view (and a
// little beyond) built; the others follow on later frames without moving
// what the view shows, and then stand as one column.
TEST_F(PopupTest, OpeningAFullHistoryBuildsTheCardsInViewFirst)
{
    // The texts differ in length, so card heights cannot be guessed from one another and a wrong
    // position shows up.
    addFullHistory();
    controller->show();
    const QList<ClipboardItem> &items = store->items();
    ASSERT_EQ(items.size(), 50);
    QWidget *viewport = view().scrollArea()->viewport();
    const int viewHeight = viewport->height();
    // A view of hardly any height would make the checks on the first cards pass without meaning.
    ASSERT_GT(viewHeight, 150);
    const QList<ClipboardPopupItemCard *> opened = view().cards();
    ASSERT_FALSE(opened.isEmpty());
    // Well below the 50 records, so opening cannot have built them all.
    EXPECT_LT(opened.size(), 15) << "cards built at opening";
    for (qsizetype i = 0; i < opened.size(); ++i) {
        EXPECT_EQ(opened.at(i)->item().id, items.at(i).id) << "from the top, in order";
        // A card may start below the visible part, but by no more than the list's margin.
        EXPECT_LT(opened.at(i)->geometry().top(), viewHeight + ClipboardPopupList::viewMargin) << i;
    }
    EXPECT_GE(opened.last()->geometry().bottom(), viewHeight) << "the view is full";

    // Positions are noted at opening and compared after each frame, since cards added later must
    // not push those already on screen.
    QList<QRect> shown;
    for (ClipboardPopupItemCard *card : opened)
        shown << card->geometry();
    int frames = 0;
    for (; frames < 600 && view().list()->isBuildingCards(); ++frames) {
        fixture.scheduler.advance(1.0 / 60);
        for (qsizetype i = 0; i < opened.size(); ++i)
            ASSERT_EQ(opened.at(i)->geometry(), shown.at(i)) << "frame " << frames;
    }
    // Had a single frame finished the list, all the remaining work would have landed in it.
    EXPECT_GT(frames, 1) << "built a few at a time";
    const QList<ClipboardPopupItemCard *> cards = view().cards();
    ASSERT_EQ(cards.size(), 50);
    const int listWidth = view().list()->width();
    // The column starts 8 below the list's top. Each card is 10 in from either side and 6 below
    // the one before.
    int top = 8;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards.at(i)->item().id, items.at(i).id);
        EXPECT_EQ(cards.at(i)->geometry(), QRect(10, top, listWidth - 20, cards.at(i)->heightForWidth(listWidth - 20)))
            << i;
        EXPECT_EQ(cards.at(i)->shortcutText(int(i) + 1), ClipboardPopupItemCard::shortcutText(int(i) + 1));
        // QRect::bottom() is the last row inside the card, hence the + 1. A card 80 high at 8 ends
        // at row 87, and the next starts at 87 + 1 + 6 = 94.
        top = cards.at(i)->geometry().bottom() + 1 + 6;
    }
    // After the loop, top is one gap too far, so the 6 is taken off and the bottom margin of 8
    // added. Two cards of 80 leave top at 180 and give a list 182 high.
    EXPECT_EQ(view().list()->height(), top - 6 + 8);
    // The scroll range is what does not fit in the view, so the last card can be brought up fully
    // and nothing empty follows it.
    EXPECT_EQ(view().scrollArea()->verticalScrollBar()->maximum(), view().list()->height() - viewHeight);
}

// `seq 1 40 | tr '\n' ' '` (and up to 50): the preview's lines break between
// numbers and every number up to the cut shows, on the selected card (whose
// text ends before its quick actions) as on the others.
TEST_F(PopupTest, WrappedTextLosesNoWordAtALineEnd)
{
    // Word number n is the number n itself, so a lost or broken word shows in the comparison
    // without a second list.
    QStringList numbers;
    for (int i = 1; i <= 40; ++i)
        numbers << QString::number(i);
    const QString text = numbers.join(QLatin1Char(' ')) + QLatin1Char(' ');
    addText(text);
    // Added last, the longer text is the first card and therefore the selected one, with the
    // narrower lines; the shorter text is on the unselected card.
    addText(text + QStringLiteral("41 42 43 44 45 46 47 48 49 50 "));
    controller->show();
    const QList<ClipboardPopupItemCard *> cards = view().cards();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_TRUE(cards.at(0)->isSelected());
    for (const ClipboardPopupItemCard *card : cards) {
        const QStringList lines = card->shownPreviewLines();
        const std::string shown = lines.join(QLatin1Char('|')).toStdString();
        // On a single line nothing would wrap and the test would prove nothing.
        ASSERT_GE(lines.size(), 2) << shown;
        // Only the last line may end in "…", where the preview is cut.
        QStringList words;
        bool cut = false;
        for (int i = 0; i < lines.size(); ++i) {
            // Works on a copy, so that the "…" can be taken off before the line is split into
            // words.
            QString line = lines.at(i);
            if (line.endsWith(QStringLiteral("…"))) {
                EXPECT_EQ(i, lines.size() - 1) << shown;
                line.chop(1);
                cut = true;
            }
            // Each line is split by itself. A number broken over two lines becomes two wrong
            // words, and a number that is lost shifts all those after it.
            words << line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        ASSERT_GE(words.size(), 10) << shown;
        // The last word may be cut short by the "…".
        for (int i = 0; i + 1 < words.size(); ++i)
            EXPECT_EQ(words.at(i), QString::number(i + 1)) << shown;
        // When the preview is cut, the last word may be just the start of its number: if it is the
        // 27th word, "2" and "27" both pass. Uncut, it must be the last number of the record, 40
        // or 50.
        if (cut)
            EXPECT_TRUE(QString::number(int(words.size())).startsWith(words.last())) << shown;
        else
            EXPECT_EQ(words.last(), QString::number(card->item().textContent->split(QLatin1Char(' '), Qt::SkipEmptyParts).size()))
                << shown;
    }
}

TEST_F(PopupTest, EmptyStatesFiltersAndBanners)
{
    controller->show();
    EXPECT_EQ(view().listState(), QString("empty"));
    EXPECT_EQ(view().countBadgeText(), QString());
    EXPECT_FALSE(view().isClearEnabled());
    // Both the view's answer and the button itself are checked, since a click depends on the
    // button.
    EXPECT_FALSE(view().part("clearButton")->isEnabled());
    // The popup is closed before the record is added and opened anew, so the next checks see a
    // fresh presentation.
    controller->hide();

    addText("hello");
    controller->show();
    session().setFilterMode(ClipboardFilterMode::image);
    EXPECT_EQ(view().listState(), QString("noMatch"));
    // The badge counts the stored records, not the listed ones: one text is stored although the
    // image filter hides it.
    EXPECT_EQ(view().countBadgeText(), QString("1"));
    session().setSearchQuery("  ");
    // Two spaces are still a query the user can clear. isHidden() asks for the button's own state,
    // whether or not its parents are on screen.
    EXPECT_FALSE(view().part("clearSearchButton")->isHidden());
    // This one button resets the filter and the search together, so the list comes back in one
    // click.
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
    // Changes a copy, which takes effect only through setPreferences(). The copy stays switched
    // off and is used again below, after the resume button has turned recording on.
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

TEST_F(PopupTest, ALongListScrollsWithTheThinBar)
{
    for (int i = 0; i < 12; ++i)
        addText(QStringLiteral("记录 %1").arg(i));
    controller->show();
    view().refreshNow();
    QApplication::processEvents();
    // The cast gives null for an ordinary scroll bar, which the next check reports before the bar
    // is used.
    auto *bar = qobject_cast<ThinScrollBar *>(view().scrollArea()->verticalScrollBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tone(), ThinScrollBar::Tone::scheme);
    EXPECT_GT(bar->maximum(), 0);
    // A range above zero must also give a knob to draw.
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
        // Just a path in the test's folder; the file itself is not created.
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
    // The two records of a pair must give cards of one height, or their pixels could not be
    // compared. For the text, three short lines stand against 120 letters that wrap; for the file,
    // a short name against a long one.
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
                // Each drawing gets its own host and card, so no state carries over from the
                // picture before.
                QWidget host;
                KitEnvironment::of(&host).setColorScheme(scheme);
                host.setAutoFillBackground(true);
                QPalette palette = host.palette();
                // The host fills itself with the Window colour of its palette. Without that, the
                // rounded corners would show a default background instead of the popup's.
                palette.setColor(QPalette::Window, popup);
                host.setPalette(palette);
                auto *card = new ClipboardPopupItemCard(*store, &host);
                host.resize(340, 80);
                card->resize(340, 80);
                card->setItem(item, 1, true, false);
                // Setting the record can change the card's height, so the host takes the card's
                // size afterwards and the picture holds the card alone.
                host.resize(card->size());
                EXPECT_TRUE(card->isQuickActionBarVisible());
                const QList<QRectF> actions = card->quickActionRects();
                // The bar reaches from the first action to the last with 3 added around them, then
                // is rounded outwards to whole pixels so that no part of an edge is missed.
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
            // Lightness runs from 0 to 255. With a popup at 245, a corner from 241 to 249 passes.
            EXPECT_LE(std::abs(corner.lightness() - popup.lightness()), 4) << name << ": " << corner.name().toStdString();
            // One guarded area serves both pictures, so the actions must stand in the same place
            // in each.
            ASSERT_EQ(bar, narrowBar) << name;
            // The picture is in device pixels and the rectangles are not, so each edge is
            // multiplied: at a ratio of 2, a left edge at 275 is column 550.
            const double dpr = wide.devicePixelRatio();
            // Five more pixels on the left take in the gap between the text and the actions.
            const QRect guarded = QRect(bar.left() - 5, bar.top(), bar.width() + 5, bar.height());
            int differing = 0;
            for (int y = int(guarded.top() * dpr); y < int(guarded.bottom() * dpr); ++y)
                for (int x = int(guarded.left() * dpr); x < int(guarded.right() * dpr); ++x)
                    differing += wide.pixel(x, y) != narrow.pixel(x, y);
            EXPECT_EQ(differing, 0) << name << ": text drawn under the quick actions";
            // The long text does reach the strip just before the gap.
            int drawn = 0;
            // The strip is 40 wide and ends where the guarded area begins. Without this check,
            // text that stopped far too early would pass as well.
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
    // Gathers the footer texts, a card shortcut, the popup's own hot key and the tool tips of the
    // cards, so that one loop can search them all for foreign key signs.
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
    // The dark scheme is forced on the view, and the contrast check therefore looks at the popup
    // as it is shown instead of going through the schemes.
    KitEnvironment::of(controller->view()).setColorScheme(ColorScheme::dark);
    QLineEdit *field = view().searchField();
    QTest::keyClicks(field, QStringLiteral("report"));
    view().refreshNow();
    QApplication::processEvents();
    // The popup must pass before the colour is changed; otherwise the faults found below could
    // have another cause.
    EXPECT_TRUE(LayoutCheck::clean(controller->panel(), {}, LayoutCheck::Schemes::asShown));

    QPalette palette = field->palette();
    // The text colour meant for a light background is put on the dark popup.
    palette.setColor(QPalette::Text, AppColor::textPrimary().light());
    field->setPalette(palette);
    // An invalid QVariant removes the property, so the first round runs with nothing declared and
    // the second with the field calling its text quiet. The fault must be found in both.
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
    // Takes one picture and checks the layout at the panel's present size. The view is refreshed
    // and events are processed first, so that changes made just before the call are in the
    // picture.
    const auto shoot = [&](const QString &name) {
        view().refreshNow();
        QApplication::processEvents();
        controller->panel()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        // Each scheme is shot and checked in turn.
        EXPECT_TRUE(LayoutCheck::clean(controller->panel(), {controller->panel()->size()}, LayoutCheck::Schemes::asShown))
            << name.toStdString();
    };
    // The empty popup is shot in both schemes before any record is added, because the same store
    // serves the whole test.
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
    // Pins one record, so the pictures show the pinned look too.
    store->togglePin(store->items().at(3).id);
    for (const bool dark : {false, true}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        controller->show();
        KitEnvironment::of(controller->view()).setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
        // Thumbnails come in later; a picture taken at once could miss the image. Cards of other
        // kinds do not hold up the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QList<ClipboardPopupItemCard *> cards = view().cards();
            return std::all_of(cards.begin(), cards.end(), [](ClipboardPopupItemCard *card) {
                return card->item().kind != ClipboardItemKind::image || card->hasThumbnail();
            });
        }, TestSupport::eventBoundMs));
        shoot(scheme + QStringLiteral("-records"));
        // Hovering is imitated by an enter event sent to the third card, so the picture does not
        // depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(view().cards().at(2), &enter);
        shoot(scheme + QStringLiteral("-hover"));
        session().setFilterMode(ClipboardFilterMode::image);
        session().setSearchQuery(QStringLiteral("没有"));
        shoot(scheme + QStringLiteral("-no-match"));
        // Search and filter are both cleared, or the banners would be shot over the empty result.
        session().setSearchQuery(QString());
        session().setFilterMode(ClipboardFilterMode::all);
        session().showErrorBanner(QStringLiteral("置顶记录已达上限（最多 5 条），请先取消其他置顶。"));
        ClipboardPreferences preferences = store->preferences();
        preferences.isEnabled = false;
        store->setPreferences(preferences);
        controller->show(); // closes: recording is off
        // With recording off, show() does not keep the popup open. The panel is therefore shown
        // directly and the session marked as presented, which lets the paused banner and the error
        // banner be shot together.
        controller->panel()->show();
        session().setPresented(true);
        session().showErrorBanner(QStringLiteral("置顶记录已达上限（最多 5 条），请先取消其他置顶。"));
        shoot(scheme + QStringLiteral("-banners"));
        // Recording goes back on, or show() would close the popup at the start of the next scheme.
        preferences.isEnabled = true;
        store->setPreferences(preferences);
        controller->hide();
    }
    // The results of the save() calls are not looked at; finding this one file shows that pictures
    // did reach the folder.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/dark-records.png")));
}

} // namespace
