#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "findermenu/model/FinderMenuModels.h"

// One request of the file-manager menu to the application: make a new file
// or open a terminal in a folder.
struct FinderMenuActionRequest {
    enum class Kind { newFile, openTerminal };

    QString requestID;
    Kind kind = Kind::newFile;
    std::optional<QString> targetedPath;
    QStringList selectedPaths;
    std::optional<QString> descriptorID;
    std::optional<FinderTerminalApp> terminal;

    // The JSON wire form; nothing for anything that is not a request (a
    // missing required key, a value of the wrong kind, an unknown kind or
    // terminal).
    static std::optional<FinderMenuActionRequest> fromJson(const QByteArray &json);
    QByteArray toJson() const;

    // The folder the request acts on (one selected folder, else the
    // targeted folder, else the parent of the first selected item), as a
    // clean absolute path; nothing when there is none.
    std::optional<QString> resolveTargetDirectory(const std::function<bool(const QString &)> &isDirectory,
                                                  const std::function<bool(const QString &)> &isFilePackage) const;

    // The clean paths by which an authorised folder covering the request is
    // looked up, in order, without repeats: the one selected item and its
    // parent, the targeted folder, the parent of the first selected item.
    QStringList bookmarkLookupCandidates() const;

    friend bool operator==(const FinderMenuActionRequest &, const FinderMenuActionRequest &) = default;
};

// The canonical descriptor id of a new-file template ("builtin:txt",
// "custom:psd"), from a canonical id, a bare built-in id or a custom id in
// any spelling; nothing when it names no template.
std::optional<QString> canonicalFinderDescriptorID(const QString &descriptorID);
