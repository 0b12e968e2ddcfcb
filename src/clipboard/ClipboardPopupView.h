#pragma once

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

#include "clipboard/ClipboardModels.h"

class AnimatedValue;
class ClipboardPopupItemCard;
class ClipboardPopupList;
class ClipboardPopupSessionState;
class ClipboardStore;
class KitTextLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SymbolView;

// The whole content of the clipboard popup: grabber and header (count,
// hot key, clear, settings, close), the search field with the filter
// chips, the paused and error banners, the list of records (one card per
// record) or an empty state, and a footer with the keyboard hints. It keeps
// no state of its own: it draws the store and the session state and calls
// back into the controller; keys belong to the controller.
class ClipboardPopupView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const ClipboardItem &)> onCopyAndDismiss;
        std::function<void(const ClipboardItem &)> onCopyPlainTextAndDismiss;
        std::function<void()> onOpenSettings;
        std::function<void()> onDismiss;
        // A press on the header or the footer starts moving the panel.
        std::function<void()> onMoveStarted;
        // The button that moved it was let go: the panel is where the user
        // put it.
        std::function<void()> onMoveFinished;
    };

    static constexpr double cornerRadius = 16;

    ClipboardPopupView(ClipboardStore &store, ClipboardPopupSessionState &session, Callbacks callbacks,
                       QWidget *parent = nullptr);
    ~ClipboardPopupView() override;

    // A translucent window (with a compositor: the rounded corners show what
    // lies behind) or an opaque one; the backdrop itself is always opaque.
    void setTranslucentBackdrop(bool translucent);
    bool hasTranslucentBackdrop() const { return m_translucent; }

    QLineEdit *searchField() const { return m_searchField; }
    // Whether the search field holds an input method's uncommitted text.
    bool isComposing() const { return m_isComposing; }
    // The cards built so far, in order (empty while hidden or empty): the
    // list builds the cards in view at once and the others on later frames.
    QList<ClipboardPopupItemCard *> cards() const;
    ClipboardPopupItemCard *cardFor(const QUuid &id) const;
    ClipboardPopupList *list() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // What the list area shows: "list", "empty" ("暂无剪贴板记录"),
    // "noMatch" ("没有匹配的记录") or "hidden".
    QString listState() const;
    bool isPausedBannerVisible() const;
    bool isErrorBannerVisible() const;
    // The header's pieces as shown.
    QString countBadgeText() const;
    QString hotKeyText() const;
    bool isClearEnabled() const;
    // Named children for tests: "clearButton", "settingsButton",
    // "closeButton", "clearSearchButton", "resumeButton",
    // "closeErrorButton", "clearFilterButton", "filterChips".
    QWidget *part(const QString &name) const;
    // Rebuilds the list now instead of on the next turn.
    void refreshNow();
    static QString footerHintText();
    static QString footerShortcutText();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *root);
    void buildSearch(QVBoxLayout *root);
    void buildBanners(QVBoxLayout *root);
    void buildList(QVBoxLayout *root);
    void buildFooter(QVBoxLayout *root);
    void scheduleRefresh();
    void moveStarted();
    void refresh();
    void refreshHeader();
    void refreshBanners();
    void refreshList();
    void syncSelection();
    void scrollToTop();
    void scrollToSelection();
    void applySearchFieldColors();

    ClipboardStore &m_store;
    ClipboardPopupSessionState &m_session;
    Callbacks m_callbacks;
    bool m_translucent = false;
    bool m_isComposing = false;
    bool m_refreshQueued = false;
    // Where the pointer was last seen: where it rested when the popup
    // showed, then where it last moved over a card. A card selects its
    // record when the pointer moves over it from elsewhere.
    QPoint m_pointerAt;

    QWidget *m_countBadge = nullptr;
    KitTextLabel *m_countLabel = nullptr;
    KitTextLabel *m_hotKeyLabel = nullptr;
    QWidget *m_clearButton = nullptr;
    QWidget *m_settingsButton = nullptr;
    QWidget *m_closeButton = nullptr;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_clearSearchButton = nullptr;
    QWidget *m_filterChips = nullptr;
    QWidget *m_pausedBanner = nullptr;
    QWidget *m_resumeButton = nullptr;
    QWidget *m_errorBanner = nullptr;
    KitTextLabel *m_errorText = nullptr;
    QWidget *m_closeErrorButton = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    ClipboardPopupList *m_list = nullptr;
    QWidget *m_emptyState = nullptr;
    KitTextLabel *m_emptyTitle = nullptr;
    KitTextLabel *m_emptyLine = nullptr;
    SymbolView *m_emptySymbol = nullptr;
    QWidget *m_clearFilterButton = nullptr;
    AnimatedValue *m_scrollAnimation = nullptr;
};
