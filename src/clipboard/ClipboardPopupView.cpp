/*
 * Builds the clipboard popup's widget tree and keeps it in step with the store (records,
 * preferences) and the session (search, filter, selection, banner). User input does not change the
 * widgets' contents directly: it goes to the store, the session or the owner's callbacks, and the
 * resulting signals lead back to a refresh that reads both again. Store changes are refreshed
 * through the event loop so that bursts collapse into one pass, while session changes refresh at
 * once because scrolling depends on up-to-date rows. The build methods have to run before the
 * first refresh, which uses the widgets they create.
 */
#include "clipboard/ClipboardPopupView.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QWindow>

#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardPopupList.h"
#include "clipboard/ClipboardPopupSessionState.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/ClearScrollArea.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"

#include "clipboard/ClipboardPopupParts.h"
#include "core/text/KeyShortcutText.h"

namespace {

// Serves both as the initial width and as the base for the error text's wrap width in
// refreshBanners(), so the two stay consistent when it changes.
constexpr double panelWidth = 372;

} // namespace


// The order of the build calls is the order of the sections from top to bottom. The connections
// come after them because their handlers use the widgets, and the closing refresh() fills in what
// the builders left blank, such as the count, the hot key and the banners' visibility.
ClipboardPopupView::ClipboardPopupView(ClipboardStore &store, ClipboardPopupSessionState &session, Callbacks callbacks,
                                       QWidget *parent)
    : QWidget(parent), m_store(store), m_session(session), m_callbacks(std::move(callbacks))
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    resize(int(panelWidth), 484);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);
    buildSearch(root);
    buildBanners(root);
    auto divider = [this] {
        auto *line = new ClipboardPopupParts::Plate(AppColor::divider().opacity(0.6), QColor(), 0, 0, this);
        line->setFixedHeight(1);
        return line;
    };
    root->addWidget(divider());
    buildList(root);
    root->addWidget(divider());
    buildFooter(root);

    m_scrollAnimation = new AnimatedValue(0, this);
    // Scroll bars take whole numbers, so each animated position is rounded to the nearest one;
    // 41.6 becomes 42.
    connect(m_scrollAnimation, &AnimatedValue::changed, this,
            [this](double value) { m_scrollArea->verticalScrollBar()->setValue(int(std::lround(value))); });

    // The selection is repaired at once, since a removed record must not stay selected, but the
    // rows are rebuilt later through the queue. If the repair changes the selection,
    // selectedItemChanged already refreshes, and the queued pass then covers whatever else the
    // store changes in the same turn.
    connect(&m_store, &ClipboardStore::itemsChanged, this, [this] {
        syncSelection();
        scheduleRefresh();
    });
    connect(&m_store, &ClipboardStore::activeItemChanged, this, &ClipboardPopupView::scheduleRefresh);
    connect(&m_store, &ClipboardStore::preferencesChanged, this, &ClipboardPopupView::scheduleRefresh);
    connect(&m_session, &ClipboardPopupSessionState::searchQueryChanged, this, [this] {
        // While the user types, the field already holds the query, and setting the text again
        // would move the cursor to the end. The call matters when the query was changed elsewhere,
        // for example by the clear button.
        if (m_searchField->text() != m_session.searchQuery())
            m_searchField->setText(m_session.searchQuery());
        // Comes before the refresh so that the rows are built with a selection that exists under
        // the new query. The filter handler below follows the same order.
        syncSelection();
        refreshNow();
        scrollToTop();
    });
    connect(&m_session, &ClipboardPopupSessionState::filterModeChanged, this, [this] {
        m_filterChips->update();
        syncSelection();
        refreshNow();
        scrollToTop();
    });
    connect(&m_session, &ClipboardPopupSessionState::presentationTokenChanged, this, [this] {
        // Remembers where the pointer rests when the popup opens, so that a card appearing beneath
        // it does not take the selection from the record chosen by resetForPresentation().
        m_pointerAt = QCursor::pos();
        refreshNow();
        scrollToTop();
    });
    connect(&m_session, &ClipboardPopupSessionState::presentedChanged, this, &ClipboardPopupView::refreshNow);
    connect(&m_session, &ClipboardPopupSessionState::selectedItemChanged, this, &ClipboardPopupView::refreshNow);
    connect(&m_session, &ClipboardPopupSessionState::errorBannerChanged, this, &ClipboardPopupView::refreshBanners);
    connect(&m_session, &ClipboardPopupSessionState::keyboardSelectionScrollTokenChanged, this, [this] {
        // The rows must be current before scrolling, because scrollToSelection() looks the card up
        // in the list. This also covers a move at either end, where the token rises without a
        // selection change.
        refreshNow();
        scrollToSelection();
    });
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        // The field's palette holds colours already resolved for the old theme, so a repaint alone
        // would leave them unchanged.
        applySearchFieldColors();
        update();
    });
    refresh();
}

