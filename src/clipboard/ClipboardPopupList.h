#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>

#include "clipboard/ClipboardModels.h"
#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardRecordWidgets.h"

class ClipboardStore;
class QScrollArea;

// The clipboard popup's records as a column of cards in the popup's scroll
// area: 10 from either side, 8 above the first and below the last, 6
// between two, each as wide as the list. A record's card is built when it
// comes into view or near it, and the others a few at a time on the frames
// after that: a long history never holds the main thread when the popup
// opens. Until its card is built a record takes its estimated height; when
// built cards change the heights above, what the view shows stays where it
// is.
class ClipboardPopupList final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        ClipboardItem item;
        std::optional<int> shortcutDigit;
        bool isSelected = false;
        bool isActiveOnPasteboard = false;
    };
    // The callbacks of a new card showing the record `id`.
    using CallbacksMaker =
        std::function<ClipboardPopupItemCard::Callbacks(ClipboardPopupItemCard *card, const QUuid &id)>;

    ClipboardPopupList(ClipboardStore &store, QScrollArea &area, CallbacksMaker makeCallbacks);
    ~ClipboardPopupList() override;

    // The records listed now, in order; built cards show their row at once.
    void setRows(QList<Row> rows);
    qsizetype rowCount() const { return m_rows.size(); }
    // The cards built so far, in the list's order, and one record's card.
    QList<ClipboardPopupItemCard *> cards() const;
    ClipboardPopupItemCard *cardFor(const QUuid &id) const { return m_cards.value(id); }
    // The record's card, built now with every card above it, so that it
    // stands where it stays; null when the record is not listed.
    ClipboardPopupItemCard *ensureCard(const QUuid &id);
    // Whether cards wait to be built on later frames.
    bool isBuildingCards() const;

    // Cards are built at once down to this far beyond the view's edges.
    static constexpr int viewMargin = 100;
    // At most this many cards are built on one later frame, fewer when they
    // take longer than `sliceBudgetSeconds` together.
    static constexpr int cardsPerSlice = 8;
    static constexpr double sliceBudgetSeconds = 0.004;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Slot {
        Row row;
        int estimateWidth = -1;
        int estimate = 0;
    };
    int cardWidth(int listWidth) const { return std::max(1, listWidth - 20); }
    int rowHeight(Slot &slot, int cardWidth) const;
    ClipboardPopupItemCard *build(qsizetype index);
    // Builds the cards in `range` (or those in and near the view) and lays
    // the list out again, the view's first record kept in place.
    void buildAnchored(const std::function<void()> &building);
    void buildInView();
    void buildSlice();
    void scheduleBuilding();
    void layOut();

    ClipboardStore &m_store;
    QScrollArea &m_area;
    CallbacksMaker m_makeCallbacks;
    mutable QList<Slot> m_rows;
    ClipboardRecordWidgets<ClipboardPopupItemCard> m_cards;
    qsizetype m_buildCursor = 0;
    bool m_layingOut = false;
};
