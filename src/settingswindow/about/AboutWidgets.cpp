/*
 * Builds and paints the small parts of the about page. Both kinds of row stack a padded row widget
 * over an optional divider in a column layout. The navigation row is itself the button: its
 * contents let the mouse through, the enter, leave and enabled changes keep one hover flag, and
 * the paint event draws a fill behind the contents from it. Its trailing view can be exchanged
 * later through setTrailing, which the constructor uses too.
 */
#include "settingswindow/about/AboutWidgets.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "kit/AppFonts.h"
#include "kit/AppTypography.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/SymbolRegistry.h"
#include "kit/settings/KitTextLabel.h"

SymbolView *aboutSymbol(const QString &name, double pointSize, const DynamicColor &color, QWidget *parent)
{
    // Rounded up so that the box does not fall below 1.25 times the symbol: 11 points give 13.75,
    // hence a 14 × 14 box.
    const int side = int(std::ceil(pointSize * 1.25));
    return new SymbolView(name, pointSize, color, QSize(side, side), parent);
}

AboutCloseButton::AboutCloseButton(QWidget *parent) : HoverTracking(parent)
{
    setFixedSize(28, 28);
    setToolTip(QStringLiteral("关闭"));
    setAccessibleName(QStringLiteral("关闭"));
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void AboutCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen width, so the outline drawn along this edge stays inside the
    // widget: a 28-wide button gets a 27.5-wide circle whose stroke ends at 28.
    const QRectF circle = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(Qt::NoPen);
    p.setBrush((isHovering() ? AppColor::controlFillHover() : AppColor::controlFill()).resolve(this));
    p.drawEllipse(circle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(AppColor::border().resolve(this), 0.65), 0.5));
    p.drawEllipse(circle);
    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(11, circle.center()), QStringLiteral("xmark"),
                          (isHovering() ? AppColor::textPrimary() : AppColor::textSecondary()).resolve(this));
}

AboutKeyValueRow::AboutKeyValueRow(const QString &label, const QString &value, bool showsDivider, QWidget *trailing,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *rowWidget = new QWidget(this);
    rowWidget->setMinimumHeight(42);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto *labelView = new KitTextLabel(label, {13.5, QFont::Medium, true}, AppColor::textPrimary(), rowWidget);
    row->addWidget(labelView);
    row->addSpacing(12);
    row->addStretch(1);
    m_value = new KitTextLabel(value, {13, QFont::Normal, true}, AppColor::textSecondary(), rowWidget);
    m_value->setMonospacedDigits(true);
    m_value->setElideMode(Qt::ElideRight);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_value, 0);
    if (trailing)
        row->addWidget(trailing);
    column->addWidget(rowWidget);
    if (showsDivider)
        column->addWidget(new InsetDivider(14, 14, this));
}

AboutNavigationRow::AboutNavigationRow(const QString &icon, const QColor &iconColor, const QString &title,
                                       const QString &subtitle, bool showsDivider, QWidget *trailing, QWidget *parent)
    : QAbstractButton(parent), m_showsDivider(showsDivider)
{
    // This class does not paint the button's own text; titleLabel shows it, and the text here
    // serves text() and accessibility.
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *rowWidget = new QWidget(this);
    // Applies to the children too, so a click on the badge or the labels reaches the button
    // instead of stopping at them.
    rowWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowWidget->setMinimumHeight(48);
    m_row = new QHBoxLayout(rowWidget);
    m_row->setContentsMargins(14, 10, 14, 10);
    m_row->setSpacing(12);
    m_row->addWidget(new AppleSettingsIconBadge(icon, iconColor, 26, std::nullopt, rowWidget));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    auto *titleLabel = new KitTextLabel(title, {13.5, QFont::Medium, true}, AppColor::textPrimary(), rowWidget);
    titleLabel->setElideMode(Qt::ElideRight);
    texts->addWidget(titleLabel);
    m_subtitle = new KitTextLabel(subtitle, {12, QFont::Normal, true}, AppColor::textSecondary(), rowWidget);
    m_subtitle->setElideMode(Qt::ElideRight);
    // Ignoring the text's width keeps a long subtitle from widening the row; it is cut to the
    // width the text column gets.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);
    m_row->addSpacing(12);
    column->addWidget(rowWidget);
    // The left inset is the 14 margin plus the 26 badge plus the 12 spacing, 52 in all, so the
    // line starts under the title. Change these numbers together.
    if (showsDivider)
        column->addWidget(new InsetDivider(52, 14, this));
    setTrailing(trailing);
}

void AboutNavigationRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

QString AboutNavigationRow::subtitle() const
{
    return m_subtitle->text();
}

// Takes ownership: the layout makes the new view a child of the row widget, and the replaced one
// is deleted once control is back in the event loop, so pointers to it must be dropped. Null
// leaves the place empty.
void AboutNavigationRow::setTrailing(QWidget *trailing)
{
    if (m_trailing) {
        m_row->removeWidget(m_trailing);
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing) {
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(trailing);
    }
}

QSize AboutNavigationRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize AboutNavigationRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void AboutNavigationRow::paintEvent(QPaintEvent *)
{
    if (!(m_hovering && isEnabled()))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves the last pixel to the divider: a row 49 high is filled 48 high.
    const double height = m_showsDivider ? this->height() - 1 : this->height();
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height), 9, 9);
    p.fillPath(path, withOpacity(AppColor::controlFill().resolve(this), 0.65));
}

void AboutNavigationRow::enterEvent(QEnterEvent *event)
{
    m_hovering = isEnabled();
    update();
    QAbstractButton::enterEvent(event);
}

void AboutNavigationRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AboutNavigationRow::changeEvent(QEvent *event)
{
    // Clears the flag on disabling, so that a row enabled again does not show a fill left from
    // before.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_hovering = false;
        update();
    }
    QAbstractButton::changeEvent(event);
}

// Has no parent yet; the row it is handed to adopts it.
QWidget *makeAboutChevron()
{
    return aboutSymbol(QStringLiteral("chevron.right"), 11, AppColor::textTertiary());
}