ClipboardPopupView::~ClipboardPopupView() = default;

void ClipboardPopupView::buildHeader(QVBoxLayout *root)
{
    auto *strip = new ClipboardPopupParts::TopStrip(this);
    strip->onMoveStarted = [this] { moveStarted(); };
    strip->onMoveFinished = [this] {
        if (m_callbacks.onMoveFinished)
            m_callbacks.onMoveFinished();
    };
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(14, 7 + 4 + 5, 14, 10);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    auto *badge = new AppleSettingsIconBadge(QStringLiteral("doc.on.clipboard.fill"), AppColor::clipboardPurple(), 24,
                                             std::nullopt, strip);
    // Letting the mouse through hands presses on the badge to the strip behind it, which reports
    // the start and end of a move. The title, count and hot key chip do the same; otherwise they
    // would be dead spots for dragging.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge);
    KitTextLabel *title = ClipboardPopupParts::label(QStringLiteral("剪贴板"), 13.5, QFont::DemiBold, AppColor::textPrimary(), strip);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title);

    // Starts without a number; refreshHeader() sets it and hides the whole badge when the store
    // has no records.
    m_countBadge = new ClipboardPopupParts::Plate(AppColor::controlFill(), QColor(), 0, 0, strip, true);
    m_countBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *countLayout = new QHBoxLayout(m_countBadge);
    countLayout->setContentsMargins(6, 0, 6, 0);
    m_countLabel = ClipboardPopupParts::label(QString(), 11, QFont::DemiBold, AppColor::textSecondary(), m_countBadge);
    m_countLabel->setMonospacedDigits(true);
    countLayout->addWidget(m_countLabel);
    m_countBadge->setFixedHeight(18);
    row->addWidget(m_countBadge);
    row->addStretch(1);
    row->addSpacing(4);

    auto *chip = new ClipboardPopupParts::Plate(AppColor::controlFill(), AppColor::border(), 0.5, 6, strip);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->setFixedHeight(20);
    auto *chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(7, 0, 7, 0);
    m_hotKeyLabel = new KitTextLabel(QString(), {10.5, QFont::DemiBold, false}, AppColor::textSecondary(), chip);
    chipLayout->addWidget(m_hotKeyLabel);
    row->addWidget(chip);

    ClipboardPopupParts::SymbolButton::Look clearLook{QStringLiteral("trash"), 11.5, AppColor::textSecondary(),
                                 AppColor::controlFill().opacity(0.85), AppColor::textTertiary().opacity(0.45),
                                 AppColor::controlFill().opacity(0.35)};
    auto *clear = new ClipboardPopupParts::SymbolButton(clearLook, QStringLiteral("清空未置顶记录"), QStringLiteral("清空未置顶记录"), strip);
    connect(clear, &QAbstractButton::clicked, this, [this] { m_store.clearUnpinned(); });
    m_clearButton = clear;
    row->addWidget(clear);
    ClipboardPopupParts::SymbolButton::Look settingsLook{QStringLiteral("gearshape"), 11.5, AppColor::textSecondary(),
                                    AppColor::controlFill().opacity(0.85)};
    auto *settings = new ClipboardPopupParts::SymbolButton(settingsLook, QStringLiteral("打开剪贴板设置"), QStringLiteral("打开剪贴板设置"), strip);
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onOpenSettings)
            m_callbacks.onOpenSettings();
    });
    m_settingsButton = settings;
    row->addWidget(settings);
    ClipboardPopupParts::SymbolButton::Look closeLook{QStringLiteral("xmark"), 10.5, AppColor::textSecondary(),
                                 AppColor::controlFill().opacity(0.85)};
    auto *close = new ClipboardPopupParts::SymbolButton(closeLook, QStringLiteral("关闭 (Esc)"), QStringLiteral("关闭"), strip);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onDismiss)
            m_callbacks.onDismiss();
    });
    m_closeButton = close;
    row->addWidget(close);
    root->addWidget(strip);
}

