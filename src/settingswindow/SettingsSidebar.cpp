/*
 * Builds and runs the settings window's side column, whose middle part shows either the page list
 * or the search results. The constructor makes the page rows and connects the signals of the
 * children to the sidebar. A text change goes to refreshMode, which swaps the two lists; a click
 * on a page row or a result goes through setSelection and then out as pageSelected. Collapsing
 * flips m_collapsed at once and starts m_width, whose changes arrive in applyWidth and are passed
 * on as a progress from 0 to 1 to the rows, the collapse control and the brand card.
 */
#include "settingswindow/SettingsSidebar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/AppSurface.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/SettingsFilterField.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "settingswindow/SettingsPages.h"

namespace {

// The room between the side insets when expanded: 192 - 2 * 8 = 176. Children lay themselves out
// against this constant rather than their current width, so nothing shifts while the sidebar
// narrows; collapsed, 64 - 2 * 8 = 48 is left.
constexpr double contentWidth = 176;
constexpr double inset = 8;

QFont kitFont(const QWidget *widget, double size, QFont::Weight weight)
{
    return AppFonts::font(KitEnvironment::fontPreference(widget), size, weight);
}

const Animation &collapseAnimation()
{
    static const Animation animation = Animation::spring(0.24, 1.0, 0);
    return animation;
}

void drawSymbol(QPainter &p, const QString &name, double pointSize, const QPointF &center, const QColor &color)
{
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(pointSize, center), name, color);
}

// The title-bar strip: a double click maximises or restores the window.
class TitleStrip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // toggleMaximize returns a callable, which is run at once. A double click with another button
    // does nothing but is still accepted, so it does not travel on to the parent.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            SettingsEnvironment::toggleMaximize(this)();
        event->accept();
    }
    // QWidget ignores a press by default and would hand it to the parent; accepting it keeps the
    // strip the receiver of the click.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

