/*
 * Shows the card where types for the new-file menu are ticked and custom extensions are added or
 * removed. The store owns that state: a click on a tile or its remove button, or a submitted
 * extension, only calls the store, and its preferencesChanged signal makes the card build new
 * tiles from the preferences. A tile therefore holds a fixed copy of its descriptor and tick. The
 * card itself keeps only the column count and the store's last refusal, which the next edit of the
 * field clears.
 */
#include "findermenu/FinderTemplateTiles.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "findermenu/FinderMenuStore.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"

namespace FinderTemplateTiles {

QString extensionLabel(const FinderFileTypeDescriptor &descriptor)
{
    if (const auto builtIn = descriptor.builtIn())
        return FinderNewFileTemplates::extensionLabel(*builtIn);
    return QLatin1Char('.') + descriptor.fileExtension();
}

int columnCount(bool compact) { return compact ? 2 : 3; }

} // namespace FinderTemplateTiles

namespace {

// Pixel sizes are whole numbers, so 10.5 becomes 11. The floor of 1 is there because setPixelSize
// does not accept zero or less.
QFont monospaced(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

// A small symbol button (the tile's remove button).
class SymbolButton final : public QAbstractButton {
public:
    // The tile passes in a test of its own hover state, so the cross changes colour as soon as the
    // pointer is anywhere over the tile, not just over these 16 points.
    SymbolButton(std::function<bool()> hovered, QWidget *parent) : QAbstractButton(parent), m_hovered(std::move(hovered))
    {
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const KitStyle style = KitStyle::of(this);
        QColor color = m_hovered() ? AppColor::textSecondary().resolve(style)
                                   : withOpacity(AppColor::textTertiary().resolve(style), 0.6);
        if (!isEnabled())
            color = withOpacity(color, 0.45);
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(12, QRectF(rect()).center()),
                              QStringLiteral("xmark.circle.fill"), color);
    }

private:
    // Asked again at each paint, so the button holds no hover state that could go stale.
    std::function<bool()> m_hovered;
};

} // namespace

// The descriptor and tick are copied and have no setter; a change reaches the screen through a new
// tile. An empty onToggle makes clicks do nothing, and an empty onRemoveCustom means no remove
// button is made, as for built-in types.
FinderTemplateCheckboxItem::FinderTemplateCheckboxItem(const FinderFileTypeDescriptor &descriptor, bool isChecked,
                                                       bool isInteractive, std::function<void()> onToggle,
                                                       std::function<void()> onRemoveCustom, QWidget *parent)
    : HoverTracking(parent), m_descriptor(descriptor), m_isChecked(isChecked)
{
    setEnabled(isInteractive);
    setAccessibleName(descriptor.shortName());
    setCursor(Qt::PointingHandCursor);
    // The click leaves m_isChecked alone. The tick changes once the store has reported new
    // preferences and the card has replaced this tile.
    connect(this, &QAbstractButton::clicked, this, [onToggle] {
        if (onToggle)
            onToggle();
    });
    if (onRemoveCustom) {
        // As a child of the tile the button takes its own clicks, so removing a type does not also
        // toggle it. It is also deleted with the tile, which keeps the captured this valid.
        auto *remove = new SymbolButton([this] { return isHovering() && isEnabled(); }, this);
        remove->setEnabled(isInteractive);
        remove->setToolTip(QStringLiteral("删除自定义后缀 ") + FinderTemplateTiles::extensionLabel(descriptor));
        remove->setAccessibleName(QStringLiteral("删除 ") + descriptor.shortName());
        connect(remove, &QAbstractButton::clicked, this, [onRemoveCustom] { onRemoveCustom(); });
        m_removeButton = remove;
        placeRemoveButton();
    }
    // Lets the grid squeeze a column below the 150 of the size hint; the texts are elided instead.
    setMinimumWidth(10);
}

QSize FinderTemplateCheckboxItem::sizeHint() const { return {150, 16 + 34}; }

void FinderTemplateCheckboxItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    const QRectF tile = QRectF(rect());
    // Hover wins over the tick, and an unticked tile at rest stays transparent and skips the fill.
    // int() cuts off the fraction: in the dark scheme hover gives 255 * 0.065 = 16.575, so alpha
    // 16, and a tick gives 12.
    QColor fill = Qt::transparent;
    if (isHovering() && isEnabled())
        fill = dark ? QColor(255, 255, 255, int(255 * 0.065)) : QColor(0, 0, 0, int(255 * 0.03));
    else if (m_isChecked)
        fill = dark ? QColor(255, 255, 255, int(255 * 0.048)) : QColor(0, 0, 0, int(255 * 0.022));
    if (fill.alpha() > 0)
        p.fillPath(Painting::continuousRoundedRect(tile, 8), fill);
    const QColor border = AppColor::border().resolve(style);
    Painting::strokeInside(p, tile, 8, m_isChecked ? border : withOpacity(border, 0.55), 0.55);

    // Check box.
    const QRectF box(10, tile.center().y() - 7.5, 15, 15);
    if (m_isChecked) {
        p.fillPath(Painting::continuousRoundedRect(box, 5), AppColor::accent().resolve(style));
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(9, box.center()), QStringLiteral("checkmark"), Qt::white);
    } else {
        p.fillPath(Painting::continuousRoundedRect(box, 5),
                   dark ? QColor(255, 255, 255, int(255 * 0.08)) : QColor(0, 0, 0, int(255 * 0.05)));
        Painting::strokeInside(p, box, 5, border, 0.65);
    }
    // Name and extension.
    const double textX = box.right() + 9;
    // The 10 and 16 repeat the margin and button width of placeRemoveButton() and must change with
    // them. In a tile 150 wide the text starts at 34 and ends at 136, or at 112 when there is a
    // remove button.
    const double right = (m_removeButton ? tile.right() - 10 - 16 - 8 : tile.right() - 10) - 4;
    const QFont nameFont = AppFonts::font(12.5, QFont::Medium);
    const QFont extFont = monospaced(10.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF extMetrics(extFont);
    // Both lines and the 1 point gap are centred as one block. drawText takes the baseline, hence
    // the ascent added to the top of each line below.
    const double total = nameMetrics.height() + 1 + extMetrics.height();
    const double top = tile.center().y() - total / 2;
    p.setFont(nameFont);
    p.setPen(m_isChecked ? AppColor::textPrimary().resolve(style) : AppColor::textSecondary().resolve(style));
    // In a very narrow tile right can fall to the left of textX; the floor of 0 keeps the width
    // given to elidedText from going negative.
    p.drawText(QPointF(textX, top + nameMetrics.ascent()),
               nameMetrics.elidedText(m_descriptor.shortName(), Qt::ElideRight, std::max(0.0, right - textX)));
    p.setFont(extFont);
    p.setPen(AppColor::textTertiary().resolve(style));
    p.drawText(QPointF(textX, top + nameMetrics.height() + 1 + extMetrics.ascent()),
               extMetrics.elidedText(FinderTemplateTiles::extensionLabel(m_descriptor), Qt::ElideRight,
                                     std::max(0.0, right - textX)));
}

void FinderTemplateCheckboxItem::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The button is in no layout, so nothing else moves it when the tile is resized.
    placeRemoveButton();
}

// At the trailing edge, whenever the tile changes size (also while it is
// scrolled out of view and not painted).
void FinderTemplateCheckboxItem::placeRemoveButton()
{
    if (!m_removeButton)
        return;
    const QRectF tile = QRectF(rect());
    // In a tile of 150 by 50 the button lands at x 124, y 17, which leaves 10 points free at the
    // trailing edge.
    m_removeButton->setGeometry(int(tile.right() - 10 - 16), int(tile.center().y() - 8), 16, 16);
}

// The line is returned without a parent, as is the view from symbol(), so the caller has to put it
// somewhere that adopts it.
InsetDivider *FinderTemplateTiles::divider(double leading, double trailing)
{
    auto *line = new InsetDivider(leading, trailing);
    line->setLine({0.25});
    return line;
}

SymbolView *FinderTemplateTiles::symbol(const QString &name, double pointSize, const DynamicColor &color)
{
    auto *view = new SymbolView(name, pointSize, color);
    view->setFixedBox(false);
    return view;
}