void ClipboardPopupView::buildSearch(QVBoxLayout *root)
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(12, 0, 12, 10);
    column->setSpacing(8);

    auto *searchRow = new ClipboardPopupParts::Plate(ClipboardPopupParts::searchFill(), AppColor::border(), 0.6, 8, section);
    searchRow->setFixedHeight(30);
    auto *row = new QHBoxLayout(searchRow);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 11.5, AppColor::textTertiary(), searchRow));
    m_searchField = new QLineEdit(searchRow);
    m_searchField->setObjectName(QStringLiteral("clipboardSearchField"));
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(QStringLiteral("搜索文本、文件名、格式或来源应用"));
    m_searchField->setFont(AppFonts::font(12.5, QFont::Normal));
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Lets eventFilter() see the field's input method and focus events, from which it tells
    // whether a composition is under way.
    m_searchField->installEventFilter(this);
    applySearchFieldColors();
    // textEdited fires for the user's edits but not for setText(), so copying the session's query
    // back into the field does not start a loop.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) { m_session.setSearchQuery(text); });
    row->addWidget(m_searchField, 1);
    ClipboardPopupParts::SymbolButton::Look clearLook{QStringLiteral("xmark.circle.fill"), 11.5, AppColor::textTertiary()};
    clearLook.size = QSize(16, 16);
    auto *clearSearch = new ClipboardPopupParts::SymbolButton(clearLook, QString(), QStringLiteral("清除搜索"), searchRow);
    // Only the session is changed here. Its searchQueryChanged handler then empties the field,
    // repairs the selection and scrolls the list to the top.
    connect(clearSearch, &QAbstractButton::clicked, this, [this] { m_session.setSearchQuery(QString()); });
    m_clearSearchButton = clearSearch;
    row->addWidget(clearSearch);
    column->addWidget(searchRow);

    m_filterChips = new ClipboardPopupParts::FilterChips(m_session, section);
    column->addWidget(m_filterChips);
    root->addWidget(section);
}

