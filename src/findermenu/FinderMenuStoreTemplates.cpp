// Editing the new-file types: switching, custom extensions and order.

#include <QSet>

#include "findermenu/FinderMenuStore.h"

namespace {
// Edits which new-file types the menu offers and in what order. Each change is made on a copy of
// the preferences, which takes effect through setPreferences. The order is a list of type IDs
// covering disabled types too, while moves count positions among the enabled ones only.
// saveEnabledDescriptorOrder therefore fits a moved list back into the full order.
QStringList idsOf(const QList<FinderFileTypeDescriptor> &descriptors)
{
    QStringList ids;
    for (const FinderFileTypeDescriptor &d : descriptors)
        ids.append(d.id());
    return ids;
}
} // namespace

void FinderMenuStore::setDescriptor(const FinderFileTypeDescriptor &descriptor, bool enabled)
{
    FinderMenuPreferences p = m_preferences;
    if (const std::optional<FinderNewFileTemplate> t = descriptor.builtIn()) {
        if (enabled) {
            // Enabling twice must not list the type twice.
            if (!p.enabledTemplates.contains(*t))
                p.enabledTemplates.append(*t);
        } else {
            p.enabledTemplates.removeAll(*t);
        }
        setPreferences(p);
        return;
    }
    const QString ext = descriptor.fileExtension();
    // An extension that is not in the list changes nothing.
    for (FinderCustomFileTemplate &custom : p.customTemplates) {
        if (custom.fileExtension == ext) {
            custom.isEnabled = enabled;
            setPreferences(p);
            return;
        }
    }
}

// Returns the message to show on failure and nothing on success. An extension that belongs to a
// disabled built-in or custom type switches that type on instead of adding a second one.
std::optional<QString> FinderMenuStore::addCustomExtension(const QString &input)
{
    const std::optional<QString> ext = FinderCustomFileTemplate::normalizeExtension(input);
    if (!ext)
        return QStringLiteral("请输入有效的扩展名（1–16 位字母、数字、_、- 或 +，例如 .yaml）");
    for (FinderNewFileTemplate t : FinderNewFileTemplates::allCases()) {
        if (FinderNewFileTemplates::fileExtension(t) != *ext)
            continue;
        if (m_preferences.enabledTemplates.contains(t))
            return QStringLiteral("内置类型中已存在 .") + *ext;
        FinderMenuPreferences p = m_preferences;
        p.enabledTemplates.append(t);
        setPreferences(p);
        showNotice(QStringLiteral("已启用内置类型“") + FinderNewFileTemplates::shortName(t) + QStringLiteral("”"), false);
        return std::nullopt;
    }
    for (qsizetype i = 0; i < m_preferences.customTemplates.size(); ++i) {
        if (m_preferences.customTemplates.at(i).fileExtension != *ext)
            continue;
        if (m_preferences.customTemplates.at(i).isEnabled)
            return QStringLiteral("自定义后缀 .") + *ext + QStringLiteral(" 已存在");
        FinderMenuPreferences p = m_preferences;
        p.customTemplates[i].isEnabled = true;
        setPreferences(p);
        showNotice(QStringLiteral("已重新启用自定义后缀 .") + *ext, false);
        return std::nullopt;
    }
    // Read before the new type is stored, so the existing order is kept and the new ID goes to its
    // end.
    QStringList order = idsOf(m_preferences.allDescriptorsInOrder());
    FinderMenuPreferences p = m_preferences;
    p.customTemplates.append({*ext, true});
    setPreferences(p);
    // Must have the same form as the descriptor's own ID, or the order entry would not match the
    // type: "yaml" gives "custom:yaml".
    const QString id = QStringLiteral("custom:") + *ext;
    if (!order.contains(id))
        order.append(id);
    p.templateOrder = order;
    setPreferences(p);
    showNotice(QStringLiteral("已添加自定义后缀 .") + *ext, false);
    return std::nullopt;
}

// The extension is compared as it stands, without normalizing, so it must be passed in its stored
// form.
void FinderMenuStore::removeCustomExtension(const QString &extension)
{
    FinderMenuPreferences p = m_preferences;
    p.customTemplates.removeIf([&extension](const FinderCustomFileTemplate &c) { return c.fileExtension == extension; });
    setPreferences(p);
    p.templateOrder.removeAll(QStringLiteral("custom:") + extension);
    setPreferences(p);
}

void FinderMenuStore::moveEnabledDescriptor(const QString &id, int by)
{
    QStringList ids = idsOf(m_preferences.enabledDescriptorsInOrder());
    const qsizetype index = ids.indexOf(id);
    if (index < 0)
        return;
    const qsizetype target = index + by;
    // A step past either end is ignored, such as -1 on the first type.
    if (target < 0 || target >= ids.size())
        return;
    ids.move(index, target);
    saveEnabledDescriptorOrder(ids);
}

void FinderMenuStore::moveEnabledDescriptor(const QString &fromID, const QString &toID)
{
    if (fromID == toID)
        return;
    QStringList ids = idsOf(m_preferences.enabledDescriptorsInOrder());
    const qsizetype from = ids.indexOf(fromID);
    // Taken before the removal, so a type moved down lands after the target and one moved up lands
    // before it. In a, b, c, moving a onto c gives b, c, a; moving c onto a gives c, a, b.
    const qsizetype to = ids.indexOf(toID);
    if (from < 0 || to < 0)
        return;
    ids.removeAt(from);
    ids.insert(to, fromID);
    saveEnabledDescriptorOrder(ids);
}

void FinderMenuStore::saveEnabledDescriptorOrder(const QStringList &ids)
{
    const QSet<QString> given(ids.cbegin(), ids.cend());
    QStringList order = idsOf(m_preferences.allDescriptorsInOrder());
    qsizetype k = 0;
    for (QString &id : order) {
        // Only slots held by the given IDs are refilled, so the others stay where they are. With
        // the order a, x, b, c and the IDs c, a, b, the result is c, x, a, b.
        if (given.contains(id) && k < ids.size())
            id = ids.at(k++);
    }
    FinderMenuPreferences p = m_preferences;
    p.templateOrder = order;
    setPreferences(p);
}

// Custom types follow the default order as they are stored. Which types are enabled does not
// change.
void FinderMenuStore::resetTemplateOrder()
{
    FinderMenuPreferences p = m_preferences;
    p.templateOrder = FinderMenuPreferences::defaultTemplateOrder();
    for (const FinderCustomFileTemplate &custom : std::as_const(p.customTemplates))
        p.templateOrder.append(custom.id());
    setPreferences(p);
}
