/*
 * Builds the clipboard page from a toolbar, an error line, a scrolling grid of cards, an empty
 * state and the clear question, and keeps them in step with ClipboardIslandPageState. Input goes
 * to the state; its changed() runs refresh(), which reads everything anew, reuses cards by record
 * id and ends in relayout(). Keyboard focus takes a detour: a press sets the state's flag,
 * refresh() focuses the field a turn later, and a focus watcher reports losses back. The
 * question's overlay fades through an AnimatedValue. A shelved page ignores changes until
 * reopen().
 */
#include "clipboard/ClipboardIslandPageView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "clipboard/ClipboardIslandButtons.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "core/text/WordWrap.h"
#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/ClearScrollArea.h"
#include "kit/HandCursor.h"
#include "kit/KeyboardReturn.h"
#include "kit/IslandSearchField.h"
#include "kit/Painting.h"
#include "kit/RoundedBackground.h"
#include "kit/SymbolRegistry.h"
#include "kit/WidgetPlacement.h"
#include "kit/WindowActivation.h"

namespace {

constexpr double toolbarHeight = 34;
constexpr double columnSpacing = 12;
constexpr double gridRowSpacing = 10;
constexpr double gridColumnSpacing = 10;
constexpr double fadeDuration = 0.16;

QPalette whiteTextPalette(double opacity)
{
    QPalette palette;
    palette.setColor(QPalette::WindowText, whiteColor(opacity));
    palette.setColor(QPalette::Text, whiteColor(opacity));
    return palette;
}

// A small painted symbol button without chrome.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QString &symbol, double pointSize, QColor color, QSize size, QWidget *parent)
        : QAbstractButton(parent), m_symbol(symbol), m_pointSize(pointSize), m_color(color), m_size(size)
    {
        // The button takes no focus when clicked, so using it does not by itself pull the keyboard
        // out of the search field.
        setFocusPolicy(Qt::NoFocus);
        HandCursor::install(this);
        setFixedSize(size);
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol is sized by its point size around the centre, not by the widget, so the click
        // area can be larger than the drawing: the error line's cross is 9.5 points in a 16 by 16
        // button.
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(m_pointSize, QRectF(rect()).center()), m_symbol,
                              m_color);
    }

private:
    QString m_symbol;
    double m_pointSize;
    QColor m_color;
    QSize m_size;
};

// The "清除筛选" capsule of the empty state.
class CapsuleTextButton final : public QAbstractButton {
public:
    CapsuleTextButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setFocusPolicy(Qt::NoFocus);
        HandCursor::install(this);
    }
    QSize sizeHint() const override
    {
        // Measured in the font paintEvent() draws with, plus 12 on either side: a title 47.3 wide
        // gives 71.3, rounded up to 72, so the text is not cut.
        return QSize(int(std::ceil(AppFonts::advance(AppFonts::font(12, QFont::DemiBold), text()) + 24)), 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Painting::capsule(QRectF(rect())), whiteColor(0.12));
        painter.setFont(AppFonts::font(12, QFont::DemiBold));
        painter.setPen(whiteColor(0.88));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// ---- filter bar ----

ClipboardIslandFilterBar::ClipboardIslandFilterBar(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    HandCursor::install(this);
    setFixedSize(sizeHint());
}

// Painting and clicking both take their areas from here, so they agree. Chips run from x = 3 with
// gaps of 3, and a chip is its title's width rounded up plus 20. Titles 23.4 and 35 wide give
// chips at 3 to 47 and 50 to 105. The selected title is measured in its heavier font, so the chips
// after it shift with the selection. An index outside the list gives an empty rectangle, which
// contains no point.
QRectF ClipboardIslandFilterBar::chipRect(int index) const
{
    double x = 3;
    const QList<ClipboardFilterMode> &modes = ClipboardWindowTexts::filterModes();
    for (int i = 0; i < modes.size(); ++i) {
        const QFont f = AppFonts::font(11.5, i == m_selected ? QFont::DemiBold : QFont::Medium);
        const double w = std::ceil(AppFonts::advance(f, ClipboardWindowTexts::filterTitle(modes.at(i)))) + 20;
        if (i == index)
            return QRectF(x, 3, w, 28);
        x += w + 3;
    }
    return {};
}

QSize ClipboardIslandFilterBar::sizeHint() const
{
    const qsizetype count = ClipboardWindowTexts::filterModes().size();
    // Two outer margins of 3 and a gap of 3 between neighbours: four chips would give 6 + 9 = 15
    // before their own widths.
    double width = 6 + 3 * (count - 1);
    for (int i = 0; i < count; ++i) {
        // All titles are measured in the heavier font of a selected chip. The constructor fixes
        // the bar's size once, so the width has to hold whichever chip is selected.
        const QFont f = AppFonts::font(11.5, QFont::DemiBold);
        const QString title = ClipboardWindowTexts::filterTitle(ClipboardWindowTexts::filterModes().at(i));
        width += std::ceil(AppFonts::advance(f, title)) + 20;
    }
    return QSize(int(std::ceil(width)), 34);
}

void ClipboardIslandFilterBar::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    // An index that matches no mode, such as the -1 of a failed indexOf(), leaves no chip
    // highlighted.
    m_selected = index;
    update();
}

void ClipboardIslandFilterBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::continuousRoundedRect(QRectF(rect()), 8), whiteColor(0.08));
    const QList<ClipboardFilterMode> &modes = ClipboardWindowTexts::filterModes();
    for (int i = 0; i < modes.size(); ++i) {
        const bool selected = i == m_selected;
        const QRectF chip = chipRect(i);
        if (selected)
            painter.fillPath(Painting::continuousRoundedRect(chip, 6.5), whiteColor(0.16));
        painter.setFont(AppFonts::font(11.5, selected ? QFont::DemiBold : QFont::Medium));
        painter.setPen(selected ? whiteColor() : whiteColor(0.62));
        painter.drawText(chip, Qt::AlignCenter, ClipboardWindowTexts::filterTitle(modes.at(i)));
    }
}

void ClipboardIslandFilterBar::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < ClipboardWindowTexts::filterModes().size(); ++i) {
        if (chipRect(i).contains(event->position())) {
            emit chipClicked(i);
            break;
        }
    }
    // A press in the gap between two chips is taken too, though it selects nothing, so it does not
    // travel on to the page.
    event->accept();
}

// ---- clear confirmation ----

ClipboardClearConfirmationOverlay::ClipboardClearConfirmationOverlay(ClipboardIslandPageState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setFocusPolicy(Qt::StrongFocus);
    refresh();
}

QStringList ClipboardClearConfirmationOverlay::buttonTitles() const
{
    return m_titles;
}

void ClipboardClearConfirmationOverlay::refresh()
{
    // The page calls this on each refresh while the question shows, so the counts follow records
    // that arrive meanwhile. With 12 records, 3 of them pinned, the message is told 12, 3 and 9.
    const qsizetype total = m_state.store().items().size();
    const qsizetype pinned = m_state.pinnedItemCount();
    const qsizetype unpinned = std::max<qsizetype>(total - pinned, 0);
    m_message = ClipboardWindowTexts::clearConfirmationMessage(total, pinned, unpinned);
    const QStringList titles = ClipboardWindowTexts::clearConfirmationButtons(pinned, unpinned);
    if (titles != m_titles) {
        // Deletes at once, which would be fatal for a button still handling its click. The click
        // handlers close the question before anything is announced, and syncOverlay() calls
        // refresh() only while it shows, so that does not happen.
        qDeleteAll(m_buttons);
        m_buttons.clear();
        m_titles = titles;
        using Style = ClipboardDialogActionButton::Style;
        for (const QString &title : titles) {
            // The title alone decides the look here and the action below. A title matching none of
            // the comparisons gets the primary look and clears everything, so these strings must
            // change together with those in ClipboardWindowTexts.
            Style style = Style::destructivePrimary;
            if (title == QStringLiteral("取消"))
                style = Style::cancel;
            else if (title == QStringLiteral("清空全部"))
                style = Style::destructiveSecondary;
            auto *button = new ClipboardDialogActionButton(title, style, this);
            connect(button, &QAbstractButton::clicked, this, [this, title] {
                if (title == QStringLiteral("取消"))
                    m_state.dismissClearConfirmation();
                else if (title == QStringLiteral("清空未置顶"))
                    m_state.confirmClearUnpinned();
                else
                    m_state.confirmClearAll();
            });
            // Lets eventFilter() replace the button's painting while the overlay fades.
            button->installEventFilter(this);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            button->show();
            m_buttons << button;
        }
    }
    layoutCard();
    update();
}

