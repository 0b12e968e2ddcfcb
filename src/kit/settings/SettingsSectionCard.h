#pragma once

#include <QWidget>

#include <optional>

class AppSurfaceWidget;
class KitTextLabel;
class QVBoxLayout;

// A titled card of settings rows: an optional title and subtitle above a
// rounded, elevated card (radius 13) and an optional footnote under it, 8
// apart. Rows sit 4 points inside the card's sides and 3 inside its top and
// bottom; the card adds no dividers of its own. A title or subtitle that is
// an empty text still makes the header.
class SettingsSectionCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 13;

    SettingsSectionCard(const std::optional<QString> &title, const std::optional<QString> &subtitle,
                        const std::optional<QString> &footer, QWidget *parent = nullptr);

    // Adds a row (or any other content) at the end of the card.
    void addRow(QWidget *row);
    QVBoxLayout *contentLayout() const { return m_content; }
    AppSurfaceWidget *card() const { return m_card; }
    // Null when absent.
    QWidget *header() const { return m_header; }
    KitTextLabel *titleLabel() const { return m_titleLabel; }
    KitTextLabel *subtitleLabel() const { return m_subtitleLabel; }
    KitTextLabel *footnoteLabel() const { return m_footnote; }

private:
    QWidget *m_header = nullptr;
    KitTextLabel *m_titleLabel = nullptr;
    KitTextLabel *m_subtitleLabel = nullptr;
    KitTextLabel *m_footnote = nullptr;
    AppSurfaceWidget *m_card = nullptr;
    QVBoxLayout *m_content = nullptr;
};
