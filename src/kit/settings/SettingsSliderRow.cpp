/*
 * Combines a slider with a clickable value box into one row accessory, and draws small status
 * badges. The slider holds the value and the focus; refreshValueBox() copies both into the box
 * after an edit, a focus change, setValue() or an enabled change. A click on the box goes the
 * other way: it focuses the slider, whose focus change then accents the box. The track width
 * follows the layout tier, read again when the environment or the parent changes. The badge shares
 * no state with the row.
 */
#include "kit/settings/SettingsSliderRow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "kit/AppTypography.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/AppleSettingsSlider.h"
#include "kit/settings/KitTextLabel.h"

// MARK: - Value box

SettingsSliderValueBox::SettingsSliderValueBox(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(toolTipText());
    m_label = new KitTextLabel(QString(), {12.5, QFont::Medium, true}, AppColor::textSecondary(), this);
    // Digits of equal width keep the box from jittering while the value runs. The label lets the
    // mouse through so that presses reach the box's own handler.
    m_label->setMonospacedDigits(true);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString SettingsSliderValueBox::toolTipText()
{
    return QStringLiteral("点击选中后按住键盘 ↑ / ↓ 方向键增减");
}

QString SettingsSliderValueBox::text() const
{
    return m_label->text();
}

// The label has no layout and is placed by hand. updateGeometry() asks the row's layout for a new
// size; if that resizes the box, event() places the label again, and if not, this placement
// stands.
void SettingsSliderValueBox::setText(const QString &text)
{
    m_label->setText(text);
    updateGeometry();
    m_label->setGeometry(rect().adjusted(6, 0, -6, 0));
}

void SettingsSliderValueBox::setAccented(bool accented)
{
    if (accented == m_accented)
        return;
    m_accented = accented;
    m_label->setColor(accented ? AppColor::accent() : AppColor::textSecondary());
    // The accent on its own wash is quiet by design.
    m_label->setProperty("quietText", accented);
    update();
}

// The 12 is the label's inset of 6 on each side. A natural width of 38.2 gives 50.2 and is raised
// to 52; 45.3 gives 57.3 and rounds up to 58.
QSize SettingsSliderValueBox::sizeHint() const
{
    const double width = std::max(52.0, m_label->naturalWidth() + 12);
    const double height = std::max(22.0, double(m_label->sizeHint().height()));
    return {int(std::ceil(width)), int(std::ceil(height))};
}

bool SettingsSliderValueBox::event(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        m_label->setGeometry(rect().adjusted(6, 0, -6, 0));
    if (event->type() == KitEnvironment::changeEventType())
        updateGeometry();
    return QWidget::event(event);
}

void SettingsSliderValueBox::mousePressEvent(QMouseEvent *event)
{
    const QPainterPath hit = Painting::continuousRoundedRect(QRectF(rect()), 6);
    // Only a left press inside the rounded shape counts. Ignoring the rest, the outermost corners
    // included, lets Qt pass the event on to the parent.
    if (event->button() != Qt::LeftButton || !hit.contains(event->position())) {
        event->ignore();
        return;
    }
    event->accept();
    emit clicked();
}

void SettingsSliderValueBox::paintEvent(QPaintEvent *)
{
    if (!m_accented)
        return;
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAccent(painter, QRectF(rect()), style);
}

void SettingsSliderValueBox::paintAccent(QPainter &painter, const QRectF &box, const KitStyle &style)
{
    Painting::fillRounded(painter, box, 6, AppColor::accentSoft().resolve(style));
    Painting::strokeInside(painter, box, 6, AppColor::accentBorder().resolve(style), 0.8);
}

// MARK: - Slider row

namespace {

// The slider and the value box, 10 apart (the slider's own overhang
// included).
QWidget *makeAccessory(AppleSettingsSlider *slider, SettingsSliderValueBox *box)
{
    // Starts without a parent and is adopted by SettingsRow. Both children are parented here, so
    // the row's constructor can find them again by type.
    auto *accessory = new QWidget;
    auto *row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(10 - AppleSettingsSlider::overhang));
    slider->setParent(accessory);
    box->setParent(accessory);
    row->addWidget(slider, 0, Qt::AlignVCenter);
    row->addWidget(box, 0, Qt::AlignVCenter);
    return accessory;
}

} // namespace

double SettingsSliderRow::trackWidthFor(SettingsLayoutTier tier)
{
    return tier == SettingsLayoutTier::compact ? 140 : 176;
}