void ClipboardPopupView::buildBanners(QVBoxLayout *root)
{
    // Makes one banner: an outer widget carrying the margins and, inside it, a tinted plate with a
    // symbol. The outer widget is what bannerOut receives and what refreshBanners() hides, so the
    // 8 pixels of space below the plate vanish with it. The plate and its row are returned for the
    // caller to add text and a button.
    const auto makeBanner = [this](const DynamicColor &tone, const QString &symbol, QWidget *&bannerOut) {
        auto *outer = new QWidget(this);
        auto *outerLayout = new QVBoxLayout(outer);
        outerLayout->setContentsMargins(12, 0, 12, 8);
        auto *plate = new ClipboardPopupParts::Plate(tone.opacity(0.12), tone.opacity(0.28), 0.6, 8, outer);
        outerLayout->addWidget(plate);
        auto *row = new QHBoxLayout(plate);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(8);
        row->addWidget(new SymbolView(symbol, 12, tone, plate));
        bannerOut = outer;
        return std::pair{plate, row};
    };

    auto [paused, pausedRow] = makeBanner(AppColor::warning(), QStringLiteral("pause.circle.fill"), m_pausedBanner);
    pausedRow->addWidget(ClipboardPopupParts::label(QStringLiteral("剪贴板记录已暂停"), 11.5, QFont::Medium, AppColor::textPrimary(), paused));
    pausedRow->addStretch(1);
    auto *resumeButton = new ClipboardPopupParts::TextButton(paused);
    resumeButton->setText(QStringLiteral("恢复记录"));
    HandCursor::install(resumeButton);
    connect(resumeButton, &QAbstractButton::clicked, this, [this] {
        // The preferences are copied, changed in one field and handed back whole, which leaves the
        // other settings as they are. The banner is not hidden here; that happens in the refresh
        // queued by preferencesChanged.
        ClipboardPreferences preferences = m_store.preferences();
        preferences.isEnabled = true;
        m_store.setPreferences(preferences);
    });
    m_resumeButton = resumeButton;
    pausedRow->addWidget(resumeButton);
    root->addWidget(m_pausedBanner);

    auto [error, errorRow] =
        makeBanner(AppColor::destructive(), QStringLiteral("exclamationmark.triangle.fill"), m_errorBanner);
    m_errorText = ClipboardPopupParts::label(QString(), 11.5, QFont::Medium, AppColor::textPrimary(), error);
    // The text may wrap, but refreshBanners() shortens it beforehand so that it takes up no more
    // than two lines.
    m_errorText->setWraps(true);
    m_errorText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    errorRow->addWidget(m_errorText, 1);
    ClipboardPopupParts::SymbolButton::Look closeLook{QStringLiteral("xmark"), 9.5, AppColor::textSecondary()};
    closeLook.size = QSize(18, 18);
    auto *closeError = new ClipboardPopupParts::SymbolButton(closeLook, QString(), QStringLiteral("关闭错误提示"), error);
    connect(closeError, &QAbstractButton::clicked, this, [this] { m_session.clearErrorBanner(); });
    m_closeErrorButton = closeError;
    errorRow->addWidget(closeError);
    root->addWidget(m_errorBanner);
}

void ClipboardPopupView::buildList(QVBoxLayout *root)
{
    auto *area = new QWidget(this);
    // Holds two pages, the scroll area with the cards and the empty state, of which one is current
    // at a time. refreshList() picks the page and reaches this layout through the scroll area's
    // parent, so the scroll area must stay a direct child of this widget.
    auto *stack = new QStackedLayout(area);
    m_scrollArea = ClearScrollArea::make(area);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // A press on a card (a right click, a quick action) leaves the keyboard
    // with the search: a scroll area takes it on a press, and types nothing.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    // The list calls this function to obtain the callbacks for a card. Actions that need the full
    // record read it from the card when they run, while selecting, pinning and deleting need just
    // the id captured here.
    m_list = new ClipboardPopupList(m_store, *m_scrollArea, [this](ClipboardPopupItemCard *card, const QUuid &id) {
        ClipboardPopupItemCard::Callbacks callbacks;
        // The callback can outlive its card, since rows change with every refresh. The guarded
        // pointer turns null when the card is destroyed, and the callback then does nothing.
        QPointer<ClipboardPopupItemCard> weak = card;
        callbacks.onSelect = [this, weak] {
            if (weak && m_callbacks.onCopyAndDismiss)
                m_callbacks.onCopyAndDismiss(ClipboardItem(weak->item()));
        };
        callbacks.onCopyPlainText = [this, weak] {
            if (weak && m_callbacks.onCopyPlainTextAndDismiss)
                m_callbacks.onCopyPlainTextAndDismiss(ClipboardItem(weak->item()));
        };
        callbacks.onPointerMove = [this, id](QPointF globalPosition) {
            // The popup appearing, or the list scrolling, under a pointer
            // that rests is no choice of the user's.
            const QPoint at = globalPosition.toPoint();
            // Positions are compared in whole screen pixels, so jitter below that counts as
            // resting: (100.2, 50.4) and (100.4, 50.1) both round to (100, 50).
            if (at == m_pointerAt)
                return;
            m_pointerAt = at;
            m_session.setSelectedItemID(id);
        };
        callbacks.onTogglePin = [this, id] {
            const ClipboardPinToggleResult result = m_store.togglePin(id);
            // The store's explanation, when it gives one, goes to the error banner and leaves
            // again after the session's four seconds.
            if (result.message)
                m_session.showErrorBanner(*result.message);
        };
        callbacks.onDelete = [this, id] { m_store.deleteItem(id); };
        return callbacks;
    });
    ClearScrollArea::setContent(m_scrollArea, m_list);
    stack->addWidget(m_scrollArea);

    m_emptyState = new QWidget(area);
    auto *column = new QVBoxLayout(m_emptyState);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(8);
    column->addStretch(1);
    // Symbol and texts are placeholders until refreshList() finds nothing to show and words them
    // for the case at hand.
    m_emptySymbol = new SymbolView(QStringLiteral("doc.on.clipboard"), 24, AppColor::textTertiary(), m_emptyState);
    column->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    m_emptyTitle = ClipboardPopupParts::label(QString(), 13, QFont::DemiBold, AppColor::textPrimary(), m_emptyState);
    column->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyLine = ClipboardPopupParts::label(QString(), 11.5, QFont::Normal, AppColor::textSecondary(), m_emptyState);
    m_emptyLine->setWraps(true);
    m_emptyLine->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_emptyLine);
    auto *clearFilter = new AppButton(AppButtonRole::secondary, QStringLiteral("清除筛选"), m_emptyState);
    // Both conditions are lifted, as either one alone can be what hides the records. Each setter
    // that changes something triggers its own refresh, so the list may be rebuilt twice.
    connect(clearFilter, &QAbstractButton::clicked, this, [this] {
        m_session.setSearchQuery(QString());
        m_session.setFilterMode(ClipboardFilterMode::all);
    });
    m_clearFilterButton = clearFilter;
    column->addSpacing(2);
    column->addWidget(clearFilter, 0, Qt::AlignHCenter);
    column->addStretch(1);
    stack->addWidget(m_emptyState);
    // The stretch gives the list all height the other sections leave, so a banner that appears
    // takes its space from the list and not from the header or footer.
    root->addWidget(area, 1);
}

