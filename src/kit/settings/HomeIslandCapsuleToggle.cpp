#include "kit/settings/HomeIslandCapsuleToggle.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/AppFonts.h"
#include "kit/AppSwitch.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"

namespace {

QFont statusFont()
{
    return AppFonts::font(11.5, QFont::DemiBold);
}

// The island switch: the application's switch drawn at 0.82 of its size.
// The switch itself stays hidden and keeps the state, the motion and the
// click handling; this view forwards the pointer to it (mapped through the
// scale) and draws it into an image at twice the resolution, drawn scaled.
// No graphics effect is involved, so it also works inside cards. The
// switch is this view's child, so a press it ignores (another button, a
// point outside its track) must not climb back to this view, which would
// forward it again without end: it stops at the switch, and the view then
// passes it on to its own parents as ignored.
class ScaledSwitchView final : public QWidget {
public:
    ScaledSwitchView(AppSwitch *model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        setAttribute(Qt::WA_Hover);
        m_model->setParent(this);
        m_model->setAttribute(Qt::WA_NoMousePropagation);
        m_model->hide();
        m_model->resize(m_model->sizeHint());
        setFixedSize(34, 22);
        connect(&m_model->knob(), &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        connect(&m_model->press(), &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
        connect(m_model, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
    }

    // A point of this view in the switch's own coordinates.
    QPointF toModel(const QPointF &p) const
    {
        const QPointF centre = QRectF(rect()).center();
        const QPointF modelCentre = QRectF(m_model->rect()).center();
        return modelCentre + (p - centre) / HomeIslandCapsuleToggle::switchScale;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal ratio = std::max(devicePixelRatioF(), 1.0) * 2;
        QImage image = Painting::transparentLayer(m_model->size(), ratio);
        m_model->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(HomeIslandCapsuleToggle::switchScale, HomeIslandCapsuleToggle::switchScale);
        painter.translate(-QRectF(m_model->rect()).center());
        painter.drawImage(QPointF(0, 0), image);
    }

    void mousePressEvent(QMouseEvent *event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { forward(event); }
    void mouseMoveEvent(QMouseEvent *event) override { forward(event); }
    void enterEvent(QEnterEvent *event) override
    {
        const QPointF p = toModel(event->position());
        QEnterEvent enter(p, p, event->globalPosition());
        QCoreApplication::sendEvent(m_model, &enter);
        update();
    }
    void leaveEvent(QEvent *) override
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_model, &leave);
        update();
    }

private:
    void forward(QMouseEvent *event)
    {
        const QPointF p = toModel(event->position());
        QMouseEvent mapped(event->type(), p, p, event->globalPosition(), event->button(), event->buttons(),
                           event->modifiers());
        QCoreApplication::sendEvent(m_model, &mapped);
        event->setAccepted(mapped.isAccepted());
    }

    AppSwitch *m_model;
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
        // The state's colour on its own tint is quiet by design.
        setProperty("quietText", true);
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
    : HoverTracking(parent), m_on(isEnabled)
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
    m_switch = new AppSwitch;
    m_switch->setOnWithoutAnimation(m_on);
    m_switchView = new ScaledSwitchView(m_switch, this);
    m_switchView->raise();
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
    return on ? QStringLiteral("关闭灵动岛（不影响文件管理器右键与剪贴板）") : QStringLiteral("重新开启灵动岛");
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
    const QRectF slot(m_switchSlot->geometry());
    const QSize size = m_switchView->size();
    m_switchView->move(QPointF(slot.center().x() - size.width() / 2.0, slot.center().y() - size.height() / 2.0).toPoint());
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

void HomeIslandCapsuleToggle::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    const QColor color = stateColor(m_on).resolve(style);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, fillOpacity(m_on, isHovering())));
    painter.drawPath(Painting::capsule(capsule));
    Painting::strokeCapsuleInside(painter, capsule, withOpacity(color, borderOpacity(isHovering())), 0.7);
}
