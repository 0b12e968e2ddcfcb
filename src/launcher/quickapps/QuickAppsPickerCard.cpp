/*
 * Lists the installed applications as a searchable grid of cards in which a click pins or unpins
 * an app. The settings model holds the search text, the filter and the pinned slots: the controls
 * write to it, its change signal runs refresh, and refresh passes the new list to the grid. The
 * grid draws its cards itself, including the switches, and finds the card under the pointer from
 * the same rectangles. Icons come in later: painting collects the missing ones and requests them
 * together, and the loader's signal repaints the grid.
 */
#include "launcher/quickapps/QuickAppsPickerCard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QVBoxLayout>

#include <cmath>

#include "kit/ActivitySpinner.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppSurface.h"
#include "kit/AppSwitch.h"
#include "kit/Painting.h"
#include "kit/Theme.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsFilterField.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsSettingsModel.h"

namespace L = QuickAppsSettingsLayout;

namespace {

constexpr double cardRadius = 10;
constexpr double iconSide = 28;

// Looking up an icon and requesting it both use this ratio, so that the icon asked for is the one
// looked up at the next paint.
double pickerIconRatio(const QWidget *widget)
{
    return std::max(1.0, widget->devicePixelRatioF());
}
constexpr double switchWidth = 33;
constexpr double switchHeight = 20;

} // namespace

// ---- grid ------------------------------------------------------------------

QuickAppsPickerGrid::QuickAppsPickerGrid(QuickAppsSettingsModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // Without tracking, move events would come just while a button is held, and hovering would not
    // highlight cards.
    setMouseTracking(true);
    ApplicationIconLoader &icons = m_model.provider().iconLoader();
    // The repaint looks up the icons again; after an invalidation this also makes paintEvent
    // request the ones that are now missing.
    connect(&icons, &ApplicationIconLoader::iconLoaded, this, [this] { update(); });
    connect(&icons, &ApplicationIconLoader::iconsInvalidated, this, [this] { update(); });
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on the number of rows, so layouts have to ask heightForWidth instead of
    // relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuickAppsPickerGrid::setApplications(QList<ApplicationItem> applications, QHash<QString, int> slotMap,
                                          bool limitReached)
{
    // Compared before the list is replaced. The height depends on the number of apps and not on
    // which ones they are, so pinning an app repaints without a new layout unless the list gets
    // longer or shorter.
    const bool resized = applications.size() != m_applications.size();
    m_applications = std::move(applications);
    m_slotMap = std::move(slotMap);
    m_limitReached = limitReached;
    // Leaving the grid repaints the hovered card by its index, so an index past the end of a
    // shorter list must not stay behind.
    if (m_hovered && *m_hovered >= m_applications.size())
        m_hovered.reset();
    if (resized)
        updateGeometry();
    update();
}

// The count must be at least 1, because the row and column calculations divide by it.
void QuickAppsPickerGrid::setColumns(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    updateGeometry();
    update();
}

// The width plays no part: cards have a fixed height and the column count is set from outside.
// Rows round up, so 7 apps in 3 columns give (7 + 2) / 3 = 3 rows with 2 gaps. No apps leave just
// the two paddings, without counting a negative gap.
int QuickAppsPickerGrid::heightForWidth(int) const
{
    const int rows = int((m_applications.size() + m_columns - 1) / m_columns);
    if (rows == 0)
        return int(2 * verticalPadding);
    return int(std::ceil(2 * verticalPadding + rows * cardHeight + (rows - 1) * spacing));
}

QSize QuickAppsPickerGrid::sizeHint() const
{
    return {400, heightForWidth(400)};
}

// Columns share the width left after padding and gaps, with a floor of 10 so that a very narrow
// grid still has cards of positive width. Painting and hit testing both use this rectangle.
QRectF QuickAppsPickerGrid::cardRect(int index) const
{
    const double available = std::max(width() - 2 * horizontalPadding, 1.0);
    const double w = std::max((available - spacing * (m_columns - 1)) / m_columns, 10.0);
    const int row = index / m_columns, column = index % m_columns;
    return QRectF(horizontalPadding + column * (w + spacing), verticalPadding + row * (cardHeight + spacing), w,
                  cardHeight);
}

std::optional<int> QuickAppsPickerGrid::cardAt(const QPointF &point) const
{
    if (m_applications.isEmpty())
        return std::nullopt;
    // Rounds down and not towards zero, so a point in the top padding gives row -1 and not row 0.
    const int row = int(std::floor((point.y() - verticalPadding) / (cardHeight + spacing)));
    if (row < 0)
        return std::nullopt;
    for (int column = 0; column < m_columns; ++column) {
        const int index = row * m_columns + column;
        if (index >= m_applications.size())
            break;
        // The row was worked out from card plus gap, so the point may still lie in a gap between
        // cards; the rectangle test rules that out.
        if (cardRect(index).contains(point))
            return index;
    }
    return std::nullopt;
}

