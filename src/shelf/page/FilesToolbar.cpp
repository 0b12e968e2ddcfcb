/*
 * Draws and runs the row above the file grid: breadcrumb, search field and two menus that act on
 * the page's FileDataProvider. Clicks and typing go out to the page or the provider, and the
 * handlers here do not touch the faces themselves; a change shows when sync() next runs, which
 * reads the provider, refills the faces and ends in relayout(). Besides outside callers, the
 * constructor and every resize run sync(). The breadcrumb's separators are not widgets: relayout()
 * records where they go and paintEvent() draws them, so both must agree on their size.
 */
#include "shelf/page/FilesToolbar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QFocusEvent>
#include <QMenu>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QPainterPath>

#include <cmath>

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/KeyboardReturn.h"
#include "kit/IslandSearchField.h"
#include "kit/MenuSymbolIcon.h"
#include "kit/SymbolRegistry.h"
#include "kit/grid/GridDragHelpers.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridView.h"
#include "kit/WindowActivation.h"

namespace {
// Titles are decoded as UTF-8 and symbols as Latin-1 where they are used, so symbol names must
// stay plain ASCII.
struct CategoryEntry {
    FileCategory category;
    const char *title;
    const char *symbol;
};
// The menu lists the rows in this order, and the first row is also what entryFor() falls back to,
// so `all` has to stay on top.
constexpr CategoryEntry categories[] = {
    {FileCategory::all, "所有", "line.3.horizontal.decrease.circle"},
    {FileCategory::image, "图片", "photo"},
    {FileCategory::document, "文档", "doc.text"},
    {FileCategory::video, "视频", "film"},
    {FileCategory::audio, "音频", "waveform"},
    {FileCategory::other, "其他", "ellipsis.circle"},
};
struct SortEntry {
    FileSortOption option;
    const char *title;
    const char *symbol; // empty: the "Aa" image
};
// `symbol` may be empty but not null: the callers look at its first character to choose between a
// symbol and the image.
constexpr SortEntry sorts[] = {
    {FileSortOption::name, "名称", ""},
    {FileSortOption::date, "日期", "calendar"},
    {FileSortOption::size, "大小", "externaldrive"},
    {FileSortOption::kind, "类型", "square.grid.2x2"},
};

// Returns a reference into the static table, so it stays valid after the call. A value with no row
// gets the first one, which keeps the face filled instead of failing.
const CategoryEntry &entryFor(FileCategory c)
{
    for (const CategoryEntry &e : categories)
        if (e.category == c)
            return e;
    return categories[0];
}
const SortEntry &entryFor(FileSortOption o)
{
    for (const SortEntry &e : sorts)
        if (e.option == o)
            return e;
    return sorts[0];
}

IslandSearchField::Look searchLook()
{
    IslandSearchField::Look look;
    look.design = FontDesign::rounded;
    return look;
}

// Used both to measure and to draw an entry. The two must match: the active entry is bolder, so
// the same text can need more room than in an inactive one.
QFont breadcrumbFont(bool active, bool compact)
{
    return AppFonts::font(compact ? 10 : 12, active ? QFont::Bold : QFont::DemiBold, FontDesign::rounded);
}

// The "…" face of the menu of the levels in between.
class AncestorsButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // relayout() writes out the same 24 by 30 instead of asking here, so the two have to change
    // together.
    QSize sizeHint() const override { return QSize(24, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(12, QRectF(rect()).center()), QStringLiteral("ellipsis"),
                              whiteColor(0.9));
    }
};

} // namespace

// ---- breadcrumb entry ------------------------------------------------------------------------

FilesBreadcrumbButton::FilesBreadcrumbButton(const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    // A click goes to the folder and leaves the keyboard with the search.
    setFocusPolicy(Qt::NoFocus);
    HandCursor::install(this);
}

// All three values feed sizeHint(), so the entry must be placed again afterwards. The toolbar
// positions its children by hand, which is why sync() calls relayout() only after it has set the
// entries.
void FilesBreadcrumbButton::setEntry(const QString &text, bool active, bool compact)
{
    setText(text);
    setAccessibleName(text);
    m_active = active;
    m_compact = compact;
    updateGeometry();
    update();
}

