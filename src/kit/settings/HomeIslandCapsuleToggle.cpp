#include "kit/settings/HomeIslandCapsuleToggle.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "kit/AppFonts.h"
#include "kit/AppSwitch.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"

namespace {

QFont statusFont()
{
    return AppFonts::font(11.5, QFont::DemiBold);
}

// Draws its widget scaled about the widget's centre.
class ScaleEffect final : public QGraphicsEffect {
public:
    ScaleEffect(double scale, QObject *parent) : QGraphicsEffect(parent), m_scale(scale) {}

protected:
    void draw(QPainter *painter) override
    {
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(bounds.center());
        painter->scale(m_scale, m_scale);
        painter->translate(-bounds.center());
        drawSource(painter);
        painter->restore();
    }

private:
    double m_scale;
};

// The island switch: the application's switch drawn at 0.82 of its size,
// taking clicks on the capsule it shows.
class ScaledAppSwitch final : public AppSwitch {
public:
    explicit ScaledAppSwitch(QWidget *parent) : AppSwitch(parent)
    {
        setGraphicsEffect(new ScaleEffect(HomeIslandCapsuleToggle::switchScale, this));
    }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        const QRectF bounds(rect());
        const QSizeF scaled(AppSwitchToggleStyle::width * HomeIslandCapsuleToggle::switchScale,
                            AppSwitchToggleStyle::height * HomeIslandCapsuleToggle::switchScale);
        const QRectF shown(bounds.center().x() - scaled.width() / 2, bounds.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height());
        return Painting::capsule(shown).contains(QPointF(pos) + QPointF(0.5, 0.5));
    }
};

// The symbol and the state text; the whole label, gap included, takes
// clicks.
class CapsuleStatusButton final : public QAbstractButton {
public:
    explicit CapsuleStatusButton(const HomeIslandCapsuleToggle *toggle, QWidget *parent)
        : QAbstractButton(parent), m_toggle(toggle)
    {
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(statusFont());
        const double textWidth = std::max(metrics.horizontalAdvance(HomeIslandCapsuleToggle::statusText(true)),
                                          metrics.horizontalAdvance(HomeIslandCapsuleToggle::statusText(false)));
        return {int(std::ceil(11 + 5 + textWidth)), int(std::ceil(std::max(11.0, metrics.height())))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool on = m_toggle->isOn();
        const QColor color = HomeIslandCapsuleToggle::stateColor(on).resolve(KitStyle::of(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double midY = height() / 2.0;
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(11, QPointF(5.5, midY)),
                              HomeIslandCapsuleToggle::statusSymbol(on), color);
        painter.setFont(statusFont());
        painter.setPen(color);
        painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         HomeIslandCapsuleToggle::statusText(on));
    }

private:
    const HomeIslandCapsuleToggle *m_toggle;
};

} // namespace

// MARK: - Capsule toggle

HomeIslandCapsuleToggle::HomeIslandCapsuleToggle(bool isEnabled, QWidget *parent)
    : QWidget(parent), m_on(isEnabled)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 7, 0);
    row->setSpacing(8);

    m_status = new CapsuleStatusButton(this, this);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    // The same as flipping the switch: one flip, with the switch's own motion.
    connect(m_status, &QAbstractButton::clicked, this, [this] { m_switch->click(); });

    // The switch lies over a 30 × 18 slot; its own widget is larger.
    m_switchSlot = new QWidget(this);
    m_switchSlot->setFixedSize(30, 18);
    m_switchSlot->installEventFilter(this);
    row->addWidget(m_switchSlot, 0, Qt::AlignVCenter);
    m_switch = new ScaledAppSwitch(this);
    m_switch->setOnWithoutAnimation(m_on);
    m_switch->raise();
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_on = checked;
        refresh();
        emit toggled(checked);
    });
    refresh();
}

