#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One of the user's shortcuts as the shortcuts tool lists it.
struct ShortcutItem {
    QUuid id;
    QString name;
    QString detailText;
    bool isPinnedToIsland = false;
    bool canRun = true;
    qint64 order = 0;
    QString shortcutIdentifier;

    friend bool operator==(const ShortcutItem &, const ShortcutItem &) = default;

    // The seven keys, always all written; "id" as upper-case UUID text.
    QJsonObject toJson() const;
    // "id" and "name" are required; the other keys take their defaults.
    static std::optional<ShortcutItem> fromJson(const QJsonValue &value);
};

struct ShortcutNotice {
    QUuid id;
    QString message;
    friend bool operator==(const ShortcutNotice &, const ShortcutNotice &) = default;
};

namespace ShortcutText {
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case.
QString canonical(const QUuid &id);
// Reads the canonical 8-4-4-4-12 form only (either case).
std::optional<QUuid> parseCanonicalUuid(const QString &text);
}

// The slots' stored form: a JSON array of items or nulls.
namespace ShortcutSlotsCoding {
QByteArray encode(const QList<std::optional<ShortcutItem>> &islandSlots);
// Nothing when the text is not a JSON array of objects-or-null or an element
// lacks a valid "id" or "name". The length is as stored.
std::optional<QList<std::optional<ShortcutItem>>> decode(const QByteArray &data);
} // namespace ShortcutSlotsCoding

// The tool's listing: lines of "name (UUID)" in UTF-8. The identifier is
// what stands between the line's last "(" and its last ")", the name what
// precedes that "("; both are trimmed of blanks (line breaks excepted).
namespace ShortcutListing {
std::optional<ShortcutItem> parseLine(QByteArrayView utf8Line);
// Lines split at line feeds, empty ones and lines without a record dropped;
// tool order, duplicates kept. Read as bytes: no line is decoded but the
// names of the records.
QList<ShortcutItem> parse(QByteArrayView utf8);
} // namespace ShortcutListing
