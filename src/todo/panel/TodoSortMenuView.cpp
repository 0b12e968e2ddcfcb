/*
 * Builds the sort page and paints its rows. The page creates one row per sort mode, in the order
 * of the enumeration, and passes each click on as that row's mode. A row gets its selected state
 * at construction and has no way to change it, so moving the mark takes a newly built page.
 * Colours, fonts and fitted text come from the shared panel style.
 */
#include "todo/panel/TodoSortMenuView.h"

#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "todo/panel/TodoSettingsControls.h"

#include <QPainter>
#include <QVBoxLayout>

TodoSortRow::TodoSortRow(TodoSortMode mode, bool isSelected, const QColor &accent, QWidget *parent)
    : QAbstractButton(parent)
    , m_mode(mode)
    , m_selected(isSelected)
    , m_accent(accent)
{
    // The title lives in the button's own text, which paintEvent reads back through text().
    setText(todoDisplayTitle(mode));
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HandCursor::install(this);
}

QString TodoSortRow::symbolName(TodoSortMode mode)
{
    // There is no default branch, so compilers that check enum switches can report a mode added
    // without a symbol; the empty string covers values outside the enumeration.
    switch (mode) {
    case TodoSortMode::timeAsc: return QStringLiteral("clock.arrow.circlepath");
    case TodoSortMode::timeDesc: return QStringLiteral("clock.badge.checkmark");
    case TodoSortMode::priority: return QStringLiteral("exclamationmark.triangle.fill");
    case TodoSortMode::createdAt: return QStringLiteral("calendar.badge.clock");
    }
    return {};
}

void TodoSortRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    painter.fillPath(Painting::continuousRoundedRect(r, 12),
                     m_selected ? withOpacity(m_accent, 0.13) : TodoPanelStyle::white(0.018));
    double x = 10;
    const QRectF symbolBox(x, 0, 16, r.height());
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(12, symbolBox.center()), symbolName(m_mode),
                          m_selected ? m_accent : TodoPanelStyle::white(0.44));
    // Past the 10 inset, the 16 wide symbol box and a 10 gap, the title starts at x = 36.
    x += 16 + 10;
    // Reserves the check mark's 10 and a 10 gap, so the title never runs under it. In a row 240
    // wide the title gets 240 - 36 - 10 - 20 = 174 when selected and 194 otherwise.
    const double markWidth = m_selected ? 10 + 10 : 0;
    TodoPanelStyle::drawFittedText(painter, QRectF(x, 0, r.width() - x - 10 - markWidth, r.height()), text(),
                                   TodoPanelStyle::font(12.5, QFont::DemiBold),
                                   TodoPanelStyle::white(m_selected ? 0.92 : 0.66), Qt::AlignLeft | Qt::AlignVCenter);
    // Centred 15 from the right edge: half the mark's 10 plus the 10 inset.
    if (m_selected)
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, QPointF(r.width() - 10 - 5, r.center().y())),
                              QStringLiteral("checkmark"), m_accent);
}

TodoSortMenuView::TodoSortMenuView(TodoSortMode selectedMode, const QColor &accent,
                                   std::function<void(TodoSortMode)> onSelect, std::function<void()> onClose,
                                   QWidget *parent)
    : TodoGlassPage(22, 14, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the glass page's inset is the only margin
    column->setSpacing(10);
    column->addWidget(new TodoPanelHeader(QStringLiteral("排序方式"), QStringLiteral("点击后立即生效"),
                                          std::move(onClose), this));
    auto *rows = new QVBoxLayout;
    rows->setSpacing(4);
    for (TodoSortMode mode : todoAllCases<TodoSortMode>()) {
        auto *row = new TodoSortRow(mode, mode == selectedMode, accent, this);
        rows->addWidget(row);
        m_rows.append(row);
        // Each connection holds its own copy of the callback and the mode. With the page as
        // context object, the connection ends when the page is destroyed. An empty callback makes
        // the click do nothing.
        connect(row, &QAbstractButton::clicked, this, [onSelect, mode] {
            if (onSelect)
                onSelect(mode);
        });
    }
    column->addLayout(rows);
    // The stretch takes the spare height, so the rows stay packed under the header.
    column->addStretch();
}

TodoSortMode TodoSortMenuView::selectedMode(const QString &sortModeRaw)
{
    return todoFromRawValue<TodoSortMode>(sortModeRaw).value_or(TodoSortMode::timeAsc);
}
