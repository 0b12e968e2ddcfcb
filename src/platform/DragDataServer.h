#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <utility>

// Hands the data of the application's own drags to receivers that ask for
// it in a way the toolkit's drag leaves unanswered. On X11 a GTK 4 receiver
// asks for the dropped data with no time stamp and from a window other than
// the one the drag was dropped on; Qt's drag answers such a request with
// nothing, and the receiver waits forever. The server answers those
// requests itself, from the data it was offered: each offered type as it
// stands, the list of types, and a clear refusal for any other type.
class DragDataServer {
public:
    using Formats = QList<std::pair<QByteArray, QByteArray>>; // MIME type, data

    virtual ~DragDataServer() = default;
    // The data of the drag about to start; replaces the last drag's.
    virtual void offer(const Formats &formats) = 0;
    // The drag ended. A receiver may still ask for the dropped data: it is
    // served for `lateRequestSeconds` more, then no longer.
    virtual void dragEnded() = 0;

    static constexpr double lateRequestSeconds = 60;

    static std::unique_ptr<DragDataServer> create();
};