// ---- the card ---------------------------------------------------------------

FinderTemplateTypesCard::FinderTemplateTypesCard(FinderMenuStore &store, QWidget *parent)
    : SettingsSectionCard(QStringLiteral("新建文件类型"), std::nullopt, std::nullopt, parent), m_store(store)
{
    setObjectName(QStringLiteral("finderTemplateTypesCard"));
    m_gridHost = new QWidget;
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(14, 12, 14, 12);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    addRow(m_gridHost);

    addRow(FinderTemplateTiles::divider(14, 14));

    auto *input = new QWidget;
    auto *inputColumn = new QVBoxLayout(input);
    inputColumn->setContentsMargins(14, 11, 14, 11);
    inputColumn->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *plus = FinderTemplateTiles::symbol(QStringLiteral("plus.circle"), 13.5, AppColor::textSecondary());
    plus->setFixedWidth(18);
    row->addWidget(plus);
    row->addWidget(new KitTextLabel(QStringLiteral("自定义后缀"), {13.5, QFont::Medium, true}, AppColor::textPrimary()));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("finderCustomSuffixField"));
    m_field->setPlaceholderText(QStringLiteral("输入扩展名，例如 .yaml"));
    m_field->setFixedHeight(30);
    m_field->setFont(AppFonts::font(12.5, QFont::Normal));
    // The stretch of 1 gives the field all the width its neighbours leave over.
    row->addWidget(m_field, 1);
    m_addButton = new AppButton(AppButtonRole::secondary, QStringLiteral("添加"));
    m_addButton->setObjectName(QStringLiteral("finderCustomSuffixAdd"));
    row->addWidget(m_addButton);
    inputColumn->addLayout(row);
    m_errorLabel = new KitTextLabel(QString(), {12, QFont::Normal, true}, AppColor::warning());
    // 28 is the plus symbol's width of 18 and the row spacing of 10, so the error starts under the
    // caption beside the symbol.
    m_errorLabel->setContentsMargins(28, 0, 0, 0);
    m_errorLabel->setWraps(true);
    m_errorLabel->hide();
    inputColumn->addWidget(m_errorLabel);
    addRow(input);

    // Also runs for the clear() in submitCustomExtension(). The test of m_error spares a new style
    // sheet on each keystroke, while refreshInput() has to run each time because the add button
    // depends on the text.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        if (m_error)
            setError(std::nullopt);
        refreshInput();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &FinderTemplateTypesCard::submitCustomExtension);
    connect(m_addButton, &QAbstractButton::clicked, this, &FinderTemplateTypesCard::submitCustomExtension);
    connect(&m_store, &FinderMenuStore::preferencesChanged, this, [this] {
        rebuildGrid();
        refreshInput();
    });
    // The signal reports later changes only, so the first state is filled in by hand.
    rebuildGrid();
    refreshInput();
    applyFieldStyle();
}

// Reads the layout, not the children of m_gridHost: tiles replaced by rebuildGrid() remain
// children until their deferred deletion, but have already left the layout. The order is built-in
// types first, then custom ones.
QList<FinderTemplateCheckboxItem *> FinderTemplateTypesCard::tiles() const
{
    QList<FinderTemplateCheckboxItem *> result;
    for (int i = 0; i < m_grid->count(); ++i) {
        if (auto *tile = qobject_cast<FinderTemplateCheckboxItem *>(m_grid->itemAt(i)->widget()))
            result.append(tile);
    }
    return result;
}

// An unchanged column count returns early, so frequent calls do not throw the tiles away for
// nothing.
void FinderTemplateTypesCard::setCompact(bool compact)
{
    const int columns = FinderTemplateTiles::columnCount(compact);
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuildGrid();
}