QSize FilesBreadcrumbButton::sizeHint() const
{
    const double icon = m_compact ? 10 : 11;
    const double spacing = m_compact ? 5 : 6;
    const double inset = m_compact ? 7 : 9;
    // Both insets, the icon, the gap and the text. In the regular form a text 60.2 wide gives 18 +
    // 11 + 6 + 60.2 = 95.2, rounded up to 96; rounding down would cut the name even when there is
    // room. paintEvent() repeats these three sizes and must keep the same values.
    const double w = 2 * inset + icon + spacing + QFontMetricsF(breadcrumbFont(m_active, m_compact)).horizontalAdvance(text());
    return QSize(int(std::ceil(w)), 30);
}

void FilesBreadcrumbButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(bg, whiteColor(m_active ? 0.14 : 0.10));
    const QColor ink = m_active ? whiteColor(1) : whiteColor(0.9);
    const double icon = m_compact ? 10 : 11;
    const double spacing = m_compact ? 5 : 6;
    const double inset = m_compact ? 7 : 9;
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(icon, QPointF(inset + icon / 2, height() / 2.0)), m_symbol, ink);
    const QFont font = breadcrumbFont(m_active, m_compact);
    p.setFont(font);
    p.setPen(ink);
    const double x = inset + icon + spacing;
    // What is left for the name between icon and right inset. At the 96 of the example in
    // sizeHint() it is 96 - 26 - 9 = 61, enough for 60.2, so nothing is cut. When relayout()
    // squeezes the entry below its insets, it stops at 0 rather than going negative.
    const double room = std::max(0.0, width() - x - inset);
    // The rectangle is one point wider than the room the text is cut to, so rounding does not clip
    // the last letter.
    p.drawText(QRectF(x, 0, room + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text(), Qt::ElideMiddle, room));
}

// ---- menu face --------------------------------------------------------------------------------

FilesToolbarMenuButton::FilesToolbarMenuButton(QWidget *parent) : QAbstractButton(parent)
{
    // A click leaves the keyboard with the search field: after the menu,
    // typing goes on there.
    setFocusPolicy(Qt::NoFocus);
    HandCursor::install(this);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// Only stores and repaints; the button's size comes from relayout(), not from the title. A
// non-null `icon` wins over `symbol` when painting.
void FilesToolbarMenuButton::setFace(const QString &symbol, const QIcon &icon, const QString &title, bool showTitle)
{
    m_symbol = symbol;
    m_icon = icon;
    m_title = title;
    m_showTitle = showTitle;
    update();
}

// Returns the menu while it is still open, since popup() does not wait for a choice, or null when
// no builder is set. The menu deletes itself on closing, so a caller must not hold the pointer
// beyond that. The builder has to return a menu, as the result is used unchecked.
QMenu *FilesToolbarMenuButton::openMenu()
{
    if (!buildMenu)
        return nullptr;
    QMenu *menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
    return menu;
}

void FilesToolbarMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(bg, whiteColor(0.10));
    const QFont titleFont = AppFonts::font(13, QFont::DemiBold, FontDesign::rounded);
    const double titleWidth = m_showTitle ? QFontMetricsF(titleFont).horizontalAdvance(m_title) : 0;
    // Icon slot 14, gap 7, title with its own gap 7, chevron slot 8, centred as one group. With a
    // title 26 wide that is 62, so in a button of 88 it starts at 13; without a title it is 29, so
    // in one of 40 it starts at 5.5.
    const double total = 14 + 7 + (m_showTitle ? titleWidth + 7 : 0) + 8;
    double x = (width() - total) / 2;
    const double cy = height() / 2.0;
    if (!m_icon.isNull()) {
        // A template image: its shape in white.
        const double dpr = devicePixelRatioF();
        QPixmap tinted = m_icon.pixmap(QSize(18, 16), dpr);
        {
            // The inner block ends this painter before the pixmap is drawn below, since a pixmap
            // must not be painted on and read at once. SourceIn keeps the image's alpha and
            // replaces its colour.
            QPainter t(&tinted);
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(QRectF(0, 0, 18, 16), whiteColor(1));
        }
        // The image is 18 wide in a slot of 14, so it starts 2 to the left to share the centre x +
        // 7 with a symbol drawn in its place.
        p.drawPixmap(QRectF(x - 2, cy - 8, 18, 16), tinted, QRectF(tinted.rect()));
    }
    else
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(12, QPointF(x + 7, cy)), m_symbol, whiteColor(1));
    x += 14 + 7;
    if (m_showTitle) {
        p.setFont(titleFont);
        p.setPen(whiteColor(1));
        p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        x += titleWidth + 7;
    }
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(8, QPointF(x + 4, cy)), QStringLiteral("chevron.down"),
                          whiteColor(0.55));
}