// The static brand card: the application icon and its name on a warm
// gradient; it takes no clicks.
class BrandCard final : public QWidget {
public:
    explicit BrandCard(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(54);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Takes the progress as it is, without a range check; applyWidth has already clamped it to
    // 0..1.
    void setCollapseProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KitStyle style = KitStyle::of(this);
        const bool dark = style.isDark();
        const QRectF r = QRectF(rect());
        const QPainterPath shape = Painting::continuousRoundedRect(r, 12);
        // The clip is needed for the gradients, which fill the whole rectangle. It is undone by
        // the restore below before the border is stroked, so the clip edge cannot cut into the
        // line.
        p.save();
        p.setClipPath(shape);
        QLinearGradient linear(r.topLeft(), r.bottomRight());
        linear.setColorAt(0, dark ? srgbColor(0.22, 0.19, 0.14) : srgbColor(1.0, 0.985, 0.945));
        linear.setColorAt(1, dark ? srgbColor(0.17, 0.14, 0.10) : srgbColor(0.992, 0.949, 0.855));
        p.fillRect(r, linear);
        QRadialGradient radial(r.bottomRight(), 96);
        // The glow keeps its full strength within 4 points of the bottom right corner and fades to
        // nothing at 96 points.
        radial.setColorAt(4.0 / 96, srgbColor(0.92, 0.74, 0.36, dark ? 0.18 : 0.24));
        radial.setColorAt(1, srgbColor(0.92, 0.74, 0.36, 0));
        p.fillRect(r, radial);
        // Slides the icon from x = 7 to x = 5. At 5 it is centred in the collapsed card: (48 - 38)
        // / 2 = 5.
        const double iconX = 7 - 2 * m_progress;
        AppBrandIconView::paint(p, QRectF(iconX, (r.height() - 38) / 2, 38, 38), style);
        if (m_progress < 1) {
            p.setOpacity(1 - m_progress);
            p.setFont(kitFont(this, 13, QFont::DemiBold));
            p.setPen(AppColor::textPrimary().resolve(this));
            // The text box starts at 54, past the icon and its gap, and is 176 - 54 - 4 = 118 wide
            // whatever the card's present width. The name therefore stays put while it fades, and
            // the clip cuts off what no longer fits.
            p.drawText(QRectF(7 + 38 + 9, 0, contentWidth - 54 - 4, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Tarrowin"));
            p.setOpacity(1);
        }
        p.restore();
        Painting::strokeInside(p, r, 12,
                               dark ? srgbColor(0.84, 0.66, 0.30, 0.36) : srgbColor(0.87, 0.73, 0.44, 0.58), 0.8);
    }

private:
    double m_progress = 0;
};

// A symbol centred in its widget, in the tertiary text colour.
class CenteredSymbol final : public QWidget {
public:
    CenteredSymbol(const QString &name, double size, QWidget *parent) : QWidget(parent), m_name(name), m_size(size)
    {
        // Rounds the symbol size up and leaves 4 points of air, so a size of 16 gives a height of
        // 20.
        setFixedHeight(int(std::ceil(size)) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawSymbol(p, m_name, m_size, QRectF(rect()).center(), AppColor::textTertiary().resolve(this));
    }

private:
    QString m_name;
    double m_size;
};

// Wraps `content` in a frameless, transparent scroll area without visible scroll bars; scrolling
// by wheel or from code still works.
QScrollArea *makeScrollArea(QWidget *parent, QWidget *content)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Hands `content` over to the scroll area, which becomes its parent and deletes it; callers
    // may create it without a parent. The background flag below has to be cleared after this call,
    // because this call is what sets it.
    area->setWidget(content);
    // The scroll area makes its content fill its background (the palette's
    // light window colour); the sidebar's material must show through.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

// ---- SidebarItemView --------------------------------------------------------

SidebarItemView::SidebarItemView(const QString &title, const QString &systemName,
                                 const std::optional<QColor> &badgeColor, QWidget *parent)
    : HoverTracking(parent), m_title(title), m_systemName(systemName), m_badgeColor(badgeColor),
      m_pressOpacity(new AnimatedValue(1, this))
{
    setFixedHeight(int(rowHeight));
    // As wide as the sidebar gives, down to the collapsed icon pill (a
    // button's own policy would keep the expanded width and run the
    // selected fill into the collapsed sidebar's edge).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The icon box with 12 on both sides, 48 in all: just what the collapsed sidebar leaves, so
    // the icon ends up centred without moving.
    setMinimumWidth(12 + 24 + 12);
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::ArrowCursor);
    // Repaints the row on each step of the release animation; paintEvent reads the value through
    // currentOpacity.
    connect(m_pressOpacity, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

SidebarItemView::~SidebarItemView() = default;

// Tooltip and accessible name change along with the title, since they are what still names the row
// once the title has faded out. The collapse control uses this to switch its label.
void SidebarItemView::setTitle(const QString &title)
{
    m_title = title;
    setToolTip(title);
    setAccessibleName(title);
    update();
}

void SidebarItemView::setSelected(bool selected)
{
    // setSelection calls this on all page rows; leaving early spares those that do not change a
    // repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SidebarItemView::setCollapseProgress(double progress)
{
    // Clamped so that titleOpacity stays within 0..1.
    m_collapseProgress = std::clamp(progress, 0.0, 1.0);
    update();
}

// A held button is drawn at the pressed value directly, which also covers a press by keyboard,
// where event() sets nothing. If the pointer is dragged off while held, isDown() turns false but
// m_pressOpacity still has the pressed value, so the row stays dimmed until the release.
double SidebarItemView::currentOpacity() const
{
    return isDown() ? pressedOpacity : m_pressOpacity->value();
}

QSize SidebarItemView::sizeHint() const
{
    return {int(contentWidth), int(rowHeight)};
}

bool SidebarItemView::event(QEvent *event)
{
    // The base class goes first, so on a release the clicked handlers have already run when the
    // fade starts. A handler must therefore not delete the row directly, as its members are used
    // after this call.
    const bool result = QAbstractButton::event(event);
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressOpacity->setWithoutAnimation(pressedOpacity);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressOpacity->set(1, AppMotion::unlessReduced(AppMotion::instant(), Theme::instance().reduceMotion()));
    }
    return result;
}

void SidebarItemView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The title's box below is wider than the row, so this clip is what keeps the text inside it.
    p.setClipRect(rect());
    p.setOpacity(currentOpacity());
    const KitStyle style = KitStyle::of(this);
    const QRectF r(0, 0, width(), height());
    // Selection wins over hover: a selected row keeps its accent fill under the pointer.
    if (m_selected)
        p.fillPath(Painting::continuousRoundedRect(r, 8), AppColor::accent().resolve(style));
    else if (isHovering())
        p.fillPath(Painting::continuousRoundedRect(r, 8), AppColor::controlFillHover().resolve(style));

    const QRectF iconBox(12, (height() - 24) / 2.0, 24, 24);
    if (m_badgeColor) {
        // Centres the 22-point badge in the 24-point icon box. In a row 32 high the box is centred
        // on (24, 16), which puts the badge's corner at (13, 5).
        const QPointF origin(iconBox.center().x() - 11, iconBox.center().y() - 11);
        AppleSettingsIconBadge::paint(p, origin, 22, m_systemName, *m_badgeColor, 0.49 * 22, style.colorScheme);
        if (m_selected)
            Painting::strokeInside(p, QRectF(origin, QSizeF(22, 22)), 5.5, whiteColor(0.36), 0.75);
    } else {
        drawSymbol(p, m_systemName, 14, iconBox.center(),
                   m_selected ? whiteColor() : AppColor::textSecondary().resolve(style));
    }
    if (m_collapseProgress < 1) {
        // setOpacity replaces the earlier value instead of multiplying it, so the press dimming
        // has to be included again. Pressed and halfway collapsed, the title is drawn at 0.84 *
        // 0.5 = 0.42.
        p.setOpacity(currentOpacity() * titleOpacity());
        p.setFont(kitFont(this, 13, m_selected ? QFont::DemiBold : QFont::Medium));
        p.setPen(m_selected ? whiteColor() : AppColor::textPrimary().resolve(style));
        // The fixed width of 400 keeps the title from being laid out anew as the row shrinks; it
        // is cut at the row's edge instead.
        p.drawText(QRectF(12 + 24 + 9, 0, 400, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }
}

// ---- SettingsSearchField ----------------------------------------------------

namespace {
class ClearButton final : public QAbstractButton {
public:
    explicit ClearButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(16, 16);
        setAccessibleName(QStringLiteral("清除搜索"));
        setCursor(Qt::ArrowCursor);
        // Clicking the button must not take the keyboard focus from the line edit, so typing can
        // go on right after clearing.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawSymbol(p, QStringLiteral("xmark.circle.fill"), 12, QRectF(rect()).center(),
                   AppColor::textTertiary().resolve(this));
    }
};

} // namespace

SettingsSearchField::SettingsSearchField(QWidget *parent) : HoverTracking(parent)
{
    setFixedHeight(int(fieldHeight));
    setAttribute(Qt::WA_Hover);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("搜索"));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_clear = new ClearButton(this);
    // Clearing emits textChanged, and that signal hides this button and brings the page list back;
    // nothing more is needed here.
    connect(m_clear, &QAbstractButton::clicked, m_edit, [this] { m_edit->clear(); });
    connect(m_edit, &QLineEdit::textChanged, this, [this] { updateChildren(); });
    updateChildren();
}

// Changes the field's look and labels and leaves the text alone; toggleSidebar empties the text
// before it collapses. Collapsed, the field has no visible edit, so a tooltip and an accessible
// name say what the button does.
void SettingsSearchField::setCollapsed(bool collapsed)
{
    if (m_collapsed == collapsed)
        return;
    m_collapsed = collapsed;
    setToolTip(collapsed ? QStringLiteral("搜索设置") : QString());
    setAccessibleName(collapsed ? QStringLiteral("搜索设置") : QString());
    updateChildren();
    update();
}

void SettingsSearchField::updateChildren()
{
    m_edit->setFont(kitFont(this, 12.5, QFont::Normal));
    applySettingsFieldTextColors(*m_edit, *this);
    m_edit->setVisible(!m_collapsed);
    m_clear->setVisible(!m_collapsed && !m_edit->text().isEmpty());
    // Has to come last, because the layout reads whether the clear button is visible. It is called
    // directly with a null event, so resizeEvent must go on ignoring its argument.
    resizeEvent(nullptr);
}

void SettingsSearchField::resizeEvent(QResizeEvent *)
{
    const int editX = 12 + 24 + 6;
    // With the clear button shown, the edit gives up its 16 points, the 8 to its right and a gap
    // of 6: 176 - 42 - 30 = 104 wide, ending at 146, with the button at 152. Without it the edit
    // is 176 - 42 - 8 = 126 wide.
    const int clearWidth = m_clear->isVisible() ? 16 + 8 + 6 : 8;
    m_edit->setGeometry(editX, 0, std::max(0, int(contentWidth) - editX - clearWidth), height());
    m_clear->move(int(contentWidth) - 8 - 16, (height() - 16) / 2);
}

void SettingsSearchField::mousePressEvent(QMouseEvent *event)
{
    // Collapsed, the field acts as a button and only asks; the sidebar answers the signal by
    // expanding and focusing the edit.
    if (m_collapsed && event->button() == Qt::LeftButton) {
        emit expandRequested();
        event->accept();
        return;
    }
    // A press beside the edit, such as on the magnifier, still puts the cursor in it.
    if (!m_collapsed)
        m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void SettingsSearchField::paintEvent(QPaintEvent *)
{
    // Again on every repaint: a switch between light and dark repaints
    // every widget and changes nothing else here.
    applySettingsFieldTextColors(*m_edit, *this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    // Moved in by half the 0.6 pen width so that the outline lies wholly inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    QColor fill;
    if (m_collapsed && isHovering())
        fill = AppColor::controlFillHover().resolve(style);
    else
        fill = style.isDark() ? whiteColor(0.08) : blackColor(0.055);
    const QPainterPath path = Painting::continuousRoundedRect(r, 8);
    p.fillPath(path, fill);
    p.setPen(QPen(AppColor::border().resolve(style), 0.6));
    p.drawPath(path);
    // The centre at x = 24 is the middle of the collapsed field (48 / 2) and the same column as
    // the row icons, so the magnifier does not move when the sidebar collapses.
    drawSymbol(p, QStringLiteral("magnifyingglass"), 12, QPointF(12 + 12, height() / 2.0),
               (m_collapsed && isHovering()) ? AppColor::textPrimary().resolve(style)
                                           : AppColor::textTertiary().resolve(style));
}

// ---- SettingsSearchResultRow ------------------------------------------------

SettingsSearchResultRow::SettingsSearchResultRow(const SettingsSearchEntry &entry, QWidget *parent)
    : QAbstractButton(parent), m_entry(entry)
{
    setAccessibleName(entry.title);
    setFixedHeight(40);
    // Leaves the keyboard focus in the search field when a result is clicked; selectSearchEntry
    // then clears it on purpose.
    setFocusPolicy(Qt::NoFocus);
}

void SettingsSearchResultRow::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

QSize SettingsSearchResultRow::sizeHint() const
{
    return {int(contentWidth), 40};
}

void SettingsSearchResultRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    const QRectF r(0, 0, width(), height());
    if (m_highlighted)
        p.fillPath(Painting::continuousRoundedRect(r, 8), AppColor::accentSoft().resolve(style));
    AppleSettingsIconBadge::paint(p, QPointF(8, (height() - 22) / 2.0), 22, SettingsPages::sidebarIcon(m_entry.page),
                                  SettingsPages::badgeColor(m_entry.page), 0.49 * 22, style.colorScheme);
    // Text starts past the badge and its gap, at 39. In a row 176 wide that leaves 176 - 39 - 8 =
    // 129 points, and longer texts are elided to fit.
    const double textX = 8 + 22 + 9;
    const double textWidth = width() - textX - 8;
    const QFont titleFont = kitFont(this, 12.5, QFont::Medium);
    const QFont subtitleFont = kitFont(this, 10.5, QFont::Normal);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = QFontMetricsF(subtitleFont).height();
    // Centres the two lines as one block with 1 point between them. Line heights of 16 and 13, for
    // example, would give (40 - 16 - 1 - 13) / 2 = 5.
    const double top = (height() - titleHeight - 1 - subtitleHeight) / 2;
    p.setFont(titleFont);
    p.setPen(AppColor::textPrimary().resolve(style));
    p.drawText(QRectF(textX, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(m_entry.title, Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen(AppColor::textSecondary().resolve(style));
    p.drawText(QRectF(textX, top + titleHeight + 1, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(subtitleFont).elidedText(m_entry.subtitle, Qt::ElideRight, textWidth));
}

// ---- SettingsSidebar --------------------------------------------------------

const QList<SettingsSidebar::NavigationGroup> &SettingsSidebar::navigationGroups()
{
    // Sets both the order of the rows and where the dividers fall. A page not listed here gets no
    // row: rowFor returns null for it, and selecting it scrolls nothing.
    static const QList<NavigationGroup> groups{
        {QStringLiteral("core"), {SettingsPage::home, SettingsPage::todo, SettingsPage::music, SettingsPage::quickApps}},
        {QStringLiteral("automation"),
         {SettingsPage::clipboard, SettingsPage::finderMenu, SettingsPage::shortcuts, SettingsPage::notifications}},
        {QStringLiteral("system"), {SettingsPage::general, SettingsPage::about}},
    };
    return groups;
}

SettingsSidebar::SettingsSidebar(SettingsPage selection, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_width(new AnimatedValue(expandedWidth, this))
{
    setFixedWidth(int(expandedWidth));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_strip = new TitleStrip(this);
    m_strip->setFixedHeight(int(stripHeight));
    column->addWidget(m_strip);

    auto *searchHolder = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchHolder);
    searchLayout->setContentsMargins(int(inset), 0, int(inset), int(inset));
    m_search = new SettingsSearchField(searchHolder);
    searchLayout->addWidget(m_search);
    column->addWidget(searchHolder);
    connect(m_search, &SettingsSearchField::expandRequested, this, &SettingsSidebar::expandAndFocusSearch);
    // refreshMode uses the brand card and both lists, which are created further down, so the text
    // must not change before the constructor is done. The field made its own connection to this
    // signal earlier, so its clear button is updated first.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshMode(); });

    auto *brandHolder = new QWidget(this);
    auto *brandLayout = new QHBoxLayout(brandHolder);
    brandLayout->setContentsMargins(int(inset), 2, int(inset), int(inset));
    m_brand = new BrandCard(brandHolder);
    brandLayout->addWidget(m_brand);
    column->addWidget(brandHolder);

    auto *pages = new QWidget;
    auto *pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setContentsMargins(int(inset), 4, int(inset), 4);
    pagesLayout->setSpacing(12);
    bool first = true;
    for (const NavigationGroup &group : navigationGroups()) {
        // A divider goes before each group except the first, so three groups get two.
        if (!first) {
            auto *rule = new InsetDivider(8, 0, pages);
            // The same values as the expanded case in setCollapsed, which swaps the last one
            // between 160 and 32; change both places together.
            rule->setLine({0.25, 0.5, 160});
            m_groupRules << rule;
            pagesLayout->addWidget(rule);
        }
        first = false;
        auto *groupLayout = new QVBoxLayout;
        groupLayout->setSpacing(3);
        for (SettingsPage page : group.pages) {
            auto *row = new SidebarItemView(SettingsPages::title(page), SettingsPages::sidebarIcon(page),
                                            SettingsPages::badgeColor(page), pages);
            row->setSelected(page == m_selection);
            // Stores the page on the row as an int; setSelection and rowFor find rows by comparing
            // this property.
            row->setProperty("settingsPage", int(page));
            connect(row, &QAbstractButton::clicked, this, [this, page] {
                // The selection is updated before the signal goes out, so a receiver that asks for
                // selection() gets the new page.
                setSelection(page);
                emit pageSelected(page);
            });
            m_rows << row;
            groupLayout->addWidget(row);
        }
        pagesLayout->addLayout(groupLayout);
    }
    // Takes up spare height below the last group, so that the rows stay at the top instead of
    // spreading out.
    pagesLayout->addStretch(1);
    m_pageList = makeScrollArea(this, pages);
    column->addWidget(m_pageList, 1);
    // Laid out or resized: the selected row is brought back into view.
    m_pageList->viewport()->installEventFilter(this);
    pages->installEventFilter(this);

    auto *results = new QWidget;
    m_resultsLayout = new QVBoxLayout(results);
    m_resultsLayout->setContentsMargins(int(inset), 4, int(inset), 4);
    m_resultsLayout->setSpacing(3);
    m_results = makeScrollArea(this, results);
    // There is no query yet. From here on refreshMode shows one of the two lists at a time, and as
    // both have stretch 1, the one on show gets all the leftover height.
    m_results->hide();
    column->addWidget(m_results, 1);

    auto *bottomRule = new InsetDivider(0, 0, this);
    bottomRule->setLine({0.25});
    column->addWidget(bottomRule);

    auto *collapseHolder = new QWidget(this);
    auto *collapseLayout = new QHBoxLayout(collapseHolder);
    collapseLayout->setContentsMargins(int(inset), int(inset), int(inset), int(inset));
    // Not part of m_rows: setSelection must not touch it, and applyWidth passes it the progress
    // separately.
    m_collapse = new SidebarItemView(QStringLiteral("收起边栏"), QStringLiteral("sidebar.left"), std::nullopt,
                                     collapseHolder);
    collapseLayout->addWidget(m_collapse);
    column->addWidget(collapseHolder);
    connect(m_collapse, &QAbstractButton::clicked, this, &SettingsSidebar::toggleSidebar);

    connect(m_width, &AnimatedValue::changed, this, [this](double w) { applyWidth(w); });
}

SettingsSidebar::~SettingsSidebar() = default;

void SettingsSidebar::setSelection(SettingsPage page)
{
    m_selection = page;
    for (SidebarItemView *row : m_rows)
        row->setSelected(row->property("settingsPage").toInt() == int(page));
    // Marks the hidden result rows as well. The list stays empty until the first search.
    for (SettingsSearchResultRow *row : m_allResultRows)
        row->setHighlighted(row->entry().page == page);
    revealSelection();
}

void SettingsSidebar::revealSelection()
{
    // Skipped while the search results cover the page list; refreshMode calls this again when the
    // list returns.
    if (SidebarItemView *row = rowFor(m_selection); row && m_pageList->isVisible())
        m_pageList->ensureWidgetVisible(row, 0, 4);
}

bool SettingsSidebar::eventFilter(QObject *watched, QEvent *event)
{
    // Once the scroll area has taken the new size in (its range follows
    // the resize this event announces).
    if (event->type() == QEvent::Resize && (watched == m_pageList->viewport() || watched == m_pageList->widget())
        && !m_revealPending) {
        // One resize of the window can reach both watched widgets; the flag folds such events into
        // a single queued reveal.
        m_revealPending = true;
        // With `this` as the context object, Qt drops the queued call if the sidebar is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this] {
            m_revealPending = false;
            revealSelection();
        }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

SidebarItemView *SettingsSidebar::rowFor(SettingsPage page) const
{
    for (SidebarItemView *row : m_rows) {
        if (row->property("settingsPage").toInt() == int(page))
            return row;
    }
    return nullptr;
}

double SettingsSidebar::currentWidth() const
{
    return m_width->value();
}

QString SettingsSidebar::searchText() const
{
    return m_search->lineEdit()->text();
}

void SettingsSidebar::setSearchText(const QString &text)
{
    m_search->lineEdit()->setText(text);
}

// A collapsed sidebar has no query, whatever text the field holds, and a text that trimmedQuery
// reduces to nothing does not count either.
bool SettingsSidebar::hasSearchQuery() const
{
    return !m_collapsed && !SettingsSearch::trimmedQuery(searchText()).isEmpty();
}

QList<SettingsSearchEntry> SettingsSidebar::filteredSearchEntries() const
{
    if (m_collapsed)
        return {};
    return SettingsSearch::filtered(searchText());
}

void SettingsSidebar::selectSearchEntry(const SettingsSearchEntry &entry)
{
    // Must come before setSelection: emptying the text runs refreshMode, which shows the page list
    // again, and revealSelection scrolls only a visible list.
    setSearchText(QString());
    m_search->lineEdit()->clearFocus();
    setSelection(entry.page);
    emit pageSelected(entry.page);
}

void SettingsSidebar::toggleSidebar()
{
    if (!m_collapsed) {
        // Empties the search so that expanding again starts with the page list and not with old
        // results.
        setSearchText(QString());
        m_search->lineEdit()->clearFocus();
    }
    setCollapsed(!m_collapsed);
}

void SettingsSidebar::expandAndFocusSearch()
{
    // First, because it makes the line edit visible again so that it can take the focus. If the
    // sidebar is already expanded, this returns early and just the focus moves.
    setCollapsed(false);
    m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void SettingsSidebar::setCollapsed(bool collapsed)
{
    if (m_collapsed == collapsed)
        return;
    // Set before refreshMode runs, since hasSearchQuery reads it. Labels, the search field and the
    // dividers switch at once; the width and the fading titles follow through m_width.
    m_collapsed = collapsed;
    m_collapse->setTitle(collapsed ? QStringLiteral("展开边栏") : QStringLiteral("收起边栏"));
    m_search->setCollapsed(collapsed);
    for (QWidget *rule : m_groupRules)
        static_cast<InsetDivider *>(rule)->setLine({0.25, 0.5, collapsed ? 32.0 : 160.0});
    m_width->set(collapsed ? collapsedWidth : expandedWidth,
                 AppMotion::unlessReduced(collapseAnimation(), Theme::instance().reduceMotion()));
    refreshMode();
}

// Runs for each change of the animated width. The widget gets a whole number of points, while the
// progress uses the exact width so that the fade stays smooth. A width of 128 gives (192 - 128) /
// (192 - 64) = 0.5.
void SettingsSidebar::applyWidth(double width)
{
    setFixedWidth(int(std::lround(width)));
    const double progress = std::clamp((expandedWidth - width) / (expandedWidth - collapsedWidth), 0.0, 1.0);
    for (SidebarItemView *row : m_rows)
        row->setCollapseProgress(progress);
    m_collapse->setCollapseProgress(progress);
    // m_brand is held as a plain QWidget because BrandCard is local to this source file. The cast
    // holds as long as the constructor stores a BrandCard there.
    static_cast<BrandCard *>(m_brand)->setCollapseProgress(progress);
}

void SettingsSidebar::refreshMode()
{
    const bool searching = hasSearchQuery();
    m_results->setVisible(searching);
    m_pageList->setVisible(!searching);
    // Hides the holder and not just the card, so its margins go too: 2 + 54 + 8 = 64 points are
    // freed for the results.
    m_brand->parentWidget()->setVisible(!searching);
    if (searching)
        rebuildResults();
    else
        revealSelection();
}

void SettingsSidebar::rebuildResults()
{
    // Every entry has one row, made on the first search; a keystroke only
    // shows and hides them.
    QWidget *holder = m_results->widget();
    // Empty only before the first search, so the block and the rows are created and connected
    // once.
    if (m_allResultRows.isEmpty()) {
        m_noResultsBlock = new QWidget(holder);
        auto *layout = new QVBoxLayout(m_noResultsBlock);
        layout->setContentsMargins(0, 36, 0, 0);
        layout->setSpacing(6);
        auto *icon = new CenteredSymbol(QStringLiteral("magnifyingglass"), 16, m_noResultsBlock);
        auto *text = new QLabel(QStringLiteral("未找到相关设置"), m_noResultsBlock);
        text->setObjectName(QStringLiteral("noResultsText"));
        text->setAlignment(Qt::AlignHCenter);
        text->setFont(kitFont(this, 12, QFont::Normal));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, AppColor::textSecondary().resolve(this));
        text->setPalette(palette);
        layout->addWidget(icon);
        layout->addWidget(text);
        m_resultsLayout->addWidget(m_noResultsBlock);
        for (const SettingsSearchEntry &entry : SettingsSearch::entries()) {
            auto *row = new SettingsSearchResultRow(entry, holder);
            // The lambda keeps its own copy of the entry, so a click does not depend on the list
            // being looped over.
            connect(row, &QAbstractButton::clicked, this, [this, entry] { selectSearchEntry(entry); });
            m_allResultRows << row;
            m_resultsLayout->addWidget(row);
        }
        // Added after the last row, so a short set of results stays at the top.
        m_resultsLayout->addStretch(1);
    }
    const QList<SettingsSearchEntry> entries = filteredSearchEntries();
    m_resultRows.clear();
    for (SettingsSearchResultRow *row : m_allResultRows) {
        // Rows are matched by id, so ids have to be unique: entries sharing one would be shown
        // together. The rows keep the order of SettingsSearch::entries(), whatever order the
        // filter returns.
        const bool shown = std::any_of(entries.begin(), entries.end(),
                                       [row](const SettingsSearchEntry &e) { return e.id == row->entry().id; });
        row->setVisible(shown);
        if (shown) {
            // Needed here as well as in setSelection, because rows made by the first search start
            // out without a highlight.
            row->setHighlighted(row->entry().page == m_selection);
            m_resultRows << row;
        }
    }
    m_noResultsBlock->setVisible(entries.isEmpty());
    // noResultsView reports this pointer, null when something matched; m_noResultsBlock keeps the
    // block itself for the next search.
    m_noResults = entries.isEmpty() ? m_noResultsBlock : nullptr;
}

void SettingsSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColor::sidebarBackground().resolve(this));
    // Drawn after the background, over its last point: with a width of 192 the line covers x = 191
    // to 192.
    p.fillRect(QRectF(width() - 1, 0, 1, height()), AppColor::divider().resolve(this));
}
