#pragma once

#include "platform/DesktopEntry.h"
#include "platform/DesktopEntryIndex.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

// One launchable application as the launcher lists it. Two items are equal
// exactly when their ids are.
struct ApplicationItem {
    // Path of the desktop entry where the scan found it, not resolved: a
    // symbolic link keeps its own path here.
    QString id;
    // Display name in the user's language.
    QString name;
    // Latin transcription of the name (toneless pinyin for Chinese names),
    // for sorting.
    QString phoneticSortName;
    // "bundle:" followed by the desktop-file ID; hidden applications are
    // stored by it, so hiding one copy hides every copy.
    QString catalogIdentity;
    // The entry with links followed; used to launch, measure and name.
    QString url;
    std::optional<QDateTime> creationDate;
    // Allocated bytes; none until measured.
    std::optional<qint64> size;

    // The parsed entry, for launching and the icon (loaded apart, for the
    // cells shown: ApplicationIconLoader).
    DesktopEntry entry;
    DesktopEntryIndex::FolderClass folderClass = DesktopEntryIndex::FolderClass::system;

    bool operator==(const ApplicationItem &other) const { return id == other.id; }
};

inline size_t qHash(const ApplicationItem &item, size_t seed = 0)
{
    return qHash(item.id, seed);
}

// One scanned entry before copies of one identity are merged.
struct ApplicationCandidate {
    QString url;         // as the folder listing gave it
    QString resolvedURL; // links followed
    QString identity;    // the future catalogIdentity
    QString version;     // always "" for desktop entries
    int directoryRank = 0;
    bool listed = true; // passes the listing rules
    DesktopEntry entry;
};

// How often and how recently an application was launched.
struct ApplicationUsage {
    double score = 0;
    double lastUsedAt = 0; // seconds since 1970
    bool operator==(const ApplicationUsage &) const = default;
};

enum class ApplicationSortOption { recent, name, size, creationDate };
