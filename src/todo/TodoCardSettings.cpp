/*
 * Backs a group of display preferences with a key-value store and keeps no copy of them. A getter
 * passes its key name and built-in default through one of three typed readers, and a setter passes
 * the same name through the matching writer. Change notices come back from the store's own signal,
 * not from the setters. snapshot() gathers the getters' results into one plain value and turns raw
 * text into enumeration cases.
 */
#include "todo/TodoCardSettings.h"

#include "foundation/UserDefaults.h"

namespace {
QString key(const char *name)
{
    return QString::fromLatin1(TodoCardSettingsStorage::keyPrefix) + QString::fromLatin1(name);
}
} // namespace

// The member initialisers in the struct are the single source of the defaults. The static lives
// until the program ends, so the returned reference stays valid.
const TodoCardSettings &TodoCardSettings::defaults()
{
    static const TodoCardSettings value;
    return value;
}

// A null store selects the shared standard one. Only a reference is kept, so a store passed in
// must outlive this object.
TodoCardSettingsStorage::TodoCardSettingsStorage(UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : UserDefaults::standard())
{
    // Passing this as context ends the connection when the object is destroyed, so the lambda
    // can't run on a dead one. Only the prefix is compared, so a new setting is announced without
    // a change here.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &changedKey) {
        if (changedKey.startsWith(QLatin1String(keyPrefix)))
            emit changed();
    });
}

bool TodoCardSettingsStorage::boolValue(const char *name, bool fallback) const
{
    return m_defaults.boolValue(key(name)).value_or(fallback);
}

int TodoCardSettingsStorage::intValue(const char *name, int fallback) const
{
    return int(m_defaults.integerValue(key(name)).value_or(fallback));
}

QString TodoCardSettingsStorage::textValue(const char *name, const QString &fallback) const
{
    return m_defaults.stringValue(key(name)).value_or(fallback);
}

void TodoCardSettingsStorage::setBool(const char *name, bool value) { m_defaults.setBool(key(name), value); }
void TodoCardSettingsStorage::setInt(const char *name, int value) { m_defaults.setInteger(key(name), value); }
void TodoCardSettingsStorage::setText(const char *name, const QString &value)
{
    m_defaults.setString(key(name), value);
}

// Shorthand for the accessors below, undefined again at the end. Each key name is written once in
// a getter and once in a setter; the two must match exactly, or a written value would never be
// read back.
#define D TodoCardSettings::defaults()
bool TodoCardSettingsStorage::showDateSelector() const { return boolValue("showDateSelector", D.showDateSelector); }
bool TodoCardSettingsStorage::showTime() const { return boolValue("showTime", D.showTime); }
bool TodoCardSettingsStorage::showCategory() const { return boolValue("showCategory", D.showCategory); }
bool TodoCardSettingsStorage::showCompleted() const { return boolValue("showCompleted", D.showCompleted); }
int TodoCardSettingsStorage::maxVisibleItems() const { return intValue("maxVisibleItems", D.maxVisibleItems); }
QString TodoCardSettingsStorage::defaultRangeRaw() const
{
    // The default goes through its raw text, so a missing key yields "selectedDate".
    return textValue("defaultRange", todoRawValue(D.defaultRange));
}
QString TodoCardSettingsStorage::sortModeRaw() const { return textValue("sortMode", todoRawValue(D.sortMode)); }
QString TodoCardSettingsStorage::highlightColorRaw() const
{
    return textValue("highlightColor", todoRawValue(D.highlightColor));
}
bool TodoCardSettingsStorage::useCompactMode() const { return boolValue("useCompactMode", D.useCompactMode); }
bool TodoCardSettingsStorage::showEdgeGlow() const { return boolValue("showEdgeGlow", D.showEdgeGlow); }
bool TodoCardSettingsStorage::showReminderBadge() const
{
    return boolValue("showReminderBadge", D.showReminderBadge);
}
int TodoCardSettingsStorage::dueSoonMinutes() const { return intValue("dueSoonMinutes", D.dueSoonMinutes); }

void TodoCardSettingsStorage::setShowDateSelector(bool v) { setBool("showDateSelector", v); }
void TodoCardSettingsStorage::setShowTime(bool v) { setBool("showTime", v); }
void TodoCardSettingsStorage::setShowCategory(bool v) { setBool("showCategory", v); }
void TodoCardSettingsStorage::setShowCompleted(bool v) { setBool("showCompleted", v); }
void TodoCardSettingsStorage::setMaxVisibleItems(int v) { setInt("maxVisibleItems", v); }
void TodoCardSettingsStorage::setDefaultRangeRaw(const QString &v) { setText("defaultRange", v); }
void TodoCardSettingsStorage::setSortModeRaw(const QString &v) { setText("sortMode", v); }
void TodoCardSettingsStorage::setHighlightColorRaw(const QString &v) { setText("highlightColor", v); }
void TodoCardSettingsStorage::setUseCompactMode(bool v) { setBool("useCompactMode", v); }
void TodoCardSettingsStorage::setShowEdgeGlow(bool v) { setBool("showEdgeGlow", v); }
void TodoCardSettingsStorage::setShowReminderBadge(bool v) { setBool("showReminderBadge", v); }
void TodoCardSettingsStorage::setDueSoonMinutes(int v) { setInt("dueSoonMinutes", v); }

TodoCardSettings TodoCardSettingsStorage::snapshot() const
{
    TodoCardSettings s;
    s.showDateSelector = showDateSelector();
    s.showTime = showTime();
    s.showCategory = showCategory();
    s.showCompleted = showCompleted();
    s.maxVisibleItems = maxVisibleItems();
    // Two fallbacks act in turn: the getter supplies the default's text when nothing is stored,
    // and value_or covers stored text that matches no case, such as "Week" with a capital.
    s.defaultRange = todoFromRawValue<TodoDefaultRange>(defaultRangeRaw()).value_or(D.defaultRange);
    s.sortMode = todoFromRawValue<TodoSortMode>(sortModeRaw()).value_or(D.sortMode);
    s.highlightColor = todoFromRawValue<TodoHighlightColor>(highlightColorRaw()).value_or(D.highlightColor);
    s.useCompactMode = useCompactMode();
    s.showEdgeGlow = showEdgeGlow();
    s.showReminderBadge = showReminderBadge();
    s.dueSoonMinutes = dueSoonMinutes();
    return s;
}
#undef D