void ClipboardClearConfirmationOverlay::layoutCard()
{
    constexpr double cardWidth = 332;
    // Margin, icon and gap make 56, which leaves 332 - 56 - 16 = 260 for the text. paintEvent()
    // works out the same figures from the card's rectangle; change both together.
    const double textLeft = 16 + 30 + 10;
    const double textWidthAvailable = cardWidth - textLeft - 16;
    const QFontMetricsF title(AppFonts::font(13.5, QFont::DemiBold));
    const QFontMetricsF body(AppFonts::font(11.5, QFont::Normal));
    // Wrapped with the font and width used for drawing, as paintEvent() draws these lines one by
    // one without wrapping them again.
    m_messageLines = WordWrap::lines(
        m_message, [&body](const QString &line) { return body.horizontalAdvance(line); }, textWidthAvailable);
    const double messageHeight = double(m_messageLines.size()) * body.lineSpacing();
    // The header is at least as high as the icon. A title 16 high and two lines of 14 give 16 + 4
    // + 28 = 48, and the card becomes 16 + 48 + 14 + 28 + 16 = 122 high.
    const double headerHeight = std::max(30.0, title.height() + 4 + messageHeight);
    const double cardHeight = 16 + headerHeight + 14 + 28 + 16;
    m_card = QRectF(width() / 2.0 - cardWidth / 2, height() / 2.0 - cardHeight / 2, cardWidth, cardHeight);
    double x = m_card.right() - 16;
    // Placed from the right edge inwards, so the last title ends up rightmost. Measured from the
    // card's left, buttons 60 and 90 wide put the second at 316 - 90 = 226 and the first at 226 -
    // 8 - 60 = 158.
    for (qsizetype i = m_buttons.size() - 1; i >= 0; --i) {
        ClipboardDialogActionButton *button = m_buttons.at(i);
        const QSize size = button->sizeHint();
        x -= size.width();
        button->setGeometry(QRect(int(std::round(x)), int(std::round(m_card.bottom() - 16 - 28)), size.width(), 28));
        x -= 8;
    }
}

void ClipboardClearConfirmationOverlay::resizeEvent(QResizeEvent *)
{
    layoutCard();
}

void ClipboardClearConfirmationOverlay::setFadeOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_fade)
        return;
    m_fade = opacity;
    // The overlay's repaint makes the button pictures, and the buttons then draw them at the new
    // opacity, so both are asked to repaint.
    update();
    for (ClipboardDialogActionButton *button : std::as_const(m_buttons))
        button->update();
}

bool ClipboardClearConfirmationOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // While fading, a button is laid on as drawn aside at the fade's
    // opacity (see paintEvent); a graphics effect would sit inside the
    // island's own.
    if (event->type() == QEvent::Paint && m_fade < 1 && !m_drawingButtons) {
        auto *button = qobject_cast<ClipboardDialogActionButton *>(watched);
        // A button without a picture yet falls through and paints itself in full.
        if (button && m_buttonPictures.contains(button)) {
            QPainter painter(button);
            painter.setOpacity(m_fade);
            painter.drawPixmap(0, 0, m_buttonPictures.value(button));
            // Stops the event here; otherwise the button would paint itself at full opacity over
            // the faded picture.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClipboardClearConfirmationOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_fade);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), blackColor(0.62));
    Painting::drawShadow(painter, m_card, 14, {blackColor(0.45), 16, QPointF(0, 6)});
    painter.fillPath(Painting::continuousRoundedRect(m_card, 14), srgbColor(0.115, 0.12, 0.135));
    Painting::strokeInside(painter, m_card, 14, whiteColor(0.15), 0.85);
    // Same margin and icon size as in layoutCard(), where the card's height is worked out from
    // them.
    const QRectF icon(m_card.left() + 16, m_card.top() + 16, 30, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(srgbColor(1, 0.3, 0.28, 0.18));
    painter.drawEllipse(icon);
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(13, icon.center()), QStringLiteral("trash.fill"),
                          srgbColor(1, 0.44, 0.41));
    const double left = icon.right() + 10;
    const double available = m_card.right() - 16 - left;
    const QFont titleFont = AppFonts::font(13.5, QFont::DemiBold);
    const double titleHeight = QFontMetricsF(titleFont).height();
    painter.setFont(titleFont);
    painter.setPen(whiteColor(0.95));
    painter.drawText(QRectF(left, icon.top(), available, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("清空剪贴板记录？"));
    const QFont bodyFont = AppFonts::font(11.5, QFont::Normal);
    const double lineHeight = QFontMetricsF(bodyFont).lineSpacing();
    painter.setFont(bodyFont);
    painter.setPen(whiteColor(0.62));
    double lineTop = icon.top() + titleHeight + 4;
    for (const QString &line : std::as_const(m_messageLines)) {
        painter.drawText(QRectF(left, lineTop, available, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        lineTop += lineHeight;
    }
    // Closed before grab() below paints the child buttons, so no painter is still open on this
    // view meanwhile.
    painter.end();
    // The buttons are drawn after this view, each from its picture while
    // the confirmation fades.
    m_buttonPictures.clear();
    if (m_fade < 1) {
        // grab() sends the button a paint event that passes through eventFilter(); the flag makes
        // the filter stand aside, so the picture shows the button itself.
        m_drawingButtons = true;
        for (ClipboardDialogActionButton *button : std::as_const(m_buttons))
            m_buttonPictures.insert(button, button->grab());
        m_drawingButtons = false;
    }
}

void ClipboardClearConfirmationOverlay::mousePressEvent(QMouseEvent *event)
{
    // The backdrop closes the dialog; the card itself takes the click.
    if (!m_card.contains(event->position()))
        m_state.dismissClearConfirmation();
    // Taken in both cases, so a press on the backdrop or the card does not reach the page behind
    // the question.
    event->accept();
}

void ClipboardClearConfirmationOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_state.dismissClearConfirmation();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- page ----

ClipboardIslandPageView::ClipboardIslandPageView(ClipboardStore &store, ClipboardAutoPaster &autoPaster,
                                                 double contentWidth, bool isPreview, bool isActive, QWidget *parent)
    : QWidget(parent), m_state(new ClipboardIslandPageState(store, autoPaster, isPreview, isActive, this)),
      m_store(store),
      m_contentWidth(contentWidth), m_leadingInset(ClipboardWindowTexts::islandLeadingInset(contentWidth)),
      m_appearance(this, [this] { m_state->appeared(); }, [this] { m_state->disappeared(); })
{
    setObjectName(QStringLiteral("ClipboardIslandPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    buildToolbar();
    buildErrorLine();
    // A thin light bar on the island's black (the platform's own is a white
    // block on a dark page), beside the grid, which is laid out to its width.
    m_scroll = ClearScrollArea::make(this, ThinScrollBar::Tone::island, ThinScrollBar::Placement::beside);
    // layoutGrid() sizes the content itself, from the column widths and the number of rows.
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // A press on a card leaves the keyboard where it was: a scroll area
    // taking it would take it from the search field first, and a card
    // clicked while the user searches would then be pasted, not only copied.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_grid = new QWidget;
    m_grid->setAttribute(Qt::WA_TranslucentBackground);
    // A content filling its background with the palette's opaque window
    // colour would also tell the window that nothing under it needs
    // drawing: the island's black was left out under the cards and, in a
    // translucent window, the desktop showed through. The cards lie on the
    // island as they are.
    ClearScrollArea::setContent(m_scroll, m_grid);
    buildEmptyState();

    // Created after the other parts, so it lies above them; syncOverlay() raises it again when it
    // shows.
    m_overlay = new ClipboardClearConfirmationOverlay(*m_state, this);
    m_overlay->hide();
    m_overlayOpacity = new AnimatedValue(0, this);
    m_overlay->setFadeOpacity(0);
    // The overlay stays visible while it fades out and is hidden at zero, unless the question was
    // asked again in the meantime.
    connect(m_overlayOpacity, &AnimatedValue::changed, m_overlay, [this](double value) {
        m_overlay->setFadeOpacity(value);
        if (value <= 0 && !m_state->isShowingClearConfirmation())
            m_overlay->hide();
    });

    connect(m_state, &ClipboardIslandPageState::changed, this, &ClipboardIslandPageView::refresh);
    connect(m_state, &ClipboardIslandPageState::scrollToTopRequested, this,
            [this] { m_scroll->verticalScrollBar()->setValue(0); });
    // Has to come last, as it touches all the parts built above.
    refresh();
}

ClipboardIslandPageView::~ClipboardIslandPageView()
{
    // The field gives the focus up while the page is whole; the page's
    // parts go before its children, so nothing may follow the focus later.
    m_search->lineEdit()->clearFocus();
    // Cut after clearFocus(), not before: the follower still hears that loss of focus and lets the
    // state give the keyboard back.
    disconnect(m_focusFollower);
    m_search->lineEdit()->removeEventFilter(this);
}

void ClipboardIslandPageView::setActive(bool active)
{
    m_state->setActive(active);
}

void ClipboardIslandPageView::setShelved(bool shelved)
{
    // Shelving just makes refresh() return early while the state goes on changing. Clearing the
    // flag here does not catch up on what was missed; reopen() does.
    m_shelved = shelved;
}

void ClipboardIslandPageView::reopen(bool isActive)
{
    // Cleared before the state is reset, or refresh() would ignore the changed() that reset()
    // sends.
    m_shelved = false;
    // The question goes without a fade and is hidden explicitly, since the state may still count
    // it as showing until reset() below.
    m_overlayOpacity->set(0, Animation::none());
    m_overlay->hide();
    m_state->reset(isActive); // refreshes, the search field too
    // Scrolled after the reset, when the grid already has its new layout.
    m_scroll->verticalScrollBar()->setValue(0);
    // Kept cards may still hold the hover from the last time the page was open; no widget under
    // the pointer clears it.
    for (ClipboardIslandGridCard *card : m_cards.inOrder())
        card->followPointer(nullptr);
}

void ClipboardIslandPageView::buildToolbar()
{
    m_toolbar = new QWidget(this);
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    IslandSearchField::Look look;
    look.textSize = 13;
    look.inset = 11;
    look.symbolSize = 12.5;
    look.symbolOpacity = 0.84;
    look.clearSide = 18;
    look.textHeight = 24;
    look.continuousCorners = true;
    // The island takes the keyboard first (see refresh()).
    look.focusesOnPress = false;
    look.sizeHint = QSize(224, int(toolbarHeight));
    m_search = new IslandSearchField(QStringLiteral("搜索剪贴板"), QStringLiteral("搜索文本、文件名或格式…"), look, m_toolbar);
    // 224 pt wide where the toolbar has room; narrower islands take it from
    // here, down to the field's symbol, rather than lay the toolbar's fixed
    // pieces over one another.
    m_search->setFixedHeight(int(toolbarHeight));
    m_search->setMinimumWidth(int(toolbarHeight));
    m_search->setMaximumWidth(224);
    m_search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_filterBar = new ClipboardIslandFilterBar(m_toolbar);
    m_popupButton = new ClipboardToolbarPopupButton(m_store.preferences().hotKey.displayString(), toolbarHeight, m_toolbar);
    m_clearButton = new ClipboardToolbarClearButton(toolbarHeight, true, m_toolbar);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_popupButton);
    buttons->addWidget(m_clearButton);
    row->addWidget(m_search);
    row->addWidget(m_filterBar);
    row->addStretch(1);
    // The row puts its own spacing of 10 before the buttons; the negative spacer takes 4 of it
    // back, so the gap can shrink to 6.
    row->addSpacing(6 - 10);
    row->addLayout(buttons);

    QLineEdit *edit = m_search->lineEdit();
    // Typed text goes to the state, and refresh() writes it back just when the two differ, so
    // typing is not disturbed.
    connect(edit, &QLineEdit::textChanged, m_state, &ClipboardIslandPageState::setSearchText);
    // The island takes the keyboard only once the field is clicked; the
    // window is activated and the field focused on the next turn.
    edit->installEventFilter(this);
    // Keeps the state's flag in step with the real focus, however it moved. The signal reports
    // focus changes of the whole application, hence the comparisons with the field; the connection
    // is stored so that the destructor can cut it.
    m_focusFollower = connect(qApp, &QApplication::focusChanged, this, [this, edit](QWidget *old, QWidget *now) {
        // An alert of the application lends the keyboard and gives it back.
        if (now == edit)
            m_state->setSearchFocused(true);
        else if (old == edit && !KeyboardReturn::isLentNow())
            m_state->setSearchFocused(false);
    });
    // Return ends typing but keeps the search: the loss of focus reaches the state through the
    // follower, which then lets the keyboard go.
    connect(edit, &QLineEdit::returnPressed, edit, [edit] { edit->clearFocus(); });
    // One press may be reported both here and by eventFilter(); the second call finds the flag set
    // and does nothing.
    connect(m_search, &IslandSearchField::pressed, m_state,
            [this] { m_state->setSearchFocused(true); });
    // The bar draws its chips from this same list, so a chip's index is valid in it.
    connect(m_filterBar, &ClipboardIslandFilterBar::chipClicked, this,
            [this](int index) { m_state->setFilterMode(ClipboardWindowTexts::filterModes().at(index)); });
    connect(m_popupButton, &QAbstractButton::clicked, m_state, &ClipboardIslandPageState::openPopup);
    connect(m_clearButton, &QAbstractButton::clicked, m_state, &ClipboardIslandPageState::requestClear);
}

void ClipboardIslandPageView::buildErrorLine()
{
    // A rounded red background.
    m_errorLine =
        new RoundedBackground({8, srgbColor(1, 0.3, 0.28, 0.16), srgbColor(1, 0.45, 0.42, 0.32), 0.7, {}}, this);
    m_errorLine->setObjectName(QStringLiteral("ClipboardErrorLine"));
    auto *row = new QHBoxLayout(m_errorLine);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto *icon = new QLabel(m_errorLine);
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 11.5, srgbColor(1, 0.45, 0.42),
                                           devicePixelRatioF()));
    m_errorLabel = new QLabel(m_errorLine);
    m_errorLabel->setFont(AppFonts::font(11.5, QFont::Medium));
    m_errorLabel->setPalette(whiteTextPalette(0.9));
    // The message is shown literally, so characters that look like markup are not interpreted.
    m_errorLabel->setTextFormat(Qt::PlainText);
    auto *close = new SymbolButton(QStringLiteral("xmark"), 9.5, whiteColor(0.62), QSize(16, 16), m_errorLine);
    connect(close, &QAbstractButton::clicked, m_state, &ClipboardIslandPageState::dismissStatusError);
    row->addWidget(icon);
    row->addWidget(m_errorLabel, 1);
    row->addSpacing(4);
    row->addWidget(close);
    m_errorLine->hide();
}

void ClipboardIslandPageView::buildEmptyState()
{
    m_empty = new QWidget(this);
    auto *column = new QVBoxLayout(m_empty);
    column->setSpacing(10);
    column->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setFont(AppFonts::font(14, QFont::DemiBold));
    m_emptyTitle->setPalette(whiteTextPalette(0.82));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint = new QLabel(m_empty);
    m_emptyHint->setFont(AppFonts::font(12, QFont::Normal));
    m_emptyHint->setPalette(whiteTextPalette(0.48));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_clearFilters = new CapsuleTextButton(QStringLiteral("清除筛选"), m_empty);
    connect(static_cast<QAbstractButton *>(m_clearFilters), &QAbstractButton::clicked, this, [this] {
        // Emptying the field already clears the state's search through textChanged; clearFilters()
        // then finds the text empty and has just the filter left to reset.
        m_search->lineEdit()->clear();
        m_state->clearFilters();
    });
    column->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    // Full width: a wrapped label given only its one-line width would be cut.
    column->addWidget(m_emptyHint);
    column->addSpacing(2);
    column->addWidget(m_clearFilters, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_empty->hide();
}

QString ClipboardIslandPageView::errorText() const
{
    // Asks whether the line would show if the page did, so the text is also right while the page
    // itself is hidden.
    return m_errorLine->isVisibleTo(this) ? m_errorLabel->text() : QString();
}

QString ClipboardIslandPageView::emptyTitle() const
{
    return m_emptyTitle->text();
}

QString ClipboardIslandPageView::emptyHint() const
{
    return m_emptyHint->text();
}

QList<ClipboardIslandGridCard *> ClipboardIslandPageView::cards() const
{
    return m_cards.inOrder();
}

ClipboardIslandGridCard *ClipboardIslandPageView::cardFor(const QUuid &id) const
{
    return m_cards.value(id);
}

void ClipboardIslandPageView::refresh()
{
    if (m_shelved)
        return; // caught up by reopen()
    // Read on each refresh, since a changed preference arrives through the same changed() signal
    // as everything else.
    const QString hotKey = m_store.preferences().hotKey.displayString();
    m_popupButton->setHotKeyText(hotKey);
    m_popupButton->setToolTip(m_state->popupButtonToolTip());
    m_clearButton->setLooksEnabled(m_state->isClearButtonLookingEnabled());
    m_clearButton->setEnabled(m_state->isClearButtonClickable());
    m_clearButton->setToolTip(m_state->clearButtonHelpText());
    m_filterBar->setSelectedIndex(int(ClipboardWindowTexts::filterModes().indexOf(m_state->filterMode())));
    QLineEdit *edit = m_search->lineEdit();
    // Writing equal text would still move the caret to the end, in the middle of the user's
    // typing.
    if (edit->text() != m_state->searchText())
        edit->setText(m_state->searchText());
    if (!m_state->isSearchFocused() && edit->hasFocus()) {
        // The 清空 question takes the keyboard from the search until it is
        // answered, then gives it back, caret and selection as they were.
        if (m_state->isShowingClearConfirmation())
            m_keyboardBeforeClear = LentKeyboard::of(edit);
        // The follower reports this loss to the state, whose flag is already false, so no further
        // refresh comes of it. The field's caret and selection have to be taken before this line.
        edit->clearFocus();
    }
    if (m_state->isSearchFocused() && !edit->hasFocus()) {
        Scheduler::instance().nextTurn(this, [this, edit] {
            // Checked again, because the search may have lost its claim before this turn came, for
            // example to the clear question.
            if (!m_state->isSearchFocused())
                return;
            WindowActivation::activate(this);
            // With a Tab or shortcut reason the line edit would select its whole text, and the
            // next key would replace the search.
            edit->setFocus(Qt::MouseFocusReason);
        });
    }

    if (const std::optional<QString> &error = m_state->statusErrorMessage()) {
        m_errorLabel->setText(*error);
        m_errorLine->show();
    } else {
        m_errorLine->hide();
    }

    const QList<ClipboardItem> items = m_state->displayedItems();
    QSet<ClipboardIslandGridCard *> fresh;
    // Cards are matched by record id, so a record that moves from third to first place keeps its
    // widget and what that widget has prepared.
    for (const ClipboardItem &item : items) {
        ClipboardIslandGridCard *card = m_cards.take(item.id);
        if (!card) {
            card = new ClipboardIslandGridCard(m_store, m_grid);
            card->show();
            fresh.insert(card);
        }
        ClipboardIslandGridCard::Flags flags;
        flags.isPreview = m_state->isPreview();
        flags.isActiveOnPasteboard = m_state->isActiveOnPasteboard(item);
        // With no copied record the optional is empty and equals no id. The two flags below
        // describe that one copy, so they are tied to this card.
        flags.isCopied = m_state->copiedItemID() == item.id;
        flags.copiedPlainText = flags.isCopied && m_state->copiedAsPlainText();
        flags.didAutoPaste = flags.isCopied && m_state->copiedDidAutoPaste();
        card->setItem(item, flags);
        // The callbacks hold their own copy of the record and are replaced on each refresh, so a
        // click acts on the record as last shown.
        ClipboardIslandPageState *state = m_state;
        card->setCallbacks({[state, item] { state->copyItem(item, false); },
                            [state, item] { state->copyItem(item, true); }, [state, item] { state->togglePin(item); },
                            [state, item] { state->deleteItem(item); }});
        m_cards.place(item.id, card);
    }
    // Closes the round of take() and place() before relayout(), which walks the cards in their new
    // order.
    m_cards.finish();

    const bool empty = items.isEmpty();
    if (empty) {
        // An empty grid has two causes: no history at all, or a search and filter that match
        // nothing. The button that clears the filters helps only in the second case.
        const bool historyEmpty = m_store.items().isEmpty();
        m_emptySymbol = historyEmpty ? QStringLiteral("doc.on.clipboard") : QStringLiteral("magnifyingglass");
        m_emptyIcon->setPixmap(SymbolRegistry::pixmap(m_emptySymbol, 28, whiteColor(0.42), devicePixelRatioF()));
        m_emptyTitle->setText(historyEmpty ? QStringLiteral("暂无剪贴板记录") : QStringLiteral("没有匹配的剪贴板记录"));
        m_emptyHint->setText(historyEmpty ? ClipboardWindowTexts::emptyHistoryHint(hotKey)
                                          : QStringLiteral("尝试更换搜索词或切换上方筛选分类"));
        m_clearFilters->setVisible(!historyEmpty);
    }
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    syncOverlay();
    // Known to layoutGrid() for this one layout; on a later resize the same cards count as
    // ordinary ones that may move under the pointer.
    m_freshCards = fresh;
    relayout();
    m_freshCards.clear();
}

void ClipboardIslandPageView::syncOverlay()
{
    const bool showing = m_state->isShowingClearConfirmation();
    if (showing) {
        m_overlay->refresh();
        if (!m_overlay->isVisible()) {
            // Sized before it is shown, so that its first picture already covers the page.
            m_overlay->setGeometry(rect());
            m_overlay->show();
            m_overlay->raise();
            // Focused a turn later, as the search field is, and only if the question is still up
            // then. Escape reaches the overlay once it has the focus.
            Scheduler::instance().nextTurn(m_overlay, [this] {
                if (!m_state->isShowingClearConfirmation())
                    return;
                WindowActivation::activate(this);
                m_overlay->setFocus(Qt::OtherFocusReason);
            });
        }
        // refresh() can run several times during a fade; starting again toward the same target
        // would stretch it.
        if (m_overlayOpacity->target() != 1)
            m_overlayOpacity->set(1, Animation::easeOut(fadeDuration));
    } else if (m_overlay->isVisible() && m_overlayOpacity->target() != 0) {
        // At once, not once it has faded: the keys typed meanwhile reach the
        // search, and the hidden question would hand its focus on to the
        // next widget (the search, selecting its whole text). Without a
        // field to give it to, the keyboard goes with the question.
        if (m_keyboardBeforeClear.field())
            std::exchange(m_keyboardBeforeClear, LentKeyboard()).giveBackNow();
        else if (m_overlay->hasFocus())
            m_overlay->clearFocus();
        // The handler connected in the constructor hides the overlay when this reaches zero.
        m_overlayOpacity->set(0, Animation::easeOut(fadeDuration));
    }
}

void ClipboardIslandPageView::relayout()
{
    const int w = width();
    const int leading = int(std::round(m_leadingInset));
    const int trailing = int(ClipboardWindowTexts::islandTrailingInset);
    int y = 8;
    placeWidget(m_toolbar, QRect(leading, y, std::max(0, w - leading - trailing), int(toolbarHeight)));
    y += int(toolbarHeight) + int(columnSpacing);
    if (m_errorLine->isVisibleTo(this)) {
        const int h = m_errorLine->sizeHint().height();
        placeWidget(m_errorLine, QRect(leading, y, std::max(0, w - leading - trailing), h));
        y += h + int(columnSpacing);
    }
    // Full width, because layoutGrid() applies the insets itself. The empty state and the grid
    // share this area, as refresh() shows one or the other.
    const QRect rest(0, y, w, std::max(0, height() - y));
    placeWidget(m_empty, rest);
    placeWidget(m_scroll, rest);
    placeWidget(m_overlay, rect());
    layoutGrid();
}

void ClipboardIslandPageView::layoutGrid()
{
    const double leading = m_leadingInset;
    const double trailing = ClipboardWindowTexts::islandTrailingInset;
    // The viewport's width as laid out now (the scroll area's own resize
    // may not have reached it yet), less the scroll bar when it will show.
    double viewportWidth = m_scroll->width();
    ClipboardWindowTexts::IslandGridColumns columns =
        ClipboardWindowTexts::islandGridColumns(std::max(0.0, viewportWidth - leading - trailing));
    // Rows are rounded up, and a gap is counted after the last one too: 7 cards in 3 columns make
    // (7 + 2) / 3 = 3 rows, so 2 + 3 * 118 + 16 = 372.
    const auto contentHeight = [&](int count) {
        const int rows = (int(m_cards.order().size()) + count - 1) / count;
        return 2 + rows * (ClipboardIslandGridCard::height + gridRowSpacing) + 16;
    };
    // First tried without the scroll bar. If the content is too high, the columns are worked out
    // again for the narrower width; fewer columns can only add rows, so the bar stays needed and
    // one correction is enough.
    if (contentHeight(columns.count) > m_scroll->height()) {
        viewportWidth -= m_scroll->verticalScrollBar()->sizeHint().width();
        columns = ClipboardWindowTexts::islandGridColumns(std::max(0.0, viewportWidth - leading - trailing));
    }
    int index = 0;
    double bottom = 2;
    QList<ClipboardIslandGridCard *> moved;
    for (const QUuid &id : m_cards.order()) {
        // Filled row by row: with 3 columns, index 4 lands in row 1, column 1, one column step to
        // the right and at y = 2 + 118 = 120.
        const int row = index / columns.count;
        const int column = index % columns.count;
        const double x = leading + column * (columns.width + gridColumnSpacing);
        const double y = 2 + row * (ClipboardIslandGridCard::height + gridRowSpacing);
        ClipboardIslandGridCard *card = m_cards.value(id);
        const QRect geometry(int(std::round(x)), int(std::round(y)), int(std::round(columns.width)),
                             int(ClipboardIslandGridCard::height));
        // A card whose place is unchanged is left alone, so it gets no resize and its hover is not
        // looked up again.
        if (card->geometry() != geometry) {
            card->setGeometry(geometry);
            if (!m_freshCards.contains(card))
                moved << card;
        }
        bottom = y + ClipboardIslandGridCard::height;
        ++index;
    }
    // Uses the bottom of the last card plus a margin of 16. Without cards that is 2 + 16 = 18,
    // though refresh() hides the scroll area then.
    resizeWidget(m_grid, QSize(int(viewportWidth), int(std::ceil(bottom + 16))));
    // A still pointer tells no card that cards moved under it: the moved
    // ones take their hover from where the pointer is. A card made just now
    // starts without hover until the pointer moves.
    if (moved.isEmpty())
        return;
    // Looked up once, after all cards are in place, and shared by the moved ones. It is null when
    // the pointer is over none of the application's widgets, which leaves them without hover.
    const QWidget *underPointer = QApplication::widgetAt(QCursor::pos());
    for (ClipboardIslandGridCard *card : std::as_const(moved))
        card->followPointer(underPointer);
}

bool ClipboardIslandPageView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search->lineEdit() && event->type() == QEvent::MouseButtonPress)
        m_state->setSearchFocused(true);
    // The press is noted, not consumed, so the line edit still handles it and places its caret.
    return QWidget::eventFilter(watched, event);
}

void ClipboardIslandPageView::resizeEvent(QResizeEvent *)
{
    relayout();
}