SettingsSliderRow::SettingsSliderRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                                     double lower, double upper, double step, std::function<QString(double)> valueText,
                                     bool isEnabled, bool showsDivider, double value, QWidget *parent)
    : SettingsRow(icon, title, subtitle, isEnabled, showsDivider,
                  makeAccessory(new AppleSettingsSlider(value, lower, upper, step, 176), new SettingsSliderValueBox),
                  parent),
      m_valueText(std::move(valueText))
{
    m_slider = accessory()->findChild<AppleSettingsSlider *>();
    m_valueBox = accessory()->findChild<SettingsSliderValueBox *>();
    // The slider was built at 176 before the row existed; only now is there a row whose tier can
    // be asked.
    m_slider->setTrackWidth(trackWidthFor(SettingsEnvironment::layoutTier(this)));
    connect(m_slider, &AppleSettingsSlider::valueEdited, this, [this](double v) {
        // The box is refreshed before the signal, so listeners find it already showing the new
        // value.
        refreshValueBox();
        emit valueEdited(v);
    });
    connect(m_slider, &AppleSettingsSlider::focusChanged, this, [this] { refreshValueBox(); });
    connect(m_valueBox, &SettingsSliderValueBox::clicked, this, [this] {
        // this-> is needed because the constructor's isEnabled parameter hides the method.
        if (this->isEnabled())
            m_slider->setFocus(Qt::MouseFocusReason);
    });
    refreshValueBox();
}

double SettingsSliderRow::value() const
{
    return m_slider->value();
}

void SettingsSliderRow::setValue(double value)
{
    m_slider->setValue(value);
    refreshValueBox();
}

bool SettingsSliderRow::isSliderFocused() const
{
    return m_slider->isFocused();
}

// Formats what the slider holds, not what a caller passed in; without a formatter the text is
// empty. The accent needs focus and an enabled row, so disabling the row removes it even if the
// slider still reports focus.
void SettingsSliderRow::refreshValueBox()
{
    m_valueBox->setText(m_valueText ? m_valueText(m_slider->value()) : QString());
    m_valueBox->setAccented(m_slider->isFocused() && isEnabled());
}

// Events sent while the base is under construction go to SettingsRow::event(), so the slider
// pointer is already set when this runs.
bool SettingsSliderRow::event(QEvent *event)
{
    if (event->type() == KitEnvironment::changeEventType() || event->type() == QEvent::ParentChange)
        m_slider->setTrackWidth(trackWidthFor(SettingsEnvironment::layoutTier(this)));
    if (event->type() == QEvent::EnabledChange)
        refreshValueBox();
    return SettingsRow::event(event);
}

// MARK: - Status badge

SettingsStatusBadge::SettingsStatusBadge(const QString &title, const QString &systemImage, SettingsStatusTone tone,
                                         QWidget *parent)
    : QWidget(parent), m_title(title), m_systemImage(systemImage), m_tone(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    setTone(tone);
}

void SettingsStatusBadge::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    // The title decides the width, so the layout must ask for the size again; a new tone needs
    // just a repaint.
    updateGeometry();
    update();
}

void SettingsStatusBadge::setTone(SettingsStatusTone tone)
{
    m_tone = tone;
    // A tone on its own tint is quiet by design.
    setProperty("quietText", tone != SettingsStatusTone::neutral);
    update();
}

DynamicColor SettingsStatusBadge::foreground(SettingsStatusTone tone)
{
    switch (tone) {
    case SettingsStatusTone::neutral:
        return AppColor::textSecondary();
    case SettingsStatusTone::accent:
        return AppColor::accent();
    case SettingsStatusTone::positive:
        return AppColor::positive();
    case SettingsStatusTone::warning:
        return AppColor::warning();
    }
    // Reached only by a value outside the enumerators, which is shown as neutral.
    return AppColor::textSecondary();
}

DynamicColor SettingsStatusBadge::fill(SettingsStatusTone tone)
{
    switch (tone) {
    case SettingsStatusTone::neutral:
        return AppColor::controlFill();
    case SettingsStatusTone::accent:
        return AppColor::accentSoft();
    case SettingsStatusTone::positive:
        return AppColor::positive().opacity(0.12);
    case SettingsStatusTone::warning:
        return AppColor::warning().opacity(0.13);
    }
    return AppColor::controlFill();
}

// Must add up to the offsets used in paintEvent(). A text 30.4 wide with a symbol gives 8 + 14 +
// 30.4 + 8 = 60.4, rounded up to 61; without a symbol 46.4 becomes 47.
QSize SettingsStatusBadge::sizeHint() const
{
    const double text = QFontMetricsF(AppTypography::caption()).horizontalAdvance(m_title);
    const double symbol = m_systemImage.isEmpty() ? 0 : 10 + 4;
    return {int(std::ceil(8 + symbol + text + 8)), 22};
}

void SettingsStatusBadge::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    const QColor color = foreground(m_tone).resolve(style);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(m_tone).resolve(style));
    painter.drawPath(Painting::capsule(capsule));
    // x marks where the next piece starts: the symbol is centred at 8 + 5 = 13 and the text then
    // begins at 22. A badge 61 wide leaves 31 for the text, enough for 30.4, so eliding matters
    // when the badge is given less than its size hint.
    double x = 8;
    if (!m_systemImage.isEmpty()) {
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, QPointF(x + 5, capsule.center().y())),
                              m_systemImage, color);
        x += 14;
    }
    painter.setFont(AppTypography::caption());
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(AppTypography::caption()).elidedText(m_title, Qt::ElideRight, width() - x - 8));
}
