#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class QThreadPool;

// The one way the program reads a user's files to show them: a picture, a
// thumbnail, the start of a text, a folder's listing or size, a copied
// file's record. A user's file may lie on a disk that answers in seconds
// (a network mount) or never (a hung one), so:
//
// - a read never runs on the main thread, and never on Qt's global pool,
//   which Qt's own painting waits for: it runs on these reads' own threads;
// - a read whose result nobody wants any more (`Ticket::drop`, or its
//   receiver gone) is never started if it has not started yet; one already
//   waiting on its disk holds no place another read needs (a thread is
//   added for as long as it waits) and delivers nothing;
// - quitting never waits for a read: `close()` at quit drops every queued
//   read and every result still to come, and a read still waiting on its
//   disk ends with the process (`stillReading()`).
//
// A read the user waits for (a preview he opened) goes before reads made
// ahead of time (the thumbnails of a page).
class UserFileReads {
public:
    enum class Urgency { ahead = 0, awaited = 1 };
    // Reads that run at once (more wait in turn).
    static constexpr int width = 4;
    // At most so many threads stand in for dropped reads still waiting.
    static constexpr int maximumAddedThreads = 3 * width;

    struct State;
    // One read asked for, kept by whoever wants its result; copies share it.
    // A default ticket stands for no read (never dropped).
    class Ticket {
    public:
        Ticket();
        // The result is no longer wanted.
        void drop() const;
        bool isDropped() const;
        // For the read itself: whether to go on (false once dropped or closed).
        bool wanted() const;
        // Set once dropped: for a loop that looks at a flag of its own.
        const std::atomic_bool *droppedFlag() const;

    private:
        friend class UserFileReads;
        std::shared_ptr<State> m_state;
    };

    // Runs `read(ticket)` on the reads' threads; its result goes to
    // `deliver(result)` on `receiver`'s (the main) thread, unless the ticket
    // was dropped, `receiver` went or the reads were closed meanwhile.
    template <typename Read, typename Deliver>
    static Ticket start(QObject *receiver, Read read, Deliver deliver, Urgency urgency = Urgency::awaited)
    {
        return post(
            receiver,
            [read = std::move(read), deliver = std::move(deliver)](const Ticket &ticket) -> std::function<void()> {
                auto result = read(ticket);
                return [deliver, result = std::move(result)] { deliver(result); };
            },
            urgency);
    }

    // Runs `work(ticket)` on the reads' threads, which hands on what it made
    // itself (a service's own queue): nothing when dropped before it starts.
    static Ticket run(std::function<void(const Ticket &)> work, Urgency urgency = Urgency::ahead);
    // The same for a ticket the caller made (and may have dropped already).
    static void run(const Ticket &ticket, std::function<void(const Ticket &)> work,
                    Urgency urgency = Urgency::ahead);

    // At quit: no read starts and no result is delivered any more. Returns
    // at once, whatever is still reading.
    static void close();
    static bool isClosed();
    // Reads still running (waiting on a slow disk, most likely).
    static int stillReading();
    // Waits up to `milliseconds` until no read is queued or running, dropped
    // ones included; whether none is. For tests only: the program never
    // waits for a read.
    static bool waitUntilIdle(int milliseconds);

private:
    static Ticket post(QObject *receiver, std::function<std::function<void()>(const Ticket &)> read,
                       Urgency urgency);
    static void execute(const Ticket &ticket, const std::function<void()> &body);
};
