/*
 * Builds and paints one island slot of the settings page, either as an empty placeholder or as a
 * filled card with badge, name and buttons. The constructor chosen fixes the kind: the filled one
 * stores the shortcut, and paintEvent() later asks isFilled() which outline to draw. Clicks leave
 * through the callbacks, so the card changes no shortcut itself. Name, icon and running state are
 * read once during construction, and a change in them calls for a new card.
 */
#include "shortcuts/ShortcutSlotViews.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/ActivitySpinner.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "shortcuts/ShortcutItemViews.h"

namespace {
constexpr double cornerRadius = 10;

KitTextLabel *slotCaption(int slotIndex)
{
    // Slots count from 0 in code and from 1 on screen, so index 0 reads "槽位 1".
    auto *caption = new KitTextLabel(QStringLiteral("槽位 ") + QString::number(slotIndex + 1),
                                     {10.5, QFont::Medium, true}, AppColor::textTertiary());
    caption->setObjectName(QStringLiteral("shortcutSlotCaption"));
    return caption;
}

// The row title (13.5, medium) and supporting (12, regular) styles.
constexpr KitTextLabel::FontSpec rowTitleFont{13.5, QFont::Medium, true};
constexpr KitTextLabel::FontSpec supportingFont{12, QFont::Normal, true};

KitTextLabel *lineLabel(const QString &text, const KitTextLabel::FontSpec &font, const DynamicColor &color)
{
    auto *label = new KitTextLabel(text, font, color);
    // A long name is cut with an ellipsis at its end instead of widening the card.
    label->setElideMode(Qt::ElideRight);
    return label;
}

// The "plus" tile of an empty slot.
class PlusTile final : public QWidget {
public:
    PlusTile() { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at paint time against this widget, so a repaint picks up its
        // current appearance.
        painter.fillPath(Painting::continuousRoundedRect(QRectF(rect()), 7), AppColor::controlFill().resolve(this));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(12, QRectF(rect()).center()),
                              QStringLiteral("plus"), AppColor::textTertiary().resolve(this));
    }
};

QVBoxLayout *textColumn()
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    return column;
}

QHBoxLayout *cardRow(QWidget *card)
{
    card->setMinimumHeight(58);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    return row;
}
} // namespace

ShortcutSlotCard::ShortcutSlotCard(int slotIndex, QWidget *parent)
    : QWidget(parent)
    , m_slotIndex(slotIndex)
{
    setObjectName(QStringLiteral("shortcutEmptySlot"));
    // The shortcut and the button pointers stay unset on this path, which is what isFilled() and
    // the accessors report for an empty slot.
    auto *row = cardRow(this);
    row->addWidget(new PlusTile);
    auto *texts = textColumn();
    texts->addWidget(slotCaption(slotIndex));
    texts->addWidget(lineLabel(QStringLiteral("从下方开启快捷指令加入"), supportingFont, AppColor::textTertiary()));
    row->addLayout(texts, 1);
}

ShortcutSlotCard::ShortcutSlotCard(int slotIndex, const ShortcutItem &shortcut, ShortcutIconPreset preset,
                                   bool isRunning, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_slotIndex(slotIndex)
    , m_shortcut(shortcut)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("shortcutFilledSlot"));
    auto *row = cardRow(this);
    // Reads the callback from the member: the parameter has been moved from by now. The badge
    // takes it directly, while the two buttons go through lambdas.
    m_badge = new ShortcutIconBadgeButton(preset, true, 28, m_callbacks.onSelectIcon);
    row->addWidget(m_badge);
    auto *texts = textColumn();
    texts->addWidget(slotCaption(slotIndex));
    auto *name = lineLabel(shortcut.name, rowTitleFont, AppColor::textPrimary());
    name->setObjectName(QStringLiteral("shortcutName"));
    texts->addWidget(name);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_run = new AppButton(AppButtonRole::icon);
    m_run->setObjectName(QStringLiteral("shortcutSlotRun"));
    if (isRunning) {
        auto *holder = new QHBoxLayout(m_run);
        holder->setContentsMargins(0, 0, 0, 0);
        m_spinner = new ActivitySpinner;
        m_spinner->setFixedSize(14, 14);
        m_spinner->setScale(0.68);
        m_spinner->setRunning(true);
        holder->addWidget(m_spinner, 0, Qt::AlignCenter);
        // The button has no symbol in this state, so its size needs a floor. Width and height are
        // raised separately: a hint of 20 × 30 becomes 26 × 30.
        m_run->setMinimumSize(m_run->sizeHint().expandedTo(QSize(26, 26)));
    } else {
        m_run->setSymbol(QStringLiteral("play.fill"), 10.5);
    }
    m_run->setEnabled(shortcut.canRun && !isRunning);
    // Qt shows a tooltip that looks like markup as rich text, so a name containing tags is escaped
    // to appear as typed.
    m_run->setToolTip(QString(QStringLiteral("运行“") + shortcut.name + QStringLiteral("”")).toHtmlEscaped());
    connect(m_run, &AppButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a callback the owner left out makes the click
        // do nothing.
        if (m_callbacks.onRun)
            m_callbacks.onRun();
    });
    m_remove = new AppButton(AppButtonRole::icon);
    m_remove->setObjectName(QStringLiteral("shortcutSlotRemove"));
    m_remove->setSymbol(QStringLiteral("xmark"), 10);
    m_remove->setLabelColor(AppColor::textSecondary());
    m_remove->setToolTip(QStringLiteral("从灵动岛移除"));
    connect(m_remove, &AppButton::clicked, this, [this] {
        if (m_callbacks.onRemove)
            m_callbacks.onRemove();
    });
    buttons->addWidget(m_run);
    buttons->addWidget(m_remove);
    row->addLayout(buttons);
}

void ShortcutSlotCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = KitStyle::of(this).colorScheme;
    const QRectF box(rect());
    // Set only on a change: the spinner's repaint repaints the card too.
    if (const QColor color = AppColor::textSecondary().resolve(scheme); m_spinner && m_spinnerColor != color) {
        m_spinnerColor = color;
        m_spinner->setColor(color);
    }
    if (isFilled()) {
        painter.fillPath(Painting::continuousRoundedRect(box, cornerRadius),
                         ShortcutItemLook::cardFill(true, false, scheme));
        Painting::strokeInside(painter, box, cornerRadius, AppColor::border().resolve(scheme), 0.7);
        return;
    }
    // The dashed outline, inside the shape like the solid ones.
    QPen pen(AppColor::border().resolve(scheme), 1);
    // Dash lengths count in pen widths; with a width of 1 they are 4 and 3 units. The flat cap
    // keeps them so, as a square cap would lengthen a dash to 5 and shrink the gap to 2.
    pen.setDashPattern({4, 3});
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen width inwards, so the 1-wide line covers 0 to 1 from the edge and is not
    // clipped. The radius shrinks by the same half to keep the curve parallel.
    painter.drawPath(Painting::continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}
