#pragma once

#include <QString>

#include <functional>
#include <optional>

// When to try again a write of a file the app keeps that failed. A look
// costs a question about the disk's free room; a try may cost a write of
// megabytes. So:
// - while the disk lacks the room for what is to be written, it is looked
//   at every `lookInterval` and nothing is written: the write follows
//   within that interval of the room coming back;
// - a write that fails although the room is there (a quota, a file-size
//   limit, a folder it may not write, a read-only disk) is tried again
//   after a wait that doubles each time, from `lookInterval` up to
//   `longestWait`.
// Main thread or any one thread at a time; `hasRoom` from any thread.
class FailedWriteRetry {
public:
    static constexpr double lookInterval = 1.0;
    static constexpr double longestWait = 30.0;

    // The seconds to the next look after a write failed with `error` (an
    // errno).
    double failed(int error);
    // At a look: whether to write now, given whether the bytes fit. When it
    // answers false the next look is `lookInterval` away.
    bool shouldWrite(bool hasRoom);
    // The write succeeded: the next failure starts the waits anew.
    void succeeded() { m_wait = 0; }

    // Whether `bytes` (and a little more for the file system's own) fit on
    // the file system of `folder` for this user now; true when it cannot
    // be told. Any thread.
    static bool hasRoom(const QString &folder, qint64 bytes);
    // For tests: answers the free bytes of a folder instead of the file
    // system (nullopt: unknown); null restores the file system's answer.
    static void setFreeBytesSourceForTesting(std::function<std::optional<qint64>(const QString &folder)> source);

private:
    double m_wait = 0;
};
