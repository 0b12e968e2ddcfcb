/*
 * Keeps the user's choices about applications (pins, hidden identities, a hand-made order and
 * launch scores) and writes each change to the defaults store as it is made. `loadPreferences`
 * fills the members once; after that the changing methods update the member first, then save, then
 * emit their signal, except `recordLaunch`, which saves without a signal. Launch scores halve with
 * every `halfLife` that passes, and are stored with the time they refer to, so they must be
 * decayed to a common moment before they are compared. `precedes` brings pins and a snapshot from
 * `usageScores` together into a sort order.
 */
#include "launcher/ApplicationsProvider.h"

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>

namespace {
// These strings are the names under which saved data is found again; changing one leaves the
// user's existing setting unread. Pins, the order and the scores are stored by item id, hidden
// applications by catalog identity.
constexpr auto pinnedKey = "ApplicationsPinnedIDs";
constexpr auto hiddenKey = "ApplicationsHiddenIdentities";
constexpr auto orderKey = "ApplicationsCustomOrder";
constexpr auto frecencyKey = "ApplicationsFrecency";
constexpr auto recentLaunchesKey = "ApplicationsRecentLaunches";

// A set has no fixed iteration order; sorting makes the same set always save as the same array.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// The score as it stands at `now`: a score of 4 last used two half-lives ago gives 4 * 2^-2 = 1. A
// time in the future, as after the clock was set back, leaves the score as it is instead of
// raising it.
double decayed(const ApplicationUsage &u, double now)
{
    const double delta = now - u.lastUsedAt;
    if (delta < 0)
        return u.score;
    return u.score * std::exp2(-delta / ApplicationsProvider::halfLife);
}

// Accepts both reals and unsigned integers, so a whole number stored as an integer still reads. A
// null node, which is what a missing dictionary key yields, gives no value.
std::optional<double> plistNumber(plist_t node)
{
    if (!node)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return double(v);
    }
    default:
        return std::nullopt;
    }
}
} // namespace

void ApplicationsProvider::loadPreferences()
{
    if (m_hasLoadedPreferences)
        return;
    // Set before anything is loaded or emitted, so a slot that calls back into this method returns
    // at once. Both signals wait until all the members are filled.
    m_hasLoadedPreferences = true;
    loadCustomOrder();
    const QStringList pinned = m_defaults.stringArrayValue(QString::fromLatin1(pinnedKey)).value_or(QStringList());
    m_pinned = QSet<QString>(pinned.begin(), pinned.end());
    const QStringList hidden = m_defaults.stringArrayValue(QString::fromLatin1(hiddenKey)).value_or(QStringList());
    m_hidden = QSet<QString>(hidden.begin(), hidden.end());
    loadUsage();
    emit pinnedApplicationIDsChanged();
    emit hiddenApplicationIdentitiesChanged();
}

void ApplicationsProvider::togglePin(const ApplicationItem &item)
{
    // `remove` returns false when the id was not in the set, which is the case where the item has
    // to be pinned.
    if (!m_pinned.remove(item.id))
        m_pinned.insert(item.id);
    m_defaults.setStringArray(QString::fromLatin1(pinnedKey), sorted(m_pinned));
    emit pinnedApplicationIDsChanged();
}

void ApplicationsProvider::setHidden(bool hidden, const ApplicationItem &item)
{
    if (hidden)
        m_hidden.insert(item.catalogIdentity);
    else
        m_hidden.remove(item.catalogIdentity);
    m_defaults.setStringArray(QString::fromLatin1(hiddenKey), sorted(m_hidden));
    emit hiddenApplicationIdentitiesChanged();
}

// Moves one item within the list the user sees and saves the resulting order of all applications.
// `to` is the index after the item has been taken out: in A B C, moving 0 to 1 gives B A C. `to`
// may equal the count, meaning the end, and is then lowered to the last index.
void ApplicationsProvider::reorderApplications(int from, int to, const QList<ApplicationItem> &visibleItems)
{
    const int count = int(visibleItems.size());
    if (from == to || from < 0 || from >= count || to < 0 || to > count)
        return;
    QList<ApplicationItem> reordered = visibleItems;
    ApplicationItem moved = reordered.takeAt(from);
    reordered.insert(std::min(to, count - 1), std::move(moved));

    QList<ApplicationItem> result;
    // With equal counts the visible list is taken to be the whole list, so the new order is used
    // directly.
    if (count == m_applications.size()) {
        result = reordered;
    } else {
        QSet<QString> visibleIds;
        for (const ApplicationItem &item : visibleItems)
            visibleIds.insert(item.id);
        qsizetype next = 0;
        result.reserve(m_applications.size());
        // Hidden or filtered items keep their places, and the visible slots are refilled in the
        // new order. With A X B C in full and A B C visible, the reordered B A C gives B X A C.
        for (const ApplicationItem &item : std::as_const(m_applications)) {
            if (visibleIds.contains(item.id) && next < reordered.size())
                result << reordered.at(next++);
            else
                result << item;
        }
    }
    QStringList order;
    order.reserve(result.size());
    for (const ApplicationItem &item : std::as_const(result))
        order << item.id;
    m_applications = result;
    m_customOrder = order;
    saveCustomOrder();
    emit customApplicationOrderChanged();
    emit applicationsChanged();
}

