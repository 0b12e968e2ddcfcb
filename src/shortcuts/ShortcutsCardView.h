#pragma once

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"

class ActivitySpinner;
class AnimatedValue;
class IslandSettings;
class ShortcutsStore;
class UserDefaults;

// One row of the shortcuts card: a run row for a pinned shortcut or the add
// row for an empty slot. Pressing dims it to 0.82 and shrinks it to 0.985
// (ease-out, 0.12 s).
class ShortcutCardRow final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutCardRow(QWidget *parent = nullptr);

    static constexpr double pressedOpacity = 0.82;
    static constexpr double pressedScale = 0.985;
    static constexpr double pressDuration = 0.12;

    // Nothing: the add row.
    // `stoppable`: the shortcut's tool still runs and a click stops it.
    void setShortcut(const std::optional<ShortcutItem> &item, const QColor &color, const QString &symbol, bool running,
                     bool stoppable = false);
    const std::optional<ShortcutItem> &shortcut() const { return m_item; }
    bool isRunning() const { return m_running; }
    bool isStoppable() const { return m_stoppable; }
    QString symbol() const { return m_symbol; }
    QColor presetColor() const { return m_color; }
    double pressProgress() const;
    double drawnOpacity() const;
    double drawnScale() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPressed(bool pressed);
    QPainterPath shape() const;

    std::optional<ShortcutItem> m_item;
    QColor m_color;
    QString m_symbol;
    bool m_running = false;
    bool m_stoppable = false;
    bool m_pressed = false;
    AnimatedValue *m_press;
    ActivitySpinner *m_spinner;
};

// The island's shortcuts card: a header, the store's two slots as rows and,
// while the store has one, the failure notice over the bottom. Clicking a
// run row runs the shortcut; the add row asks for the shortcuts settings
// page. Follows the store and its icon-preset change signal.
class ShortcutsCardView final : public QWidget {
    Q_OBJECT
public:
    ShortcutsCardView(ShortcutsStore &store, IslandSettings &settings, UserDefaults &defaults,
                      QWidget *parent = nullptr);

    static QString shortcutSymbol(const QString &name);

    int configuredShortcutCount() const;
    ShortcutCardRow *row(int index) const { return m_rows[index]; }
    // The notice strip's text while one shows.
    std::optional<QString> shownNotice() const;
    // The lines the strip draws: two at most; a longer notice keeps its
    // beginning on the first and its end on the second.
    QStringList shownNoticeLines() const;
    QWidget *noticeStrip() const { return m_notice; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void reloadPresets();
    void rebuild();
    void layoutChildren();

    ShortcutsStore &m_store;
    IslandSettings &m_settings;
    UserDefaults &m_defaults;
    QHash<QUuid, ShortcutIconPreset> m_customIconPresets;
    ShortcutCardRow *m_rows[2];
    QWidget *m_notice;
    QString m_noticeText;
};
