#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <optional>

// A least-recently-used memory cache of images with both a count limit and
// a total cost limit (0: no cost limit). Inserting evicts the least recently
// used entries until both limits hold again; an entry costlier than the
// whole limit is not kept. Not thread-safe: its owner serialises access.
class ImageLruCache {
public:
    ImageLruCache(int countLimit, qint64 totalCostLimit) : m_countLimit(countLimit), m_costLimit(totalCostLimit) {}

    std::optional<QImage> object(const QString &key)
    {
        const auto found = m_index.constFind(key);
        if (found == m_index.cend())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, found.value());
        return found.value()->image;
    }

    bool contains(const QString &key) const { return m_index.contains(key); }

    void insert(const QString &key, const QImage &image, qint64 cost)
    {
        remove(key);
        if (m_costLimit > 0 && cost > m_costLimit)
            return;
        m_entries.push_front(Entry{key, image, cost});
        m_index.insert(key, m_entries.begin());
        m_totalCost += cost;
        while (!m_entries.empty()
               && (int(m_entries.size()) > m_countLimit || (m_costLimit > 0 && m_totalCost > m_costLimit))) {
            const Entry &last = m_entries.back();
            m_totalCost -= last.cost;
            m_index.remove(last.key);
            m_entries.pop_back();
        }
    }

    void remove(const QString &key)
    {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        m_totalCost -= found.value()->cost;
        m_entries.erase(found.value());
        m_index.erase(found);
    }

    // Evicts the least recently used entries until the total cost is at
    // most `cost`.
    void trimTo(qint64 cost)
    {
        while (!m_entries.empty() && m_totalCost > cost) {
            const Entry &last = m_entries.back();
            m_totalCost -= last.cost;
            m_index.remove(last.key);
            m_entries.pop_back();
        }
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
        m_totalCost = 0;
    }

    int count() const { return int(m_entries.size()); }
    qint64 totalCost() const { return m_totalCost; }
    int countLimit() const { return m_countLimit; }
    qint64 totalCostLimit() const { return m_costLimit; }

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    int m_countLimit;
    qint64 m_costLimit;
    qint64 m_totalCost = 0;
    std::list<Entry> m_entries;
    QHash<QString, std::list<Entry>::iterator> m_index;
};
