#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include "clipboard/ClipboardRecordWidgets.h"
#include "kit/AppearanceWatch.h"
#include "kit/IslandSearchField.h"
#include "kit/KeyboardReturn.h"

class AnimatedValue;
class ClipboardAutoPaster;
class ClipboardDialogActionButton;
class ClipboardIslandGridCard;
class ClipboardIslandPageState;
class ClipboardStore;
class ClipboardToolbarClearButton;
class ClipboardToolbarPopupButton;
class QLabel;
class QLineEdit;
class QScrollArea;

// The filter chips: "全部", "文本", "图片", "文件", "置顶".
class ClipboardIslandFilterBar final : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardIslandFilterBar(QWidget *parent = nullptr);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    QRectF chipRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chipClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_selected = 0;
};

// The clear confirmation drawn over the page: a dimmed backdrop (a click
// closes it) and a card with the counts' message and the buttons; Escape
// closes it.
class ClipboardClearConfirmationOverlay final : public QWidget {
    Q_OBJECT
public:
    ClipboardClearConfirmationOverlay(ClipboardIslandPageState &state, QWidget *parent = nullptr);
    void refresh();
    QRectF cardRect() const { return m_card; }
    QStringList buttonTitles() const;
    QString message() const { return m_message; }
    // The message's lines as drawn: broken between words only.
    QStringList messageLines() const { return m_messageLines; }
    QList<ClipboardDialogActionButton *> buttons() const { return m_buttons; }
    // The opacity the whole confirmation is drawn at, its buttons too (it
    // fades in and out).
    double fadeOpacity() const { return m_fade; }
    void setFadeOpacity(double opacity);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCard();

    ClipboardIslandPageState &m_state;
    QString m_message;
    QStringList m_messageLines;
    QStringList m_titles;
    QList<ClipboardDialogActionButton *> m_buttons;
    QRectF m_card;
    double m_fade = 1;
    QHash<const QWidget *, QPixmap> m_buttonPictures;
    bool m_drawingButtons = false;
};

// The island's clipboard tab: a toolbar (search, filter chips, the popup
// button, the clear button), an error line while one shows, and a grid of
// record cards or an empty state; the clear confirmation lies over it all.
// `contentWidth` is the island's content width for this tab (it sets the
// leading inset); `isActive` says whether the tab is shown in the fully
// expanded island; `isPreview` makes it the settings preview's page.
class ClipboardIslandPageView final : public QWidget {
    Q_OBJECT
public:
    ClipboardIslandPageView(ClipboardStore &store, ClipboardAutoPaster &autoPaster, double contentWidth,
                            bool isPreview, bool isActive, QWidget *parent = nullptr);
    ~ClipboardIslandPageView() override;

    ClipboardIslandPageState &state() const { return *m_state; }
    void setActive(bool active);
    double contentWidth() const { return m_contentWidth; }
    double leadingInset() const { return m_leadingInset; }

    // Kept out of sight between the island's openings: the page then only
    // notes that the history changed, and catches up when it is reopened.
    void setShelved(bool shelved);
    bool isShelved() const { return m_shelved; }
    // Taken from the shelf for a new opening: it starts as a page built
    // now would (empty search, "全部", no feedback, error or confirmation,
    // scrolled to the top, no card hovered), with `isActive`, keeping its
    // cards (and their pictures) for the records still shown.
    void reopen(bool isActive);

    IslandSearchField *searchField() const { return m_search; }
    ClipboardIslandFilterBar *filterBar() const { return m_filterBar; }
    ClipboardToolbarPopupButton *popupButton() const { return m_popupButton; }
    ClipboardToolbarClearButton *clearButton() const { return m_clearButton; }
    QWidget *errorLine() const { return m_errorLine; }
    QString errorText() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *emptyState() const { return m_empty; }
    QString emptyTitle() const;
    QString emptyHint() const;
    QString emptySymbol() const { return m_emptySymbol; }
    QWidget *clearFiltersButton() const { return m_clearFilters; }
    ClipboardClearConfirmationOverlay *clearConfirmation() const { return m_overlay; }
    // The cards in grid order.
    QList<ClipboardIslandGridCard *> cards() const;
    ClipboardIslandGridCard *cardFor(const QUuid &id) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolbar();
    void buildErrorLine();
    void buildEmptyState();
    void refresh();
    void relayout();
    void layoutGrid();
    void syncOverlay();

    ClipboardIslandPageState *m_state;
    ClipboardStore &m_store;
    double m_contentWidth;
    double m_leadingInset;

    QWidget *m_toolbar = nullptr;
    IslandSearchField *m_search = nullptr;
    QMetaObject::Connection m_focusFollower;
    ClipboardIslandFilterBar *m_filterBar = nullptr;
    ClipboardToolbarPopupButton *m_popupButton = nullptr;
    ClipboardToolbarClearButton *m_clearButton = nullptr;
    QWidget *m_errorLine = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QString m_emptySymbol;
    QWidget *m_clearFilters = nullptr;
    ClipboardClearConfirmationOverlay *m_overlay = nullptr;
    AnimatedValue *m_overlayOpacity = nullptr;
    LentKeyboard m_keyboardBeforeClear;
    ClipboardRecordWidgets<ClipboardIslandGridCard> m_cards;
    // The cards the refresh under way has made.
    QSet<ClipboardIslandGridCard *> m_freshCards;
    bool m_shelved = false;
    // Last: it goes before what its callbacks use.
    AppearanceWatch m_appearance;
};
