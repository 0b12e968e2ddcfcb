/*
 * Stacks an optional header, the card surface and an optional footnote in one column, all built
 * once in the constructor. The card exists even with no rows, and addRow() fills its layout
 * afterwards. Which texts exist is settled at construction, as no method here creates their labels
 * later.
 */
#include "kit/settings/SettingsSectionCard.h"

#include <QVBoxLayout>

#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/settings/KitTextLabel.h"

SettingsSectionCard::SettingsSectionCard(const std::optional<QString> &title, const std::optional<QString> &subtitle,
                                         const std::optional<QString> &footer, QWidget *parent)
    : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // Tests presence, not emptiness, unlike the subtitle of a SettingsRow.
    if (title || subtitle) {
        m_header = new QWidget(this);
        auto *column = new QVBoxLayout(m_header);
        column->setContentsMargins(4, 0, 4, 0);
        column->setSpacing(2);
        if (title) {
            m_titleLabel = new KitTextLabel(*title, {13.5, QFont::DemiBold, true}, AppColor::textPrimary(), m_header);
            m_titleLabel->setWraps(true);
            column->addWidget(m_titleLabel);
        }
        if (subtitle) {
            m_subtitleLabel =
                new KitTextLabel(*subtitle, {12, QFont::Normal, true}, AppColor::textSecondary(), m_header);
            m_subtitleLabel->setWraps(true);
            column->addWidget(m_subtitleLabel);
        }
        stack->addWidget(m_header);
    }

    m_card = new AppSurfaceWidget(AppSurfaceKind::elevated, cornerRadius, this);
    m_content = new QVBoxLayout(m_card);
    m_content->setContentsMargins(4, 3, 4, 3);
    // Without spacing, neighbouring rows touch and a row's own hairline is all that parts them.
    m_content->setSpacing(0);
    stack->addWidget(m_card);

    if (footer) {
        auto *holder = new QWidget(this);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(4, 0, 4, 0);
        m_footnote = new KitTextLabel(*footer, {12, QFont::Normal, true}, AppColor::textTertiary(), holder);
        m_footnote->setWraps(true);
        // Tertiary on the settings canvas: quiet by design.
        m_footnote->setProperty("quietText", true);
        column->addWidget(m_footnote);
        stack->addWidget(holder);
    }
}

// Rows appear in the order of the calls and become children of the card. The card does not track
// which row is last, so the caller chooses each row's divider.
void SettingsSectionCard::addRow(QWidget *row)
{
    m_content->addWidget(row);
}