void ClipboardPopupView::buildFooter(QVBoxLayout *root)
{
    // The footer is a second handle for moving the popup and reports to the same callbacks as the
    // header. Its labels let the mouse through so that the text can be dragged as well.
    auto *footer = new ClipboardPopupParts::DragArea(this);
    footer->onMoveStarted = [this] { moveStarted(); };
    footer->onMoveFinished = [this] {
        if (m_callbacks.onMoveFinished)
            m_callbacks.onMoveFinished();
    };
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto *hints = ClipboardPopupParts::label(footerHintText(), 10.5, QFont::Normal, AppColor::textTertiary(), footer);
    hints->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(hints);
    row->addStretch(1);
    auto *shortcut = ClipboardPopupParts::label(footerShortcutText(), 10.5, QFont::Normal, AppColor::textTertiary(), footer);
    shortcut->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(shortcut);
    root->addWidget(footer);
}

QString ClipboardPopupView::footerHintText()
{
    return QStringLiteral("Enter 原格式复制 · ")
           + KeyShortcutText::format(KeyShortcutText::shift, QStringLiteral("Enter")) + QStringLiteral(" 纯文本 · ")
           + KeyShortcutText::format(KeyShortcutText::ctrl, QStringLiteral("V")) + QStringLiteral(" 粘贴");
}

QString ClipboardPopupView::footerShortcutText()
{
    return KeyShortcutText::format(KeyShortcutText::ctrl, QStringLiteral("1-9")) + QStringLiteral(" 快选");
}

// A palette stores fixed colours, so the theme-dependent ones are resolved for this view and must
// be set again whenever theme, scheme or palette changes; the constructor, event() and
// changeEvent() see to that. The base is transparent to let the rounded plate behind the field
// show.
void ClipboardPopupView::applySearchFieldColors()
{
    QPalette palette = m_searchField->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, AppColor::textPrimary().resolve(this));
    palette.setColor(QPalette::PlaceholderText, AppColor::textTertiary().resolve(this));
    palette.setColor(QPalette::Highlight, AppColor::accent().resolve(this));
    m_searchField->setPalette(palette);
}

