/*
 * Stacks record cards in a scroll area and builds them lazily. Setting rows reuses cards by record
 * id, lays the column out, builds what is in or near the view and leaves the rest to later frames.
 * Each build runs inside an anchored pass that measures the rows, builds, lays out again and
 * corrects the scroll bar. The rows, the cards and the build cursor are shared by these paths, and
 * m_layingOut keeps events raised by the layout from starting it again.
 */
#include "clipboard/ClipboardPopupList.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>

#include "foundation/FrameSlices.h"
#include "foundation/FrameTicker.h"
#include "kit/WidgetPlacement.h"

namespace {

// Twice this margin is the 20 that cardWidth() takes off the list's width, so the two must change
// together.
constexpr int sideMargin = 10;
constexpr int endMargin = 8;
constexpr int spacing = 6;

} // namespace

ClipboardPopupList::ClipboardPopupList(ClipboardStore &store, QScrollArea &area, CallbacksMaker makeCallbacks)
    : m_store(store), m_area(area), m_makeCallbacks(std::move(makeCallbacks))
{
    // QScrollArea reads the height-for-width flag from the size policy when it resizes its widget,
    // so overriding hasHeightForWidth() alone is not enough.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // It draws nothing itself: growing or shrinking below the view as cards
    // are built repaints none of the cards in it.
    setAttribute(Qt::WA_StaticContents);
}

ClipboardPopupList::~ClipboardPopupList()
{
    // Slices are scheduled under this pointer, so the entry must go before the object does.
    FrameTicker::instance().remove(this);
}

void ClipboardPopupList::setRows(QList<Row> rows)
{
    QList<Slot> listed;
    listed.reserve(rows.size());
    for (Row &row : rows) {
        const QUuid id = row.item.id;
        if (ClipboardPopupItemCard *card = m_cards.take(id)) {
            card->setItem(row.item, row.shortcutDigit, row.isSelected, row.isActiveOnPasteboard);
            m_cards.place(id, card);
        }
        listed.append({std::move(row)});
    }
    m_rows = std::move(listed);
    // The cursor stood for a prefix of the old rows that was already built. New rows may come in
    // any order, so the search for missing cards starts over.
    m_buildCursor = 0;
    m_cards.finish();
    layOut();
    buildInView();
    scheduleBuilding();
}

QList<ClipboardPopupItemCard *> ClipboardPopupList::cards() const
{
    QList<ClipboardPopupItemCard *> built;
    for (const Slot &slot : m_rows)
        if (ClipboardPopupItemCard *card = m_cards.value(slot.row.item.id))
            built.append(card);
    return built;
}

int ClipboardPopupList::rowHeight(Slot &slot, int cardWidth) const
{
    if (const ClipboardPopupItemCard *card = m_cards.value(slot.row.item.id))
        return card->heightForWidth(cardWidth);
    // The estimate is kept per width, in rows that are mutable so that const measuring can fill
    // it. The initial -1 never equals a card width, which is at least 1.
    if (slot.estimateWidth != cardWidth) {
        slot.estimate = ClipboardPopupItemCard::estimatedHeight(slot.row.item, cardWidth);
        slot.estimateWidth = cardWidth;
    }
    return slot.estimate;
}

int ClipboardPopupList::heightForWidth(int width) const
{
    if (m_rows.isEmpty())
        return 2 * endMargin;
    const int cw = cardWidth(width);
    // Each row adds its height and a gap, so the one gap too many is taken off first. Two rows of
    // 50 give 16 - 6 + 56 + 56 = 122.
    int height = 2 * endMargin - spacing;
    for (Slot &slot : m_rows)
        height += rowHeight(slot, cw) + spacing;
    return height;
}

QSize ClipboardPopupList::sizeHint() const
{
    return QSize(width(), heightForWidth(width()));
}

ClipboardPopupItemCard *ClipboardPopupList::build(qsizetype index)
{
    // A copy, so the row stays valid whatever the callback maker does to m_rows.
    const Row row = m_rows.at(index).row;
    auto *card = new ClipboardPopupItemCard(m_store, this);
    // At its width from the start: its text is laid out once.
    card->resize(cardWidth(width()), m_rows.at(index).estimate);
    card->setCallbacks(m_makeCallbacks(card, row.item.id));
    card->setItem(row.item, row.shortcutDigit, row.isSelected, row.isActiveOnPasteboard);
    m_cards.add(row.item.id, card);
    // Shown once in its place (layOut), over no other card.
    return card;
}

void ClipboardPopupList::layOut()
{
    const int cw = cardWidth(width());
    int top = endMargin;
    // Guarded pointers, because showing one card can run code that deletes another; a deleted
    // card's pointer turns null and the loop below skips it.
    QList<QPointer<ClipboardPopupItemCard>> built;
    for (Slot &slot : m_rows) {
        const int height = rowHeight(slot, cw);
        if (ClipboardPopupItemCard *card = m_cards.value(slot.row.item.id)) {
            const QRect place(sideMargin, top, cw, height);
            placeWidget(card, place);
            if (card->isHidden())
                built << card;
        }
        top += height + spacing;
    }
    const int wanted = std::max(heightForWidth(width()), m_area.viewport()->height());
    if (wanted != height()) {
        // resize() can deliver resizeEvent() at once, which would call layOut() again from inside
        // itself without this flag.
        const QScopedValueRollback guard(m_layingOut, true);
        resize(width(), wanted);
    }
    // Last: showing a card under the pointer hovers it at once, which may
    // select its record and set the rows again from inside this.
    for (const QPointer<ClipboardPopupItemCard> &card : std::as_const(built))
        if (card && m_cards.value(card->item().id) == card)
            card->show();
}