std::optional<int> QuickAppsPickerGrid::slotNumber(int index) const
{
    const auto it = m_slotMap.constFind(m_applications[index].url);
    if (it == m_slotMap.cend())
        return std::nullopt;
    return *it;
}

// An app that is already pinned is not blocked even at the limit, otherwise a full card could not
// be emptied again.
bool QuickAppsPickerGrid::isBlocked(int index) const
{
    return !slotNumber(index) && m_limitReached;
}

QString QuickAppsPickerGrid::subtitle(int index) const
{
    return L::pickerSubtitle(slotNumber(index), m_model.capacity(), m_limitReached,
                             m_applications[index].folderClass);
}

void QuickAppsPickerGrid::paintCard(QPainter &p, int index)
{
    const ApplicationItem &app = m_applications[index];
    const QRectF rect = cardRect(index);
    const bool added = slotNumber(index).has_value();
    const bool blocked = isBlocked(index);
    const bool hovered = m_hovered == index;
    const KitStyle style = KitStyle::of(this);

    p.save();
    // Fades the whole card, text and switch included, when no more apps can be added. The restore
    // at the end resets it for the next card.
    p.setOpacity(blocked ? L::blockedOpacity : 1.0);
    QColor fill;
    // Hovering changes the fill of cards that can still be added; pinned and blocked cards look
    // the same under the pointer.
    if (!added)
        fill = hovered && !blocked ? AppColor::controlFillHover().resolve(style)
                                   : AppColor::controlFill().opacity(0.42).resolve(style);
    else
        fill = style.isDark() ? whiteColor(0.068) : AppColor::solidSurface().resolve(style);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(Painting::continuousRoundedRect(rect, cardRadius));
    Painting::strokeInside(p, rect, cardRadius,
                           added ? AppColor::border().resolve(style) : AppColor::border().opacity(0.6).resolve(style),
                           added ? 0.75 : 0.55);

    const QRectF content = rect.adjusted(10, 9, -10, -9);
    const QRectF iconBox(content.left(), content.center().y() - iconSide / 2, iconSide, iconSide);
    // Blank until the icon loader delivers the icon.
    const QPixmap icon = m_model.provider().iconLoader().icon(app, iconSide, pickerIconRatio(this));
    if (!icon.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(iconBox, icon, QRectF(icon.rect()));
    } else {
        // Just noted here; paintEvent sends one request for all cards once they are drawn.
        m_missingIcons << app;
    }

    const QRectF switchBox(content.right() - switchWidth, content.center().y() - switchHeight / 2, switchWidth,
                           switchHeight);
    const double textLeft = iconBox.right() + 8;
    // The text gets what lies between icon and switch. In a card 240 wide the icon ends at 38, the
    // text starts at 46 and the switch box at 197, which leaves 197 - 10 - 46 = 141. Longer names
    // are elided.
    const double textWidth = std::max(0.0, switchBox.left() - 8 - 2 - textLeft);
    const QFont nameFont = AppFonts::font(12.5, added ? QFont::DemiBold : QFont::Medium);
    const QFont subtitleFont = AppFonts::font(10.5, added ? QFont::Medium : QFont::Normal);
    const QFontMetricsF nameMetrics(nameFont), subtitleMetrics(subtitleFont);
    // Both lines are centred as one block: heights of 15 and 13 with the 1.5 gap make 29.5, so the
    // text starts 14.75 above the middle.
    const double textHeight = nameMetrics.height() + 1.5 + subtitleMetrics.height();
    const double top = content.center().y() - textHeight / 2;
    p.setFont(nameFont);
    p.setPen(AppColor::textPrimary().resolve(style));
    p.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(app.name, Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen((added ? AppColor::accent() : AppColor::textTertiary()).resolve(style));
    p.drawText(QRectF(textLeft, top + nameMetrics.height() + 1.5, textWidth, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(subtitle(index), Qt::ElideRight, textWidth));

    // The switch, at 0.86 of its size.
    const double scale = 0.86;
    // A picture of a switch, not a widget: it shrinks around the middle of its box, and clicks are
    // handled for the card as a whole.
    const QRectF track(switchBox.center().x() - AppSwitchToggleStyle::width * scale / 2,
                       switchBox.center().y() - AppSwitchToggleStyle::height * scale / 2,
                       AppSwitchToggleStyle::width * scale, AppSwitchToggleStyle::height * scale);
    p.setBrush(AppSwitchToggleStyle::trackColor(added, false, style.colorScheme));
    p.drawPath(Painting::capsule(track));
    Painting::strokeCapsuleInside(p, track, AppSwitchToggleStyle::trackBorderColor(added, style.colorScheme),
                                  AppSwitchToggleStyle::trackBorderWidth);
    const double knob = AppSwitchToggleStyle::knobDiameter * scale;
    const double pad = AppSwitchToggleStyle::knobPadding * scale;
    const QRectF knobRect(added ? track.right() - pad - knob : track.left() + pad, track.top() + pad, knob, knob);
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);
    p.restore();
}

// Draws just the rows that touch the dirty area, so hovering, which updates single cards, does not
// repaint the full list.
void QuickAppsPickerGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    // Emptied at each paint, so the request at the end names just the icons this paint lacked.
    m_missingIcons.clear();
    const double stride = cardHeight + spacing;
    const int firstRow = std::max(0, int(std::floor((dirty.top() - verticalPadding) / stride)));
    const int lastRow = int(std::floor((dirty.bottom() - verticalPadding) / stride));
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column;
            if (index >= m_applications.size())
                break;
            paintCard(p, index);
        }
    if (!m_missingIcons.isEmpty())
        m_model.provider().iconLoader().request(m_missingIcons, iconSide, pickerIconRatio(this));
}

