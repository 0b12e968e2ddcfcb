/*
 * Draws the button that shows the current application order and, on a click, opens a menu to
 * change it. The button keeps no sort state of its own: painting, sizing and the menu each read
 * the ApplicationsGridView handed to the constructor, and picks in the menu are written straight
 * back to that page. The page is held by reference, so it has to outlive the button. Sizing and
 * painting share one set of widths and one font and have to be changed together.
 */
#include "launcher/ApplicationsToolbar.h"

#include "launcher/ApplicationsGridView.h"

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/MenuPlacement.h"
#include "kit/MenuSymbolIcon.h"
#include "kit/SymbolRegistry.h"
#include "kit/grid/GridDragHelpers.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double fieldHeight = 34;
constexpr double fieldRadius = 8;

// The corner radius stays fixed whatever the height, so at the button's 34 units this is a rounded
// rectangle with straight sides, not a half-circle capsule.
void fillCapsule(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.addRoundedRect(r, fieldRadius, fieldRadius);
    p.fillPath(path, whiteColor(0.1));
}
} // namespace

ApplicationsSortMenuButton::ApplicationsSortMenuButton(ApplicationsGridView &page, QWidget *parent)
    : QAbstractButton(parent)
    , m_page(page)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicking the button leaves keyboard focus with whichever widget has it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildMenu(this);
        // Each click builds a fresh menu, so this one has to go when it closes; otherwise they
        // would pile up as children of the button.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Under the button and inside the page: the button stands at the
        // page's trailing edge, and a menu hanging past the island would
        // close it when a pick leaves the pointer there.
        menu->popup(MenuPlacement::below(*menu, *this, m_page, 4));
    });
}

// Reads the page's state once, while building, so a menu kept around would show old check marks.
// The order of the list below is the order of the entries.
QMenu *ApplicationsSortMenuButton::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (ApplicationSortOption option : {ApplicationSortOption::recent, ApplicationSortOption::name,
                                         ApplicationSortOption::size, ApplicationSortOption::creationDate}) {
        // The name order has an image of its own instead of a registry symbol; paintEvent makes
        // the same distinction.
        const QIcon icon = option == ApplicationSortOption::name
                               ? MenuSymbolIcon::tinted(*menu, SortNameIcon::image())
                               : MenuSymbolIcon::symbol(*menu, ApplicationsGridView::sortSymbol(option));
        QAction *action = menu->addAction(icon, ApplicationsGridView::sortTitle(option));
        connect(action, &QAction::triggered, &m_page, [this, option] { m_page.chooseSort(option); });
    }
    menu->addSeparator();
    QAction *hidden = menu->addAction(QString::fromUtf8("显示隐藏的应用"));
    hidden->setCheckable(true);
    // Set before the connection below, so the initial check mark does not call back into the page.
    hidden->setChecked(m_page.showsHiddenApplications());
    connect(hidden, &QAction::toggled, &m_page, [this](bool on) { m_page.setShowsHiddenApplications(on); });
    return menu;
}

// Leading inset, icon, gap, title, gap, chevron and trailing inset add up to 60 plus the title. A
// title 52.3 wide gives 112.3, rounded up to 113 so that it is not cut. The width changes with the
// chosen order.
QSize ApplicationsSortMenuButton::sizeHint() const
{
    const QFontMetricsF fm(AppFonts::font(13, QFont::DemiBold));
    const double title = fm.horizontalAdvance(ApplicationsGridView::sortTitle(m_page.selectedSort()));
    return QSize(int(std::ceil(12 + 14 + 7 + title + 7 + 8 + 12)), int(fieldHeight));
}

void ApplicationsSortMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillCapsule(p, QRectF(rect()));
    const ApplicationSortOption option = m_page.selectedSort();
    double x = 12;
    const double mid = height() / 2.0;
    if (option == ApplicationSortOption::name) {
        const QRectF box(x, mid - SortNameIcon::height / 2, SortNameIcon::width, SortNameIcon::height);
        QPixmap mask = SortNameIcon::image().pixmap(QSize(int(SortNameIcon::width), int(SortNameIcon::height)),
                                                    devicePixelRatioF());
        // SourceIn keeps the mask's alpha and replaces its colour, which turns the image white.
        // The painter must end before the pixmap itself is drawn.
        QPainter tint(&mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(mask.rect(), Qt::white);
        tint.end();
        p.drawPixmap(box, mask, QRectF(mask.rect()));
        x += SortNameIcon::width;
    } else {
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(12, QPointF(x + 6, mid)),
                              ApplicationsGridView::sortSymbol(option), Qt::white);
        x += 12;
    }
    x += 7;
    p.setFont(AppFonts::font(13, QFont::DemiBold));
    p.setPen(Qt::white);
    const QString title = ApplicationsGridView::sortTitle(option);
    const double titleWidth = QFontMetricsF(p.font()).horizontalAdvance(title);
    // One spare unit of width keeps rounding from clipping the last glyph.
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += titleWidth + 7;
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(8, QPointF(x + 4, mid)), QStringLiteral("chevron.down"),
                          whiteColor(0.52));
}
