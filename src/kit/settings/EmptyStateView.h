#pragma once

#include <QWidget>

class KitTextLabel;

// The placeholder a settings page shows in place of an empty list: an icon
// tile, a title, a message that wraps, and optional actions at the trailing
// end. It draws no card of its own.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    // `actions` may be null.
    EmptyStateView(const QString &icon, const QString &title, const QString &message, QWidget *actions = nullptr,
                   QWidget *parent = nullptr);

    KitTextLabel *titleLabel() const { return m_title; }
    KitTextLabel *messageLabel() const { return m_message; }
    QWidget *iconTile() const { return m_tile; }

private:
    QWidget *m_tile = nullptr;
    KitTextLabel *m_title = nullptr;
    KitTextLabel *m_message = nullptr;
};