// ---- toolbar ----------------------------------------------------------------------------------

FilesToolbar::FilesToolbar(FilesGridView &page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_root(new FilesBreadcrumbButton(QStringLiteral("externaldrive.fill"), this))
    , m_ancestors(new AncestorsButton(this))
    , m_current(new FilesBreadcrumbButton(QStringLiteral("folder.fill"), this))
    , m_search(new IslandSearchField(QString::fromUtf8("搜索文件"), QString::fromUtf8("搜索文件…"),
                                     searchLook(), this))
    , m_category(new FilesToolbarMenuButton(this))
    , m_sort(new FilesToolbarMenuButton(this))
{
    // `page` is kept as a reference and used by nearly every handler, so it must outlive the
    // toolbar's use of it.
    setObjectName(QStringLiteral("FilesToolbar"));
    m_ancestors->setAccessibleName(QString::fromUtf8("上级文件夹"));
    m_ancestors->setFocusPolicy(Qt::NoFocus);
    HandCursor::install(m_ancestors);
    connect(m_root, &QAbstractButton::clicked, this, [this] { m_page.navigateToDirectory(m_page.provider().navigationRoot()); });
    // Asks for the path at the time of the click, so it goes to the folder the provider is in
    // then, not to one remembered from the last sync().
    connect(m_current, &QAbstractButton::clicked, this, [this] {
        const QList<FilePathSegment> segments = m_page.provider().pathSegments();
        if (!segments.isEmpty())
            m_page.navigateToDirectory(segments.last().url);
    });
    connect(m_ancestors, &QAbstractButton::clicked, this, [this] {
        // Built anew for each click, so its entries follow the path of that moment; it deletes
        // itself on closing.
        QMenu *menu = buildAncestorsMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_ancestors->mapToGlobal(QPoint(0, m_ancestors->height())));
    });

    m_search->setObjectName(QStringLiteral("FilesSearchField"));
    QLineEdit *edit = m_search->lineEdit();
    // Only a click focuses the field: activating the panel for a selected
    // file must leave Space to the preview.
    edit->setFocusPolicy(Qt::ClickFocus);
    // Lets eventFilter() see the field's focus changes and presses before the field does.
    edit->installEventFilter(this);
    connect(m_search, &IslandSearchField::pressed, this, [this] { m_page.setSearchFocused(true); });
    // textEdited comes only from the user's own edits, unlike textChanged. The setText() in sync()
    // therefore does not come back here as a new search.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) { m_page.provider().setSearchText(text); });
    connect(m_search->clearButton(), &QAbstractButton::clicked, this,
            [this] { m_page.provider().setSearchText(QString()); });

    // The builders run at each opening, so the check mark for removed items is read afresh every
    // time.
    m_category->buildMenu = [this](QWidget *parent) { return buildCategoryMenu(parent); };
    m_sort->buildMenu = [this](QWidget *parent) { return buildSortMenu(parent); };
    // Needs all the children and the page in place, so it comes last.
    sync();
}

QLineEdit *FilesToolbar::searchLineEdit() const
{
    return m_search->lineEdit();
}

QAbstractButton *FilesToolbar::clearButton() const
{
    return m_search->clearButton();
}

bool FilesToolbar::isCompact() const
{
    return FilesGridView::isCompactToolbar(width());
}

// The category actions only pass a choice to the provider; the chosen one is not marked in the
// menu, the button's face shows it. The handlers hold the page weakly and do nothing if it is gone
// by the time they run.
QMenu *FilesToolbar::buildCategoryMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QPointer<FilesGridView> page(&m_page);
    for (const CategoryEntry &e : categories) {
        const FileCategory c = e.category;
        menu->addAction(MenuSymbolIcon::symbol(*menu, QString::fromLatin1(e.symbol)), QString::fromUtf8(e.title), menu, [page, c] {
            if (page)
                page->provider().setCategory(c);
        });
    }
    menu->addSeparator();
    QAction *removed = menu->addAction(QString::fromUtf8("显示已移除项目"));
    removed->setCheckable(true);
    // Set before toggled is connected, so showing the present state does not write it back to the
    // provider.
    removed->setChecked(m_page.provider().showsRemovedFiles());
    connect(removed, &QAction::toggled, menu, [page](bool on) {
        if (page)
            page->provider().setShowsRemovedFiles(on);
    });
    return menu;
}

