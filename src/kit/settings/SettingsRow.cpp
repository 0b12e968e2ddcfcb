/*
 * Builds a settings line from an icon tile, a column of wrapping texts and a trailing control, and
 * paints the hover highlight and divider behind them. The base constructor adopts the accessory
 * and lays it out; the ready-made rows create their control in the base call, fetch it back
 * through accessory() and turn its signal into a row signal or a callback. Current values stay in
 * the control, so the rows keep no second copy. Enabled changes reach updateDimming() through
 * changeEvent(), and the veil it adds or removes is what drawnOpacity() reports.
 */
#include "kit/settings/SettingsRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppSwitch.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/DimVeil.h"
#include "kit/settings/KitTextLabel.h"

namespace {

constexpr int dividerSpace = 1; // the 0.5-point hairline, in whole pixels of layout

} // namespace

// MARK: - Icon tile

SettingsRowIconTile::SettingsRowIconTile(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
{
    setFixedSize(26, 26);
}

void SettingsRowIconTile::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(rect());
    Painting::fillRounded(painter, tile, 7, withOpacity(AppColor::accentSoft().resolve(style), 0.85));
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(14, tile.center()), m_symbol,
                          AppColor::accent().resolve(style));
}

// MARK: - Row

SettingsRow::SettingsRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                         bool isEnabled, bool showsDivider, QWidget *accessory, QWidget *parent)
    : HoverTracking(parent), m_icon(icon), m_showsDivider(showsDivider), m_accessory(accessory)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *line = new QHBoxLayout(this);
    // With a divider the bottom margin and the minimum height both grow by one pixel, so the
    // hairline gets a strip of its own and the content keeps 10 above and 10 below.
    line->setContentsMargins(14, 10, 14, 10 + (showsDivider ? dividerSpace : 0));
    line->setSpacing(12);

    // Label: icon tile and the text column. A widget, so that centring it
    // keeps the height its wrapped texts need.
    auto *labelBox = new QWidget(this);
    auto *label = new QHBoxLayout(labelBox);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(12);
    if (!icon.isEmpty())
        label->addWidget(new SettingsRowIconTile(icon, labelBox), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    m_textColumn = texts;
    texts->setSpacing(2);
    m_titleLabel = new KitTextLabel(title, {13.5, QFont::Medium, true}, AppColor::textPrimary(), labelBox);
    m_titleLabel->setWraps(true);
    texts->addWidget(m_titleLabel);
    if (subtitle && !subtitle->isEmpty()) {
        m_subtitleLabel = new KitTextLabel(*subtitle, {12, QFont::Normal, true}, AppColor::textSecondary(), labelBox);
        m_subtitleLabel->setWraps(true);
        texts->addWidget(m_subtitleLabel);
    }
    label->addLayout(texts, 1);
    line->addWidget(labelBox, 1, Qt::AlignVCenter);

    // At least 20 between the label and the accessory, besides the spacings.
    line->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    if (m_accessory) {
        m_accessory->setParent(this);
        // A fixed horizontal policy holds the accessory at its size hint, so a narrow row takes
        // the missing width from the label, the one item with a stretch factor. The vertical
        // policy is left as it was.
        QSizePolicy policy = m_accessory->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
        m_accessory->setSizePolicy(policy);
        line->addWidget(m_accessory, 0, Qt::AlignVCenter);
    }

    setMinimumHeight(int(minimumLineHeight) + (showsDivider ? dividerSpace : 0));
    // isEnabled() is also false under a disabled parent, whatever was passed here, so the veil is
    // set up by an explicit call instead of waiting for an enabled change.
    setEnabled(isEnabled);
    updateDimming();
}

SettingsRow::~SettingsRow() = default;

// Follows the constructor's rule that an absent and an empty text both mean no line. An existing
// label is reused; deleting it also takes it out of the text column, and its pointer must then be
// cleared.
void SettingsRow::setSubtitle(const std::optional<QString> &subtitle)
{
    const bool shows = subtitle && !subtitle->isEmpty();
    if (!shows) {
        delete m_subtitleLabel;
        m_subtitleLabel = nullptr;
        return;
    }
    if (m_subtitleLabel) {
        m_subtitleLabel->setText(*subtitle);
        return;
    }
    m_subtitleLabel = new KitTextLabel(*subtitle, {12, QFont::Normal, true}, AppColor::textSecondary(),
                                       m_titleLabel->parentWidget());
    m_subtitleLabel->setWraps(true);
    m_textColumn->addWidget(m_subtitleLabel);
}