bool ClipboardPopupView::event(QEvent *event)
{
    // A scheme forced on the view arrives as the environment's own event,
    // which QWidget does not pass to changeEvent().
    if (event->type() == KitEnvironment::changeEventType() && m_searchField)
        applySearchFieldColors();
    return QWidget::event(event);
}

void ClipboardPopupView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Setting the field's palette does not send this event back to the view, because palette
    // changes pass from parent to child, so there is no recursion.
    if (event->type() == QEvent::PaletteChange && m_searchField)
        applySearchFieldColors();
}

// Follows the field's input method without consuming events: text still in preedit means a
// composition is running, and an empty preedit means it was committed or dropped. Losing focus
// clears the flag too, so it cannot stay set if no closing input method event arrives.
bool ClipboardPopupView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField) {
        if (event->type() == QEvent::InputMethod) {
            const auto *input = static_cast<QInputMethodEvent *>(event);
            m_isComposing = !input->preeditString().isEmpty();
        } else if (event->type() == QEvent::FocusOut) {
            m_isComposing = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClipboardPopupView::setTranslucentBackdrop(bool translucent)
{
    if (m_translucent == translucent)
        return;
    m_translucent = translucent;
    update();
}

void ClipboardPopupView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    const QRectF r(rect());
    const QPainterPath shape = Painting::continuousRoundedRect(r, cornerRadius);
    // Opaque: without a blur, anything of the window behind showing through
    // would run into the texts. The translucent window only rounds the corners.
    const QColor backdrop = AppColor::pageBackground().resolve(style);
    // Source mode replaces the pixels, so this fill really clears them. In the normal mode drawing
    // a transparent colour changes nothing, and the corners outside the rounded shape would keep
    // their old content.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(shape, backdrop);
    Painting::strokeInside(painter, r, cornerRadius, style.isDark() ? whiteColor(0.16) : blackColor(0.10), 0.8);
}

// Joins several store signals into one refresh on a later turn of the event loop. Since the view
// is the context object, a queued call is dropped if the view is destroyed first.
void ClipboardPopupView::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // An immediate refresh in the meantime clears the flag, and this call then has nothing
            // left to do. If another request follows that refresh, two calls are waiting: the
            // first one refreshes and the second finds the flag cleared.
            if (m_refreshQueued)
                refresh();
        },
        Qt::QueuedConnection);
}

void ClipboardPopupView::refreshNow()
{
    refresh();
}

void ClipboardPopupView::refresh()
{
    // Cleared before the work, so that a change reported during the refresh can queue a new pass
    // instead of being swallowed.
    m_refreshQueued = false;
    refreshHeader();
    refreshBanners();
    refreshList();
}

void ClipboardPopupView::refreshHeader()
{
    const QList<ClipboardItem> &items = m_store.items();
    m_countBadge->setVisible(!items.isEmpty());
    // Counts all stored records, not just those that pass the search and filter.
    m_countLabel->setText(QString::number(items.size()));
    m_hotKeyLabel->setText(m_store.preferences().hotKey.displayString());
    m_clearButton->setEnabled(isClearEnabled());
    m_clearSearchButton->setVisible(!m_session.searchQuery().isEmpty());
    if (m_searchField->text() != m_session.searchQuery())
        m_searchField->setText(m_session.searchQuery());
    m_filterChips->update();
}

