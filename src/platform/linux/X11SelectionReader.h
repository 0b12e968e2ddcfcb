#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <vector>
#include <memory>

// Reads conversions of an X selection on a connection of its own, so it
// may run on any thread and never waits on the application's event loop:
// ConvertSelection, then the property, in INCR chunks for large transfers.
// One reader serves any number of reads, one after the other, on one
// thread at a time. Only the answer to the target asked, sent to the window
// of this read, is taken.
//
// Every wait on the owner also watches `cancelFd` (a descriptor that
// becomes readable when the read must end, e.g. an eventfd): once it is
// readable the wait ends at once and every later read answers nothing,
// until `restart` gives the reader to a new task.
//
// An owner may drop a request while it serves another client (xclip does
// while it sends a large copy to someone else in INCR chunks), or be slow
// for a while on a busy machine. A wait that runs out while the owner the
// read began with still holds the selection is not the end: a request
// without an answer is sent again, a transfer under way waits on, up to
// `waitsPerRead` waits in all. A read that gives up answers nothing (and
// says the owner kept busy: asked again later, it may answer); a part of a
// transfer is never given as the value.
//
// The window of a read that did not end is kept, not destroyed: an owner
// may still answer there, and an Xlib owner such as xclip ends on the error
// of writing to a window that has gone (the copy with it). What comes there
// later is served by `serveRetiredWindows` (and during later reads): a late
// answer is taken and dropped, a transfer in chunks is taken to its end, so
// an owner that serves one client at a time is free for the others again.
class X11SelectionReader {
public:
    struct Result {
        // False: no owner, the conversion was refused, it timed out or it
        // was cancelled.
        bool converted = false;
        QByteArray data;
        // The owner offered more than the bytes kept.
        bool isCut = false;
        // Not converted because the owner the read began with, still
        // holding the selection, left every wait unanswered.
        bool ownerKeptBusy = false;
    };

    // `selection` ("CLIPBOARD"); each step of the owner is waited for at
    // most `timeoutMs`.
    explicit X11SelectionReader(const char *selection, int cancelFd = -1, int timeoutMs = 3000);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    // Connected, and the connection has not broken.
    bool isUsable() const;
    bool isCancelled() const { return m_cancelled; }
    // Reads again, now watching `cancelFd` and waiting at most `timeoutMs`
    // for each step of the owner.
    void restart(int cancelFd, int timeoutMs);

    // The selection converted to `target`, at most `maxBytes` kept; the rest
    // of a longer transfer is taken from the owner without being read.
    Result read(xcb_atom_t target, qsizetype maxBytes);
    Result read(const char *target, qsizetype maxBytes);

    // Windows of reads that did not end, where an owner may still answer or
    // send the rest of a transfer.
    bool hasRetiredWindows() const { return !m_retired.empty(); }
    // The connection's descriptor: readable when something came for those
    // windows (call `serveRetiredWindows`; it never waits on an owner).
    int connectionFd() const;
    // Takes what owners sent to those windows so far; destroys each whose
    // answer or transfer has ended.
    void serveRetiredWindows();
    // Destroys them all (nothing came there for long).
    void dropRetiredWindows() { destroyRetiredWindows(true); }

    // Waits of `timeoutMs` one read may spend on an owner that still holds
    // the selection.
    static constexpr int waitsPerRead = 6;
    // How many waits on an owner ran out in this process so far, and how
    // many reads gave up on an owner that kept busy (tests wait for them).
    static int timedOutWaits();
    static int busyOwnerReads();

    // Atoms of this connection (looked up once each).
    xcb_atom_t atom(const char *name);
    QByteArray atomName(xcb_atom_t atom);
    // The names of many atoms, asked for together (empty for an unknown one).
    QList<QByteArray> atomNames(const QList<xcb_atom_t> &atoms);

private:
    // One request and its transfer; `waitsLeft` is spent by waits that ran
    // out; `askAgain`: the request went unanswered while `owner` held on.
    // A transfer whose waits ran out while `owner` held on says so in
    // `ownerKeptBusy`.
    Result convert(xcb_atom_t target, qsizetype maxBytes, xcb_window_t owner, int &waitsLeft, bool &askAgain);
    xcb_window_t selectionOwner();
    // Whether a wait that ended without its event ran out of time (not
    // cancelled, connection intact) while `owner` still holds the selection;
    // counts the wait.
    bool ranOutWhileHeldBy(xcb_window_t owner);
    bool makeWindow();
    void dropWindow();
    // Leaves the window of a read that did not end for later reads to
    // avoid, `transfer`: a transfer in chunks had begun there. Served until
    // its answer or transfer ends; destroyed by a later read after
    // `retiredWindowLife` without anything coming.
    void retireWindow(bool transfer);
    void destroyRetiredWindows(bool all);
    // Serves an event that came for a retired window; false when it is for
    // none of them.
    bool serveRetiredEvent(const xcb_generic_event_t *event);
    struct EventFree {
        void operator()(xcb_generic_event_t *event) const;
    };
    using Event = std::unique_ptr<xcb_generic_event_t, EventFree>;
    // The next event of `type` that `accept` takes, waiting at most one
    // step; null on time-out, cancellation or a broken connection.
    Event nextEvent(uint8_t type, const std::function<bool(xcb_generic_event_t *)> &accept);

    xcb_connection_t *m_connection = nullptr;
    int m_cancelFd = -1;
    int m_timeoutMs = 3000;
    bool m_cancelled = false;
    xcb_window_t m_window = 0;
    struct Retired {
        xcb_window_t window;
        xcb_atom_t property;
        int propertyIndex;
        std::chrono::steady_clock::time_point since;
        // A transfer in chunks runs there (each new value of the property is
        // taken until the empty one).
        bool transfer = false;
        // The property may hold a chunk whose notice was already taken.
        bool lookAtProperty = false;
        bool ended = false;
    };
    // Takes the chunk in the property of `retired`, if any; an empty one
    // ends its transfer.
    void takeRetiredChunk(Retired &retired);
    void destroyEndedRetiredWindows();
    static constexpr std::chrono::seconds retiredWindowLife{60};
    std::vector<Retired> m_retired;
    xcb_atom_t m_selection = 0;
    // The property the answers for `m_window` come in (one of its own).
    xcb_atom_t m_property = 0;
    int m_propertyIndex = -1;
    xcb_atom_t m_incr = 0;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QByteArray> m_names;
};
