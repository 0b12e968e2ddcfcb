#pragma once

#include "todo/TodoTask.h"

#include <QObject>

class UserDefaults;

// The island to-do card's twelve display settings as one value.
struct TodoCardSettings {
    bool showDateSelector = true;
    bool showTime = true;
    bool showCategory = true;
    bool showCompleted = false;
    int maxVisibleItems = 2;
    TodoDefaultRange defaultRange = TodoDefaultRange::selectedDate;
    TodoSortMode sortMode = TodoSortMode::timeAsc;
    TodoHighlightColor highlightColor = TodoHighlightColor::blue;
    bool useCompactMode = false;
    bool showEdgeGlow = true;
    bool showReminderBadge = true; // stored and edited only
    int dueSoonMinutes = 15;       // stored and edited only

    static const TodoCardSettings &defaults();
    friend bool operator==(const TodoCardSettings &, const TodoCardSettings &) = default;
};

// The twelve "todo.card." preferences as read-write properties over the
// user defaults. Every instance reads the stored keys (a missing key or one
// of another type yields the default) and writes at once; `changed()` fires
// whenever one of the twelve keys changes, wherever it was written, so every
// editor and reader sees the others' edits. The three enumeration settings
// are kept as raw text, whatever is stored; `snapshot()` maps text that
// names no case to the default case and leaves the stored text alone.
// Main thread only.
class TodoCardSettingsStorage final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *keyPrefix = "todo.card.";

    // Over UserDefaults::standard() unless another store is given.
    explicit TodoCardSettingsStorage(UserDefaults *defaults = nullptr, QObject *parent = nullptr);

    bool showDateSelector() const;
    bool showTime() const;
    bool showCategory() const;
    bool showCompleted() const;
    int maxVisibleItems() const;
    QString defaultRangeRaw() const;
    QString sortModeRaw() const;
    QString highlightColorRaw() const;
    bool useCompactMode() const;
    bool showEdgeGlow() const;
    bool showReminderBadge() const;
    int dueSoonMinutes() const;

    void setShowDateSelector(bool value);
    void setShowTime(bool value);
    void setShowCategory(bool value);
    void setShowCompleted(bool value);
    void setMaxVisibleItems(int value);
    void setDefaultRangeRaw(const QString &value);
    void setSortModeRaw(const QString &value);
    void setHighlightColorRaw(const QString &value);
    void setUseCompactMode(bool value);
    void setShowEdgeGlow(bool value);
    void setShowReminderBadge(bool value);
    void setDueSoonMinutes(int value);

    TodoCardSettings snapshot() const;

signals:
    // One of the twelve stored values changed.
    void changed();

private:
    bool boolValue(const char *name, bool fallback) const;
    int intValue(const char *name, int fallback) const;
    QString textValue(const char *name, const QString &fallback) const;
    void setBool(const char *name, bool value);
    void setInt(const char *name, int value);
    void setText(const char *name, const QString &value);

    UserDefaults &m_defaults;
};