QString SettingsRow::title() const
{
    return m_titleLabel->text();
}

double SettingsRow::dividerLeadingInset() const
{
    return m_icon.isEmpty() ? 14 : 50;
}

double SettingsRow::drawnOpacity() const
{
    return m_veil ? disabledOpacity : 1.0;
}

// Keeps one veil while the row is disabled and none while it is enabled, so repeated calls change
// nothing.
void SettingsRow::updateDimming()
{
    if (isEnabled()) {
        delete m_veil;
        m_veil = nullptr;
        return;
    }
    if (!m_veil) {
        m_veil = new DimVeil(this, DimVeil::Pointer::PassesPointer);
        m_veil->show();
    }
}

void SettingsRow::changeEvent(QEvent *event)
{
    // Qt also sends this event when an ancestor is enabled or disabled, so the row dims along with
    // its container. The repaint is needed because the highlight depends on the enabled state too.
    if (event->type() == QEvent::EnabledChange) {
        updateDimming();
        update();
    }
    QWidget::changeEvent(event);
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (showsHighlight()) {
        painter.setBrush(withOpacity(AppColor::controlFill().resolve(style), 0.55));
        painter.drawPath(Painting::continuousRoundedRect(QRectF(rect()), highlightRadius));
    }
    if (m_showsDivider) {
        // Drawn after the highlight so that the line stays visible over it. In a row with an icon,
        // 400 wide and 55 high, the line starts at x 50, is 400 - 50 - 14 = 336 long and lies at y
        // 54.5, inside the strip reserved in the constructor.
        const double inset = dividerLeadingInset();
        painter.setBrush(AppColor::divider().resolve(style));
        painter.drawRect(QRectF(inset, height() - 0.5, width() - inset - 14, 0.5));
    }
}

// MARK: - Ready-made rows

AppSettingsToggleRow::AppSettingsToggleRow(const QString &icon, const QString &title,
                                           const std::optional<QString> &subtitle, bool isEnabled, bool showsDivider,
                                           bool isOn, QWidget *parent)
    : SettingsRow(icon, title, subtitle, isEnabled, showsDivider, new AppSwitch, parent)
{
    // The cast holds because the base call above created this switch and has stored it by now.
    m_switch = static_cast<AppSwitch *>(accessory());
    m_switch->setOnWithoutAnimation(isOn);
    // clicked is emitted for a press and not by setChecked(), so the signal reports flips made on
    // the switch itself.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) { emit toggled(checked); });
}

bool AppSettingsToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void AppSettingsToggleRow::setOn(bool on)
{
    m_switch->setOnWithoutAnimation(on);
}

SettingsActionRow::SettingsActionRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                                     const QString &actionTitle, bool isEnabled, bool showsDivider, AppButtonRole role,
                                     std::function<void()> action, QWidget *parent)
    : SettingsRow(icon, title, subtitle, isEnabled, showsDivider, new AppButton(role, actionTitle), parent)
{
    m_button = static_cast<AppButton *>(accessory());
    m_button->setSelected(false);
    // The callback moves into the connection and lives as long as it does. Calling an empty
    // std::function would throw, so a row without an action ignores the press.
    connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

SettingsSegmentedRow::SettingsSegmentedRow(const QString &icon, const QString &title,
                                           const std::optional<QString> &subtitle, const QList<QVariant> &options,
                                           PillSegmentedControl::TitleFunction optionTitle, bool isEnabled,
                                           bool showsDivider, const QVariant &selection, QWidget *parent)
    : SettingsRow(icon, title, subtitle, isEnabled, showsDivider,
                  new PillSegmentedControl(options, selection, std::move(optionTitle)), parent)
{
    m_control = static_cast<PillSegmentedControl *>(accessory());
    connect(m_control, &PillSegmentedControl::selectionWritten, this, &SettingsSegmentedRow::selectionWritten);
}

QVariant SettingsSegmentedRow::selection() const
{
    return m_control->selection();
}

void SettingsSegmentedRow::setSelection(const QVariant &selection)
{
    m_control->setSelection(selection);
}