QString HomeIslandCapsuleToggle::statusText(bool on)
{
    return on ? QStringLiteral("灵动岛已开启") : QStringLiteral("灵动岛已关闭");
}

QString HomeIslandCapsuleToggle::statusSymbol(bool on)
{
    return on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("power.circle.fill");
}

QString HomeIslandCapsuleToggle::toolTipText(bool on)
{
    return on ? QStringLiteral("关闭灵动岛（不影响访达右键与剪贴板）") : QStringLiteral("重新开启灵动岛");
}

QString HomeIslandCapsuleToggle::accessibleText(bool on)
{
    return on ? QStringLiteral("灵动岛已开启，点击关闭") : QStringLiteral("灵动岛已关闭，点击开启");
}

const DynamicColor &HomeIslandCapsuleToggle::stateColor(bool on)
{
    return on ? AppColor::positive() : AppColor::warning();
}

double HomeIslandCapsuleToggle::fillOpacity(bool on, bool hovering)
{
    return (on ? 0.12 : 0.13) * (hovering ? 1.35 : 1.0);
}

double HomeIslandCapsuleToggle::borderOpacity(bool hovering)
{
    return hovering ? 0.34 : 0.20;
}

void HomeIslandCapsuleToggle::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_switch->setOnWithoutAnimation(on);
    refresh();
}

void HomeIslandCapsuleToggle::refresh()
{
    setToolTip(toolTipText(m_on));
    setAccessibleName(accessibleText(m_on));
    m_status->setAccessibleName(accessibleText(m_on));
    m_switch->setAccessibleName(accessibleText(m_on));
    m_status->update();
    update();
}

QSize HomeIslandCapsuleToggle::sizeHint() const
{
    const QSize status = m_status->sizeHint();
    return {10 + status.width() + 8 + 30 + 7, int(capsuleHeight)};
}

void HomeIslandCapsuleToggle::placeSwitch()
{
    const QPoint centre = m_switchSlot->geometry().center();
    const QSize size = m_switch->sizeHint();
    m_switch->setGeometry(QRect(QPoint(centre.x() - size.width() / 2 + 1, centre.y() - size.height() / 2 + 1), size));
}

void HomeIslandCapsuleToggle::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSwitch();
}

bool HomeIslandCapsuleToggle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_switchSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeSwitch();
    return QWidget::eventFilter(watched, event);
}

void HomeIslandCapsuleToggle::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void HomeIslandCapsuleToggle::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void HomeIslandCapsuleToggle::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    const QColor color = stateColor(m_on).resolve(style);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, fillOpacity(m_on, m_hovering)));
    painter.drawPath(Painting::capsule(capsule));
    Painting::strokeCapsuleInside(painter, capsule, withOpacity(color, borderOpacity(m_hovering)), 0.7);
}

// MARK: - Empty state

namespace {

class EmptyStateIconTile final : public QWidget {
public:
    EmptyStateIconTile(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColor::controlFill().resolve(style));
        painter.drawPath(Painting::continuousRoundedRect(tile, 10));
        Painting::strokeInside(painter, tile, 10, withOpacity(AppColor::border().resolve(style), 0.65), 0.5);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(18, tile.center()), m_symbol,
                              AppColor::textSecondary().resolve(style));
    }

private:
    QString m_symbol;
};

} // namespace

EmptyStateView::EmptyStateView(const QString &icon, const QString &title, const QString &message, QWidget *actions,
                               QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 22, 18, 22);
    row->setSpacing(12);
    m_tile = new EmptyStateIconTile(icon, this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new KitTextLabel(title, {13.5, QFont::Medium, true}, AppColor::textPrimary(), this);
    m_title->setWraps(true);
    m_message = new KitTextLabel(message, {12, QFont::Normal, true}, AppColor::textSecondary(), this);
    m_message->setWraps(true);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);

    row->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    if (actions) {
        actions->setParent(this);
        row->addWidget(actions, 0, Qt::AlignVCenter);
    }
}