void QuickAppsPickerGrid::mouseMoveEvent(QMouseEvent *event)
{
    const auto hovered = cardAt(event->position());
    if (hovered != m_hovered) {
        // Repaints the card that loses the highlight and the one that gains it; aligned rectangles
        // grow to whole pixels so that no edge is left behind.
        if (m_hovered)
            update(cardRect(*m_hovered).toAlignedRect());
        m_hovered = hovered;
        if (m_hovered)
            update(cardRect(*m_hovered).toAlignedRect());
        setCursor(m_hovered && !isBlocked(*m_hovered) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void QuickAppsPickerGrid::mousePressEvent(QMouseEvent *event)
{
    // Remembers the card under the press, or none in a gap; the release compares against it.
    if (event->button() == Qt::LeftButton)
        m_pressed = cardAt(event->position());
    event->accept();
}

void QuickAppsPickerGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto pressed = m_pressed;
    // Cleared before the checks, so every way out leaves no press behind.
    m_pressed.reset();
    // A click counts when press and release hit the same card. cardAt tests against the current
    // list, so an index left over from a longer list is turned away before it is used.
    if (!pressed || cardAt(event->position()) != pressed || isBlocked(*pressed))
        return;
    // A copy, because toggling can make the model report a change, and refresh then replaces the
    // grid's list while the model may still be using the item.
    const ApplicationItem app = m_applications[*pressed];
    m_model.toggleApp(app);
}

void QuickAppsPickerGrid::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered) {
        update(cardRect(*m_hovered).toAlignedRect());
        m_hovered.reset();
    }
}

// ---- card ------------------------------------------------------------------

QuickAppsPickerCard::QuickAppsPickerCard(QuickAppsSettingsModel &model, QWidget *parent)
    : SettingsSectionCard(QStringLiteral("本机应用"), std::nullopt, std::nullopt, parent), m_model(model)
{
    setObjectName(QStringLiteral("quickAppsPickerCard"));

    auto *toolbar = new QWidget(card());
    auto *toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(14, 10, 14, 8);
    toolbarRow->setSpacing(8);
    auto *box = new SettingsFilterField(QStringLiteral("搜索本机应用"), toolbar);
    m_search = box->lineEdit();
    m_clear = box->clearButton();
    m_clear->setAccessibleName(QStringLiteral("清除搜索"));
    m_count = new KitTextLabel(QString(), {11, QFont::Medium, true}, AppColor::textTertiary(), box);
    m_count->setMonospacedDigits(true);
    box->addTrailingWidget(m_count, 2);
    toolbarRow->addWidget(box, 1);
    // Starts on the model's filter, so a choice made before the card was built is shown.
    m_filter = PillSegmentedControl::create<QuickAppPickerFilter>(
        {QuickAppPickerFilter::all, QuickAppPickerFilter::selected}, m_model.filter(),
        [](const QuickAppPickerFilter &f) {
            return f == QuickAppPickerFilter::all ? QStringLiteral("全部") : QStringLiteral("已固定");
        },
        toolbar);
    toolbarRow->addWidget(m_filter);
    addRow(toolbar);
    addRow(new InsetDivider(card()));

    auto *body = new QWidget(card());
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    // The loading row, the grid and the empty state share one column; refresh shows exactly one of
    // them at a time.
    m_loading = new QWidget(body);
    m_loading->setMinimumHeight(120);
    auto *loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setSpacing(10);
    loadingRow->addStretch(1);
    auto *spinner = new ActivitySpinner(m_loading);
    spinner->setColor(AppColor::textSecondary().resolved());
    spinner->setRunning(true);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(
        new KitTextLabel(QStringLiteral("正在扫描已安装应用…"), {12, QFont::Normal, true}, AppColor::textSecondary(),
                         m_loading));
    loadingRow->addStretch(1);
    m_grid = new QuickAppsPickerGrid(m_model, body);
    m_emptyHolder = new QWidget(body);
    auto *emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(14, 12, 14, 12);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_grid);
    m_body->addWidget(m_emptyHolder);
    addRow(body);

    connect(m_search, &QLineEdit::textChanged, &m_model, &QuickAppsSettingsModel::setSearchText);
    connect(m_filter, &PillSegmentedControl::selectionWritten, &m_model,
            [this](const QVariant &v) { m_model.setFilter(v.value<QuickAppPickerFilter>()); });
    connect(&m_model, &QuickAppsSettingsModel::changed, this, &QuickAppsPickerCard::refresh);
    // Fills the card from the model's present state, since the signal reports later changes and
    // not what is already there.
    refresh();
}

