#pragma once

#include "platform/SystemClipboard.h"

#include <memory>
#include <optional>
#include <vector>

class X11SelectionReader;

// The CLIPBOARD selection through QClipboard. On X11 Qt hears every owner
// change through XFixes; each `QClipboard::changed(Clipboard)` steps the
// change count. Without XFixes the count steps when a read finds another
// selection owner.
//
// Another client's content is never read through Qt (which waits for the
// owner on the main thread): each `read()` runs on a thread and X
// connection of its own, asks TARGETS and each type as Qt would and hands
// the data over as Qt's QMimeData would give it. A cancelled read ends at
// once; destroying the clipboard cancels every read and waits for its
// thread, which no longer waits on any owner.
class QtSystemClipboard final : public SystemClipboard {
    Q_OBJECT
public:
    // `ownerTimeoutMs`: how long a read waits for each answer of an owner.
    explicit QtSystemClipboard(QObject *parent = nullptr, int ownerTimeoutMs = 5000);
    ~QtSystemClipboard() override;

    qint64 changeCount() const override;
    bool reportsChanges() const override { return m_reportsChanges; }
    quint64 read(std::function<void(SystemClipboardReader &reader)> work, QObject *context,
                 std::function<void()> done) override;
    void cancelRead(quint64 ticket) override;
    bool setMimeData(QMimeData *mimeData) override;
    bool ownsClipboard() const override;

    // Reads whose work has not been handed back to the main thread yet.
    qsizetype pendingReads() const { return qsizetype(m_reads.size()); }

    // The text of a STRING (or TEXT) answer, the read used when the owner
    // gave no UTF8_STRING in time. Owners on Linux (xclip, terminals) send
    // UTF-8 there too: valid UTF-8 is read as UTF-8 (a sequence split by
    // the cut at the end left out), other bytes as Latin-1 as the X
    // conventions say; nothing when the bytes are neither (C1 control bytes
    // of another encoding), rather than text known to be garbled.
    static std::optional<QString> stringTargetText(const QByteArray &bytes);

private:
    struct Read;
    struct Watched;
    void finishRead(quint64 ticket);
    // An owner may still answer or send to a window of `reader`'s: what it
    // sends is taken there, so it stays free for other clients.
    void watchRetiredWindows(std::unique_ptr<X11SelectionReader> reader);
    void serveWatched(Watched *watched);

    bool m_isX11 = false;
    bool m_reportsChanges = false;
    int m_ownerTimeoutMs = 5000;
    mutable qint64 m_changeCount = 0;
    mutable quint32 m_lastOwner = 0;
    quint64 m_lastTicket = 0;
    std::vector<std::unique_ptr<Read>> m_reads;
    std::vector<std::unique_ptr<Watched>> m_watched;
};