void ApplicationsProvider::clearCustomOrder()
{
    if (!m_customOrder)
        return;
    // `m_applications` keeps its present order here; listeners of the signal learn that the custom
    // order is gone.
    m_customOrder.reset();
    saveCustomOrder();
    emit customApplicationOrderChanged();
}

QList<ApplicationItem> ApplicationsProvider::applyingCustomOrder(const QList<ApplicationItem> &items) const
{
    if (!m_customOrder)
        return items;
    QHash<QString, qsizetype> position;
    // Walked backwards so that a repeated id keeps its first position.
    for (qsizetype i = m_customOrder->size() - 1; i >= 0; --i)
        position.insert(m_customOrder->at(i), i);
    // Ids missing from the custom order share this position past the end, so they follow all the
    // placed ones, sorted by name: order C A with items A B C gives C A B.
    const qsizetype after = m_customOrder->size();
    QList<ApplicationItem> out = items;
    std::stable_sort(out.begin(), out.end(), [&](const ApplicationItem &a, const ApplicationItem &b) {
        const qsizetype pa = position.value(a.id, after), pb = position.value(b.id, after);
        if (pa != pb)
            return pa < pb;
        return ApplicationScan::nameLess(a, b);
    });
    return out;
}

void ApplicationsProvider::saveCustomOrder()
{
    // No custom order removes the key, while an empty one is saved as an empty array, so the two
    // stay distinct after loading.
    if (!m_customOrder) {
        m_defaults.remove(QString::fromLatin1(orderKey));
        return;
    }
    m_defaults.setData(QString::fromLatin1(orderKey),
                       QJsonDocument(QJsonArray::fromStringList(*m_customOrder)).toJson(QJsonDocument::Compact));
}

void ApplicationsProvider::loadCustomOrder()
{
    m_customOrder.reset();
    const auto data = m_defaults.dataValue(QString::fromLatin1(orderKey));
    if (!data)
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return;
    QStringList order;
    for (const QJsonValue &v : doc.array()) {
        // One entry that is not a string rejects the whole order; `m_customOrder` was reset above
        // and is assigned at the end, so no partial order is kept.
        if (!v.isString())
            return;
        order << v.toString();
    }
    m_customOrder = order;
}

// Adds one launch to the item's score. The old score is first decayed to now: with a score of 3
// from one half-life ago, the new score is the increment plus 1.5. A launch that seems to precede
// the last one changes and saves nothing.
void ApplicationsProvider::recordLaunch(const ApplicationItem &item, bool fromSearch)
{
    const double now = Scheduler::instance().wallClock().toMSecsSinceEpoch() / 1000.0;
    const double increment = fromSearch ? searchLaunchIncrement : launchIncrement;
    auto it = m_usage.find(item.id);
    if (it == m_usage.end()) {
        m_usage.insert(item.id, ApplicationUsage{increment, now});
    } else {
        const double delta = now - it->lastUsedAt;
        if (delta < 0)
            return;
        // A launch that follows the last one too closely adds no score but still moves the time
        // forward, so the gap is measured from the latest launch, counted or not.
        if (delta >= minimumLaunchGap)
            it->score = increment + it->score * std::exp2(-delta / halfLife);
        it->lastUsedAt = now;
    }
    // One call adds at most one record, so dropping one is enough to bring a map that was at the
    // limit back to it. Scores are decayed to the same `now` first, since the stored ones refer to
    // different times.
    if (m_usage.size() > maximumUsageRecords) {
        auto weakest = m_usage.end();
        double weakestScore = 0;
        for (auto u = m_usage.begin(); u != m_usage.end(); ++u) {
            const double s = decayed(*u, now);
            if (weakest == m_usage.end() || s < weakestScore) {
                weakest = u;
                weakestScore = s;
            }
        }
        m_usage.erase(weakest);
    }
    saveUsage();
}

QHash<QString, double> ApplicationsProvider::usageScores(double now) const
{
    QHash<QString, double> out;
    for (auto it = m_usage.constBegin(); it != m_usage.constEnd(); ++it) {
        const double s = decayed(*it, now);
        // Very small scores are left out; `precedes` reads a missing id as 0, so such items are
        // ordered by its later criteria.
        if (s >= smallestSnapshotScore)
            out.insert(it.key(), s);
    }
    return out;
}

QByteArray ApplicationsProvider::encodeUsage(const QHash<QString, ApplicationUsage> &usage)
{
    plist_t dict = plist_new_dict();
    for (auto it = usage.constBegin(); it != usage.constEnd(); ++it) {
        plist_t record = plist_new_dict();
        // The dictionary takes ownership of each node set into it, so the single
        // `plist_free(dict)` below releases the records and their numbers too.
        plist_dict_set_item(record, "lastUsedAt", plist_new_real(it->lastUsedAt));
        plist_dict_set_item(record, "score", plist_new_real(it->score));
        plist_dict_set_item(dict, it.key().toUtf8().constData(), record);
    }
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    plist_free(dict);
    // Copies the bytes, so the library's buffer can be released right after.
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return out;
}