EmptyStateView *QuickAppsPickerCard::emptyState() const
{
    // Asks whether the holder was hidden on purpose, not whether it is on screen, so the answer
    // also holds before the card is first shown.
    return m_emptyHolder->isHidden() ? nullptr : m_empty.data();
}

// The present choice goes into the decision along with the width. The grid is laid out again just
// when the answer changes, not at every resize step.
void QuickAppsPickerCard::applyMeasuredWidth(double contentWidth)
{
    const bool three = L::usesThreePickerColumns(contentWidth, m_threeColumns);
    if (three == m_threeColumns)
        return;
    m_threeColumns = three;
    m_grid->setColumns(three ? 3 : 2);
}

void QuickAppsPickerCard::resizeEvent(QResizeEvent *event)
{
    SettingsSectionCard::resizeEvent(event);
    applyMeasuredWidth(width() - 28);
}

// Brings the controls and the list in line with the model. It runs at each change, typing in the
// search field included, so each part has to cope with nothing having changed.
void QuickAppsPickerCard::refresh()
{
    // Writing the same text back would move the cursor to the end while the user is typing. The
    // texts differ when the model changed by another route, such as showAll.
    if (m_search->text() != m_model.searchText())
        m_search->setText(m_model.searchText());
    m_filter->setSelection(QVariant::fromValue(m_model.filter()));

    // One map serves both the filter and the grid, so the list and its slot numbers come from the
    // same state.
    const QHash<QString, int> slotMap = m_model.slotIndexByPath();
    QList<ApplicationItem> shown = m_model.filteredApplications(slotMap);
    m_count->setText(QString::number(shown.size()));
    // The loading row is for a scan that has no results yet; during a later scan the known
    // applications stay on screen.
    const bool loading = m_model.provider().isLoading() && m_model.provider().applications().isEmpty();
    const bool empty = !loading && shown.isEmpty();
    m_loading->setVisible(loading);
    m_grid->setVisible(!loading && !empty);
    m_emptyHolder->setVisible(empty);
    // This moves the list away, so its size and emptiness have to be read above. The grid gets the
    // list even while hidden, so it does not keep outdated cards.
    m_grid->setApplications(std::move(shown), slotMap, m_model.isLimitReached());

    if (!empty)
        return;
    // The button resets search and filter, so it appears when at least one of them is set. An
    // empty list with no search text and the filter on all has nothing to reset.
    const bool hasButton = !(m_model.searchText().isEmpty() && m_model.filter() == QuickAppPickerFilter::all);
    const std::pair<int, bool> shape{int(m_model.filter()), hasButton};
    // Typing more letters into a search without results keeps the same filter and button, so the
    // existing view stays instead of being rebuilt at each key.
    if (m_empty && m_emptyShape == shape)
        return;
    m_emptyShape = shape;
    // The old view goes before its successor enters the same layout, or both would show; the first
    // time there is none and the delete does nothing.
    delete m_empty.data();
    AppButton *button = nullptr;
    if (hasButton) {
        button = new AppButton(AppButtonRole::secondary, QStringLiteral("显示全部"));
        connect(button, &QAbstractButton::clicked, &m_model, &QuickAppsSettingsModel::showAll);
    }
    const auto text = L::emptyState(m_model.filter());
    m_empty = new EmptyStateView(text.icon, text.title, text.message, button, m_emptyHolder);
    m_showAll = button;
    m_emptyHolder->layout()->addWidget(m_empty);
}
