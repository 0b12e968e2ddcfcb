#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The file shelf's folder record. `bookmark` is the folder the user confirmed
// in the folder chooser, kept as its path (local 8-bit file-name encoding);
// a location without one is not authorised yet.
struct FileDataLocation {
    QUrl url;                              // file URL of the folder
    std::optional<QByteArray> bookmark;    // absent: not authorised
    bool usesDocumentsFolder = false;      // the confirmed folder is Documents itself
    std::optional<QString> relativeSubpath; // root below the confirmed folder

    // True exactly when a bookmark is present.
    bool hasAuthorization() const { return bookmark.has_value(); }

    // The user's documents folder: the XDG documents directory, else
    // ~/Documents.
    static QString documentsDirectory();
    // Documents/Tarrowin/FileData, no bookmark, not below Documents mode, no
    // sub-path.
    static FileDataLocation defaultLocation();

    // The stored form: a dictionary with "url" (URL text), "bookmark" (data,
    // only when present), "usesDocumentsFolder" (Boolean) and
    // "relativeSubpath" (text, only when present).
    QVariantMap encode() const;
    // Reads the stored form; nullopt when "url" is missing or not a file URL,
    // "usesDocumentsFolder" is missing or not a Boolean, or an optional field
    // holds another type.
    static std::optional<FileDataLocation> decode(const QVariantMap &dictionary);

    friend bool operator==(const FileDataLocation &, const FileDataLocation &) = default;
};