QMenu *FilesToolbar::buildSortMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QPointer<FilesGridView> page(&m_page);
    for (const SortEntry &e : sorts) {
        const FileSortOption o = e.option;
        // An empty symbol, as in the name row, takes the drawn image; the others take their named
        // symbol.
        const QIcon icon = *e.symbol ? MenuSymbolIcon::symbol(*menu, QString::fromLatin1(e.symbol))
                                      : MenuSymbolIcon::tinted(*menu, SortNameIcon::image());
        menu->addAction(icon, QString::fromUtf8(e.title), menu, [page, o] {
            if (page)
                page->provider().setSortOption(o);
        });
    }
    return menu;
}

QMenu *FilesToolbar::buildAncestorsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QPointer<FilesGridView> page(&m_page);
    const FilesGridView::Breadcrumb crumb = FilesGridView::breadcrumb(m_page.provider().pathSegments());
    for (const FilePathSegment &segment : crumb.menu) {
        // Copied into the handler, because `crumb` is gone once this method returns while the menu
        // lives on.
        const QUrl url = segment.url;
        menu->addAction(segment.title, menu, [page, url] {
            if (page)
                page->navigateToDirectory(url);
        });
    }
    return menu;
}

// Brings the whole row in line with the provider and may be called at any time. Visibility, texts
// and compact form are set before relayout(), which reads all of them to place the entries.
void FilesToolbar::sync()
{
    FileDataProvider &provider = m_page.provider();
    const bool compact = isCompact();
    const FilesGridView::Breadcrumb crumb = FilesGridView::breadcrumb(provider.pathSegments());
    m_root->setEntry(QStringLiteral("FileData"), crumb.rootActive, compact);
    // With nothing between root and current folder the button is hidden, and relayout() then
    // leaves out its separator too.
    m_ancestors->setVisible(!crumb.menu.isEmpty());
    m_current->setVisible(crumb.current.has_value());
    if (crumb.current)
        m_current->setEntry(crumb.current->title, true, compact);
    // setText() moves the cursor to the end and drops the undo history, so it is skipped while the
    // texts agree. Otherwise a sync() during typing in the middle of a word would throw the cursor
    // to the end.
    if (searchLineEdit()->text() != provider.searchText())
        searchLineEdit()->setText(provider.searchText());
    const CategoryEntry &category = entryFor(provider.category());
    m_category->setFace(QString::fromLatin1(category.symbol), QIcon(), QString::fromUtf8(category.title), !compact);
    m_category->setAccessibleName(QString::fromUtf8("分类：") + QString::fromUtf8(category.title));
    m_category->setToolTip(m_category->accessibleName());
    const SortEntry &sort = entryFor(provider.sortOption());
    // The image is passed only for the sort without a symbol; for the others the null icon makes
    // the button draw the symbol.
    m_sort->setFace(QString::fromLatin1(sort.symbol), *sort.symbol ? QIcon() : SortNameIcon::image(),
                    QString::fromUtf8(sort.title), !compact);
    m_sort->setAccessibleName(QString::fromUtf8("排序：") + QString::fromUtf8(sort.title));
    m_sort->setToolTip(m_sort->accessibleName());
    relayout();
}

// Fades the three breadcrumb entries and their separators together, leaving search and menus
// alone. The entries fade through graphics effects, the separators through the stored value in
// paintEvent().
void FilesToolbar::setBreadcrumbOpacity(double opacity)
{
    m_breadcrumbOpacity = opacity;
    for (QWidget *w : {static_cast<QWidget *>(m_root), static_cast<QWidget *>(m_ancestors),
                       static_cast<QWidget *>(m_current)}) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        // Close enough to opaque: the effect is removed, and Qt deletes it, so the entries paint
        // directly again instead of through an offscreen picture.
        if (opacity >= 0.999) {
            if (effect)
                w->setGraphicsEffect(nullptr);
            continue;
        }
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
    update();
}

QRect FilesToolbar::breadcrumbRect() const
{
    QRect row = m_root->geometry();
    for (QWidget *entry : {static_cast<QWidget *>(m_ancestors), static_cast<QWidget *>(m_current)})
        if (entry->isVisibleTo(this))
            row = row.united(entry->geometry());
    return row;
}