void ClipboardPopupView::refreshBanners()
{
    m_pausedBanner->setVisible(!m_store.preferences().isEnabled);
    const std::optional<QString> &message = m_session.errorBannerMessage();
    m_errorBanner->setVisible(message.has_value());
    if (message) {
        // At most two lines; a longer message ends in an ellipsis.
        const QFontMetricsF metrics(AppFonts::font(11.5, QFont::Medium));
        // Space left for the text beside the other parts: 372 minus the outer margins (24), the
        // plate's margins (20), two gaps of 8, the symbol (14) and the close button (18) gives
        // 280. Change this sum together with the layout in buildBanners().
        const double width = std::max(120.0, panelWidth - 24 - 20 - 8 - 14 - 8 - 18);
        QString shown = *message;
        // Two lines measure about 2 line spacings and three about 3, so the limit of 2.2 accepts
        // two with some room for rounding.
        if (metrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, shown).height() > 2.2 * metrics.lineSpacing()) {
            // Shortens by one unit at a time and measures with the ellipsis included, because the
            // ellipsis itself could push the text onto a third line. It stops at one remaining
            // unit, so the loop ends even if nothing fits.
            while (shown.size() > 1
                   && metrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, shown + QStringLiteral("…"))
                              .height()
                          > 2.2 * metrics.lineSpacing())
                shown.chop(1);
            shown += QStringLiteral("…");
        }
        m_errorText->setText(shown);
        // The tooltip keeps the whole message, as the visible text may have been cut.
        m_errorText->setToolTip(*message);
    }
}

void ClipboardPopupView::syncSelection()
{
    // Uses the same filtered list as refreshList(), so a record hidden by the search or filter
    // loses the selection to the first one still listed.
    m_session.syncSelection(m_store.filteredItems(m_session.filterMode(), m_session.searchQuery()));
}

bool ClipboardPopupView::isClearEnabled() const
{
    const QList<ClipboardItem> &items = m_store.items();
    // Pinned records survive clearing, so a store that holds nothing else, or nothing at all,
    // leaves the button disabled.
    return std::any_of(items.begin(), items.end(), [](const ClipboardItem &item) { return !item.isPinned; });
}

// Rebuilds the rows from the store and the session, then chooses between the list and the empty
// state. While the popup is not presented, the list is given no rows and the store is not
// filtered.
void ClipboardPopupView::refreshList()
{
    auto *stack = static_cast<QStackedLayout *>(m_scrollArea->parentWidget()->layout());
    const QList<ClipboardItem> listed = m_session.isPresented()
                                            ? m_store.filteredItems(m_session.filterMode(), m_session.searchQuery())
                                            : QList<ClipboardItem>();
    QList<ClipboardPopupList::Row> rows;
    rows.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const ClipboardItem &item = listed.at(i);
        // The first nine rows carry the digits of the quick-pick shortcut: index 0 gets 1, index 8
        // gets 9 and index 9 gets none.
        const std::optional<int> digit = i < 9 ? std::optional<int>(int(i) + 1) : std::nullopt;
        // An unset optional compares unequal to any id, so without a selection or an active record
        // no row is marked.
        rows.append({item, digit, m_session.selectedItemID() == item.id, m_store.activeClipboardItemID() == item.id});
    }
    m_list->setRows(std::move(rows));

    // Returns before the empty check, because the rows were left out on purpose and the empty
    // state would wrongly say that there are no records.
    if (!m_session.isPresented()) {
        stack->setCurrentWidget(m_scrollArea);
        return;
    }
    if (listed.isEmpty()) {
        // Tells two cases apart: records exist but none match, or nothing is stored yet. Only the
        // first offers the button that clears the filter, which would have no effect in the
        // second.
        const bool hasRecords = !m_store.items().isEmpty();
        m_emptySymbol->setSymbol(hasRecords ? QStringLiteral("magnifyingglass") : QStringLiteral("doc.on.clipboard"));
        m_emptyTitle->setText(hasRecords ? QStringLiteral("没有匹配的记录") : QStringLiteral("暂无剪贴板记录"));
        m_emptyLine->setText(hasRecords ? QStringLiteral("试试更换关键词或切换筛选类型")
                                        : QStringLiteral("复制文本、富文本、图片或文件后会自动保存在这里"));
        m_clearFilterButton->setVisible(hasRecords);
        stack->setCurrentWidget(m_emptyState);
    } else {
        stack->setCurrentWidget(m_scrollArea);
    }
}

