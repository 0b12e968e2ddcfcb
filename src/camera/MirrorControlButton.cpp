/*
 * Turns a press into one animated number and draws the button from it. The pressed and released
 * signals drive the number between 0 and 1, and scale and opacity are both computed from it. Each
 * change repaints the button and emits pressChanged, so the owner of an invisible button can draw
 * the same effect itself.
 */
#include "camera/MirrorControlButton.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"

MirrorControlButton::MirrorControlButton(Look look, const QString &symbolOrText, QWidget *parent)
    : QAbstractButton(parent), m_look(look), m_content(symbolOrText), m_press(new AnimatedValue(0, this))
{
    setFocusPolicy(Qt::NoFocus);
    HandCursor::install(this);
    // Other looks keep their content out of the base class's text, since it is not a caption
    // there.
    if (look == Look::capsuleText)
        QAbstractButton::setText(symbolOrText);
    connect(m_press, &AnimatedValue::changed, this, [this] {
        update();
        emit pressChanged();
    });
    // Reads the reduce motion flag at each press and release, so a changed setting applies from
    // the next one.
    const auto follow = [this](bool pressed) {
        const double target = pressed ? 1 : 0;
        if (m_reduceMotion)
            m_press->setWithoutAnimation(target);
        else
            m_press->set(target, Animation::easeOut(0.1));
    };
    connect(this, &QAbstractButton::pressed, this, [follow] { follow(true); });
    // Qt also emits released when the held pointer leaves the button, so the effect fades then
    // too.
    connect(this, &QAbstractButton::released, this, [follow] { follow(false); });
}

double MirrorControlButton::pressProgress() const
{
    return m_press->value();
}

// Half pressed, at 0.5, this gives 1 - 0.04 * 0.5 = 0.98.
double MirrorControlButton::pressScale() const
{
    return m_reduceMotion ? 1.0 : 1.0 - (1.0 - pressedScale) * pressProgress();
}

double MirrorControlButton::pressOpacity() const
{
    return 1.0 - (1.0 - pressedOpacity) * pressProgress();
}

void MirrorControlButton::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    update();
}

void MirrorControlButton::setText(const QString &text)
{
    m_content = text;
    QAbstractButton::setText(text);
    updateGeometry();
    update();
}

QSize MirrorControlButton::sizeHint() const
{
    switch (m_look) {
    case Look::symbol:
        return {26, 22};
    case Look::capsuleText: {
        const QFontMetricsF metrics(AppFonts::font(8.5, QFont::DemiBold, FontDesign::rounded));
        return {int(std::ceil(metrics.horizontalAdvance(m_content) + 18)), 21};
    }
    // No size of its own: the owner sets the geometry.
    case Look::invisible:
        break;
    }
    return {};
}

void MirrorControlButton::paintEvent(QPaintEvent *)
{
    if (m_look == Look::invisible)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    // Moving the origin to the centre and back makes the scaling shrink towards the middle, not
    // the top left corner.
    painter.translate(bounds.center());
    painter.scale(pressScale(), pressScale());
    painter.translate(-bounds.center());
    painter.setOpacity(pressOpacity());
    painter.setPen(Qt::NoPen);
    if (m_look == Look::symbol) {
        painter.setBrush(whiteColor(0.1));
        painter.drawRoundedRect(bounds, 6, 6);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, bounds.center()), m_content,
                              whiteColor(0.86));
        return;
    }
    painter.setBrush(whiteColor(0.1));
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.setFont(AppFonts::font(8.5, QFont::DemiBold, FontDesign::rounded));
    painter.setPen(whiteColor(0.88));
    painter.drawText(bounds, Qt::AlignCenter, m_content);
}
