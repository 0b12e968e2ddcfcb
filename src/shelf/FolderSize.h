#pragma once

#include <QByteArray>

#include <atomic>

// The total size of what a folder holds: the bytes of every regular file
// in it and in its sub-folders, hidden ones included. Links are not
// followed (a link to a big folder adds nothing) and the walk stays on the
// folder's own file system. A huge tree is measured only as far as
// `entryLimit` entries: the total then says "at least".
//
// Works on any thread; a walk can take seconds on a slow or huge tree, so it
// runs as a `UserFileReads` read, never on the main thread.
namespace FolderSize {

constexpr int defaultEntryLimit = 200000;

struct Total {
    qint64 bytes = 0;
    // False when the limit was reached or a sub-folder could not be read.
    bool complete = true;
};

// `nativePath` names the folder by its bytes. `cancelled`, when given and
// set, ends the walk early (the total is then incomplete).
Total measure(const QByteArray &nativePath, const std::atomic_bool *cancelled = nullptr,
              int entryLimit = defaultEntryLimit);

// The size as the files page writes it: "3.9 KB", or "超过 1.2 GB" when the
// total is incomplete.
QString text(const Total &total);

} // namespace FolderSize