bool FilesToolbar::event(QEvent *event)
{
    // A child without a tooltip ignores the event and Qt hands it on to its parent, so hovering a
    // breadcrumb entry also arrives here, with the position in toolbar coordinates.
    if (event->type() == QEvent::ToolTip) {
        // Only the breadcrumb tells the path: the search field and the menus
        // beside it have their own tooltips or none.
        const auto *help = static_cast<QHelpEvent *>(event);
        const QRect row = breadcrumbRect();
        if (row.contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_page.provider().currentDirectoryPath(), this, row);
        else {
            QToolTip::hideText();
            // Returning true while the event is ignored lets Qt offer it to the next parent up.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void FilesToolbar::resizeEvent(QResizeEvent *)
{
    // The whole sync() and not just relayout(): crossing the compact limit also changes fonts,
    // entry sizes and whether the menus show titles.
    sync();
}

// Places everything by hand, from the right edge inwards and then from the left. At 800 wide in
// the regular form sort starts at 712, category at 612 and search at 370, which leaves the
// breadcrumb at most 600 - 230 - 12 = 358.
void FilesToolbar::relayout()
{
    const double w = width();
    const bool compact = isCompact();
    const double spacing = compact ? 8 : 12;
    const double searchWidth = compact ? 132 : 230;
    const double menuWidth = compact ? 40 : 88;
    const double cy = height() / 2.0;
    // Right side: search, category, sort.
    double right = w;
    m_sort->setGeometry(QRectF(right - menuWidth, cy - 17, menuWidth, 34).toRect());
    right -= menuWidth + spacing;
    m_category->setGeometry(QRectF(right - menuWidth, cy - 17, menuWidth, 34).toRect());
    right -= menuWidth + spacing;
    m_search->setGeometry(QRectF(right - searchWidth, cy - 17, searchWidth, 34).toRect());
    // Left: the breadcrumb within its width; the current folder gives way first.
    const double crumbWidth = std::min(FilesGridView::breadcrumbWidth(w), std::max(0.0, right - searchWidth - spacing));
    const double gap = compact ? 5 : 8;
    const double separator = 10;
    m_separators.clear();
    double x = 0;
    const QSize rootSize = m_root->sizeHint();
    m_root->setGeometry(QRectF(x, cy - 15, rootSize.width(), 30).toRect());
    x += rootSize.width();
    if (m_ancestors->isVisibleTo(this)) {
        x += gap;
        // The left edge of a slot 10 wide; paintEvent() centres the chevron at x + 5.
        m_separators << x;
        x += separator + gap;
        m_ancestors->setGeometry(QRectF(x, cy - 15, 24, 30).toRect());
        x += 24;
    }
    if (m_current->isVisibleTo(this)) {
        x += gap;
        m_separators << x;
        x += separator + gap;
        // Root and ancestors keep their full width, so only this entry shrinks. With a breadcrumb
        // width of 358 and x at 172, a name wanting 240 gets 186 and is cut in the middle; with no
        // room left it gets width 0.
        const double room = std::max(0.0, crumbWidth - x);
        m_current->setGeometry(QRectF(x, cy - 15, std::min(double(m_current->sizeHint().width()), room), 30).toRect());
    }
    update();
}

void FilesToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_breadcrumbOpacity);
    for (double x : std::as_const(m_separators))
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(10, QPointF(x + 5, height() / 2.0)),
                              QStringLiteral("chevron.right"), whiteColor(0.3));
}

// Only watches: it returns false throughout, so the field still handles every event itself.
bool FilesToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == searchLineEdit()) {
        // A menu or an alert takes the focus for as long as it is up and
        // gives it back: the search keeps it meanwhile (else the page would
        // give the keyboard away, and typing after it would be lost).
        if (event->type() == QEvent::FocusIn)
            m_page.setSearchFocused(true);
        else if (event->type() == QEvent::FocusOut
                 && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && !KeyboardReturn::isLentNow())
            m_page.setSearchFocused(false);
        else if (event->type() == QEvent::MouseButtonPress) {
            // A press counts even if the field already has Qt's focus, when no FocusIn would
            // follow. The window is activated as well, because key presses go to the active
            // window.
            m_page.setSearchFocused(true);
            WindowActivation::activate(this);
        }
    }
    return false;
}