void FinderTemplateTypesCard::rebuildGrid()
{
    // takeAt() hands the item to the caller and gives null once the grid is empty. Deleting the
    // item does not delete its widget, which is dealt with separately.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A rebuild may run inside a tile's own clicked signal, by way of the store, so the
            // sender must outlive this call. It is hidden at once so that it does not show among
            // the new tiles until it is deleted.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const FinderMenuPreferences &preferences = m_store.preferences();
    const bool interactive = preferences.isEnabled && preferences.isNewFileEnabled;
    QList<FinderFileTypeDescriptor> descriptors;
    for (const FinderNewFileTemplate t : FinderNewFileTemplates::allCases())
        descriptors.append(FinderFileTypeDescriptor(t));
    for (const FinderCustomFileTemplate &custom : preferences.customTemplates)
        descriptors.append(FinderFileTypeDescriptor(custom));
    for (qsizetype i = 0; i < descriptors.size(); ++i) {
        const FinderFileTypeDescriptor descriptor = descriptors.at(i);
        // Stays empty for built-in types, which is what tells the tile to make no remove button.
        std::function<void()> remove;
        if (!descriptor.isBuiltIn()) {
            const QString extension = descriptor.fileExtension();
            remove = [this, extension] { m_store.removeCustomExtension(extension); };
        }
        auto *tile = new FinderTemplateCheckboxItem(
            descriptor, preferences.isDescriptorEnabled(descriptor), interactive,
            [this, descriptor] {
                // The current state is read from the store at the time of the click, not taken
                // from the tile's copy.
                m_store.setDescriptor(descriptor, !m_store.preferences().isDescriptorEnabled(descriptor));
            },
            remove);
        // Fills row by row: index 4 goes to row 1, column 1 with three columns, and to row 2,
        // column 0 with two.
        m_grid->addWidget(tile, int(i / m_columns), int(i % m_columns));
        // Has to follow addWidget(), which gives the tile its parent; shown earlier, it would open
        // as a window of its own.
        tile->show();
    }
    // Runs over 3 columns, the most there can be, so that going from 3 to 2 resets the last one.
    // Otherwise the empty column would keep its share of the width.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
}

void FinderTemplateTypesCard::refreshInput()
{
    const FinderMenuPreferences &preferences = m_store.preferences();
    const bool interactive = preferences.isEnabled && preferences.isNewFileEnabled;
    m_field->setEnabled(interactive);
    // Text of nothing but spaces counts as empty here. Whether an extension is acceptable is left
    // to the store.
    m_addButton->setEnabled(interactive && !m_field->text().trimmed().isEmpty());
}

// The only place that sets m_error, so label and border stay in step with it. applyFieldStyle()
// reads m_error and must come after the assignment.
void FinderTemplateTypesCard::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    applyFieldStyle();
}

void FinderTemplateTypesCard::applyFieldStyle()
{
    // The field's fill and text follow the colour scheme; its border turns
    // to the warning tone while a refusal shows.
    const KitStyle style = KitStyle::of(this);
    const QColor fill = style.isDark() ? QColor(255, 255, 255, int(255 * 0.08)) : QColor(0, 0, 0, int(255 * 0.045));
    const QColor border = m_error ? withOpacity(AppColor::warning().resolve(style), 0.6) : AppColor::border().resolve(style);
    const auto css = [](const QColor &c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; "
                                          "padding: 0 10px; color: %3; }")
                               .arg(css(fill), css(border), css(AppColor::textPrimary().resolve(style))));
}

bool FinderTemplateTypesCard::event(QEvent *event)
{
    // The style sheet holds colours already resolved for one scheme, so it has to be written again
    // when the scheme changes.
    if (event->type() == KitEnvironment::changeEventType() || event->type() == QEvent::PaletteChange)
        applyFieldStyle();
    return SettingsSectionCard::event(event);
}

// Return leads here whatever the state of the add button, so blank text can reach the store too.
void FinderTemplateTypesCard::submitCustomExtension()
{
    const FinderMenuPreferences &preferences = m_store.preferences();
    if (!preferences.isEnabled || !preferences.isNewFileEnabled)
        return;
    const std::optional<QString> error = m_store.addCustomExtension(m_field->text());
    // A refused text stays in the field to be corrected. On success clear() fires textChanged,
    // which already drops an older error; setError() comes last so that a new refusal is not wiped
    // by it.
    if (!error)
        m_field->clear();
    setError(error);
}