// Reads what `encodeUsage` wrote. A record that is not a dictionary or lacks a number rejects all
// the data, so the caller never gets half a map; an empty dictionary is valid and gives an empty
// map.
std::optional<QHash<QString, ApplicationUsage>> ApplicationsProvider::decodeUsage(const QByteArray &data)
{
    if (data.size() < 8 || !data.startsWith("bplist00"))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        return std::nullopt;
    std::optional<QHash<QString, ApplicationUsage>> out;
    if (plist_get_node_type(root) == PLIST_DICT) {
        QHash<QString, ApplicationUsage> usage;
        bool ok = true;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(root, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root, iter, &key, &value);
            if (!key)
                break;
            const QString id = QString::fromUtf8(key);
            // The key is a copy the caller must free, whereas `value` still belongs to `root`.
            // Failures below break out of the loop instead of returning, so that the iterator and
            // `root` are freed as well.
            free(key);
            if (!value || plist_get_node_type(value) != PLIST_DICT) {
                ok = false;
                break;
            }
            const auto score = plistNumber(plist_dict_get_item(value, "score"));
            const auto last = plistNumber(plist_dict_get_item(value, "lastUsedAt"));
            if (!score || !last) {
                ok = false;
                break;
            }
            usage.insert(id, ApplicationUsage{*score, *last});
        }
        free(iter);
        if (ok)
            out = usage;
    }
    plist_free(root);
    return out;
}

void ApplicationsProvider::loadUsage()
{
    if (const auto data = m_defaults.dataValue(QString::fromLatin1(frecencyKey))) {
        if (auto usage = decodeUsage(*data)) {
            m_usage = *usage;
            return;
        }
    }
    // Without readable scores, the list of recent launches seeds them. Each entry gets the same
    // score and time, so the list's order decides just which ones fit within
    // `maximumUsageRecords`.
    const QStringList recent = m_defaults.stringArrayValue(QString::fromLatin1(recentLaunchesKey)).value_or(QStringList());
    if (recent.isEmpty())
        return;
    const double now = Scheduler::instance().wallClock().toMSecsSinceEpoch() / 1000.0;
    // Dating the entries back by `minimumLaunchGap` lets the very next launch count in
    // `recordLaunch`.
    for (qsizetype i = 0; i < std::min<qsizetype>(recent.size(), maximumUsageRecords); ++i)
        m_usage.insert(recent.at(i), ApplicationUsage{migratedScore, now - minimumLaunchGap});
    saveUsage();
}

void ApplicationsProvider::saveUsage()
{
    m_defaults.setData(QString::fromLatin1(frecencyKey), encodeUsage(m_usage));
}

// Strict ordering for sorting: each case compares its main criterion and falls back to `nameLess`,
// whose last resort is the id. `scores` should be one snapshot for the whole sort, since values
// that decay between comparisons would make the order inconsistent.
bool ApplicationsProvider::precedes(const ApplicationItem &a, const ApplicationItem &b, ApplicationSortOption option,
                                    const QHash<QString, double> &scores) const
{
    switch (option) {
    case ApplicationSortOption::recent: {
        const bool pa = m_pinned.contains(a.id), pb = m_pinned.contains(b.id);
        if (pa != pb)
            return pa;
        const double sa = scores.value(a.id, 0), sb = scores.value(b.id, 0);
        if (sa != sb)
            return sa > sb;
        const bool ya = a.folderClass == DesktopEntryIndex::FolderClass::system;
        const bool yb = b.folderClass == DesktopEntryIndex::FolderClass::system;
        // With equal pins and scores, applications from outside the system folders come first.
        if (ya != yb)
            return !ya;
        if (const int c = ApplicationScan::compareText(a.phoneticSortName, b.phoneticSortName); c != 0)
            return c < 0;
        return ApplicationScan::nameLess(a, b);
    }
    case ApplicationSortOption::name:
        return ApplicationScan::nameLess(a, b);
    case ApplicationSortOption::size: {
        // An unmeasured size counts as -1 and so sorts after a measured 0: 500, 0, unmeasured.
        const qint64 sa = a.size.value_or(-1), sb = b.size.value_or(-1);
        if (sa != sb)
            return sa > sb;
        return ApplicationScan::nameLess(a, b);
    }
    case ApplicationSortOption::creationDate:
        if (a.creationDate && b.creationDate && *a.creationDate != *b.creationDate)
            return *a.creationDate > *b.creationDate;
        // A known date goes before an unknown one; two equal or two unknown dates are left to the
        // name.
        if (a.creationDate.has_value() != b.creationDate.has_value())
            return a.creationDate.has_value();
        return ApplicationScan::nameLess(a, b);
    }
    return false;
}