void ClipboardPopupView::scrollToTop()
{
    // A running animation would otherwise move the list away from the top again with its next
    // step.
    m_scrollAnimation->stop();
    // (No adjustSize: the scroll area sizes the list to its own width; an
    // adjusted size left the cards laid out at their narrow default width.)
    m_scrollArea->verticalScrollBar()->setValue(0);
    // Brings the animated value in line with the bar. The bar is also set directly above, since
    // scrolling by hand does not reach the animated value, which may still be 0 while the bar
    // stands elsewhere.
    m_scrollAnimation->setWithoutAnimation(0);
}

void ClipboardPopupView::scrollToSelection()
{
    const std::optional<QUuid> &selected = m_session.selectedItemID();
    if (!selected)
        return;
    // A card not built yet is built now, with those above it.
    ClipboardPopupItemCard *card = m_list->ensureCard(*selected);
    if (!card)
        return;
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    const double viewport = m_scrollArea->viewport()->height();
    // Centres the card in the viewport as far as the scroll range allows. A card centred at 500 in
    // a viewport 300 high gives 350, but with a maximum of 280 the list stops there; cards near
    // the top are held at the minimum in the same way.
    const double target = std::clamp(card->geometry().center().y() - viewport / 2, double(bar->minimum()),
                                     double(bar->maximum()));
    // Starts from where the bar really is. The animated value may be out of date after scrolling
    // by hand, and the list would jump before it glides.
    m_scrollAnimation->setWithoutAnimation(bar->value());
    m_scrollAnimation->set(target, Animation::easeOut(0.14));
}

QList<ClipboardPopupItemCard *> ClipboardPopupView::cards() const
{
    return m_list->cards();
}

ClipboardPopupItemCard *ClipboardPopupView::cardFor(const QUuid &id) const
{
    return m_list->cardFor(id);
}

// The page is the one chosen by the last refreshList(), while the store is read live, so after a
// store change the answer may lag until the queued refresh has run.
QString ClipboardPopupView::listState() const
{
    if (!m_session.isPresented())
        return QStringLiteral("hidden");
    auto *stack = static_cast<QStackedLayout *>(m_scrollArea->parentWidget()->layout());
    if (stack->currentWidget() == m_scrollArea)
        return QStringLiteral("list");
    return m_store.items().isEmpty() ? QStringLiteral("empty") : QStringLiteral("noMatch");
}

bool ClipboardPopupView::isPausedBannerVisible() const
{
    // Asks whether the banner itself was hidden. isVisible() would also be false whenever the
    // popup's window is not on screen, whatever the banner's own state; the error banner and count
    // badge are checked the same way.
    return !m_pausedBanner->isHidden();
}

bool ClipboardPopupView::isErrorBannerVisible() const
{
    return !m_errorBanner->isHidden();
}

QString ClipboardPopupView::countBadgeText() const
{
    return m_countBadge->isHidden() ? QString() : m_countLabel->text();
}

QString ClipboardPopupView::hotKeyText() const
{
    return m_hotKeyLabel->text();
}

void ClipboardPopupView::moveStarted()
{
    // Callbacks are optional, so an unset one is skipped; calling an empty std::function would
    // throw.
    if (m_callbacks.onMoveStarted)
        m_callbacks.onMoveStarted();
}

QWidget *ClipboardPopupView::part(const QString &name) const
{
    const QHash<QString, QWidget *> parts = {
        {QStringLiteral("clearButton"), m_clearButton},
        {QStringLiteral("settingsButton"), m_settingsButton},
        {QStringLiteral("closeButton"), m_closeButton},
        {QStringLiteral("clearSearchButton"), m_clearSearchButton},
        {QStringLiteral("resumeButton"), m_resumeButton},
        {QStringLiteral("closeErrorButton"), m_closeErrorButton},
        {QStringLiteral("clearFilterButton"), m_clearFilterButton},
        {QStringLiteral("filterChips"), m_filterChips},
        {QStringLiteral("errorText"), m_errorText},
    };
    // An unknown name gives a null pointer, the default value for a missing key, so callers have
    // to check the result.
    return parts.value(name);
}