// Notes which record crosses the view's top edge and scrolls so that it does so again after
// building. With the edge at 300 and that record at 250 the offset is 50; if cards above grow by
// 40, the record moves to 290 and the bar is set to 340. The flag stays set throughout, so the
// move caused by scrolling does not start another build.
void ClipboardPopupList::buildAnchored(const std::function<void()> &building)
{
    const QScopedValueRollback guard(m_layingOut, true);
    const int cw = cardWidth(width());
    // The record at the view's top edge, and how far below its top the
    // edge lies.
    const int viewTop = -y();
    std::optional<QUuid> anchor;
    int offset = 0;
    int top = endMargin;
    for (Slot &slot : m_rows) {
        const int height = rowHeight(slot, cw);
        if (top + height + spacing > viewTop) {
            anchor = slot.row.item.id;
            offset = viewTop - top;
            break;
        }
        top += height + spacing;
    }
    building();
    layOut();
    // At the very top there is nothing above the view that could push it, so no correction is
    // needed.
    if (!anchor || viewTop <= 0)
        return;
    top = endMargin;
    for (Slot &slot : m_rows) {
        if (slot.row.item.id == *anchor) {
            if (top + offset != viewTop)
                m_area.verticalScrollBar()->setValue(top + offset);
            return;
        }
        top += rowHeight(slot, cw) + spacing;
    }
}

void ClipboardPopupList::buildInView()
{
    if (!isVisible() || m_layingOut || m_rows.isEmpty())
        return;
    // Building may move what the view shows: again until nothing is left.
    for (bool built = true; built;) {
        built = false;
        buildAnchored([this, &built] {
            const int cw = cardWidth(width());
            // With y() at -500 and a viewport 400 high, rows touching 400 to 1000 are built.
            const int from = -y() - viewMargin;
            const int to = -y() + m_area.viewport()->height() + viewMargin;
            int top = endMargin;
            for (qsizetype i = 0; i < m_rows.size() && top < to; ++i) {
                if (!m_cards.value(m_rows.at(i).row.item.id) && top + rowHeight(m_rows[i], cw) > from) {
                    build(i);
                    built = true;
                }
                // Measured again after a build, so the rows below are judged by the card's real
                // height and not its estimate.
                top += rowHeight(m_rows[i], cw) + spacing;
            }
        });
    }
}

ClipboardPopupItemCard *ClipboardPopupList::ensureCard(const QUuid &id)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_rows.size() && index < 0; ++i)
        if (m_rows.at(i).row.item.id == id)
            index = i;
    if (index < 0)
        return nullptr;
    // When the card and all those above it exist, the anchored pass over the whole list is
    // skipped.
    bool missing = false;
    for (qsizetype i = 0; i <= index && !missing; ++i)
        missing = !m_cards.value(m_rows.at(i).row.item.id);
    if (missing)
        buildAnchored([this, index] {
            for (qsizetype i = 0; i <= index; ++i)
                if (!m_cards.value(m_rows.at(i).row.item.id))
                    build(i);
        });
    return m_cards.value(id);
}

bool ClipboardPopupList::isBuildingCards() const
{
    return FrameTicker::instance().contains(this);
}

void ClipboardPopupList::scheduleBuilding()
{
    // Rows built out of turn, by scrolling or ensureCard(), are passed over here.
    while (m_buildCursor < m_rows.size() && m_cards.value(m_rows.at(m_buildCursor).row.item.id))
        ++m_buildCursor;
    FrameSlices::keep(this, m_buildCursor < m_rows.size() && isVisible(), [this] { buildSlice(); });
}

void ClipboardPopupList::buildSlice()
{
    buildAnchored([&] {
        FrameSlices::run(cardsPerSlice, sliceBudgetSeconds, [&](bool &built) {
            if (m_buildCursor >= m_rows.size())
                return false;
            const qsizetype index = m_buildCursor++;
            if (!m_cards.value(m_rows.at(index).row.item.id)) {
                build(index);
                built = true;
            }
            return true;
        });
    });
    scheduleBuilding();
}

void ClipboardPopupList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_layingOut)
        return;
    layOut();
    buildInView();
}

void ClipboardPopupList::moveEvent(QMoveEvent *event)
{
    // Scrolling moves this widget inside the viewport, so a move means other rows may have come
    // into view.
    QWidget::moveEvent(event);
    buildInView();
}

void ClipboardPopupList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Rows set while the list was hidden got no cards, as building needs it visible; this catches
    // up.
    layOut();
    buildInView();
    scheduleBuilding();
}

void ClipboardPopupList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    FrameTicker::instance().remove(this);
}
