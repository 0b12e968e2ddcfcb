#pragma once

#include <QObject>

#include <memory>

class PointerMonitor;

// Drag-and-drop sessions of any application on the desktop. A session
// begins when a drag starts (a drag source takes the drag-and-drop
// selection while a button is held) and ends when it ends anywhere (the
// button is released, or the source gives the selection up). Each session
// has a number, larger than every earlier one, that stays the same while
// the drag enters and leaves windows, so a drop target can keep what it
// read of a drag for as long as the drag lasts.
class DragSessionMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DragSessionMonitor() override = default;

    virtual void start() = 0;
    virtual void stop() = 0;

    virtual bool isDragInProgress() const = 0;
    // The number of the current session, or of the last one when none is
    // in progress; 0 before the first.
    virtual quint64 sequenceNumber() const = 0;

    // The platform's monitor; it reads the buttons from `pointer`, which
    // must outlive it and run while it runs.
    static std::unique_ptr<DragSessionMonitor> create(PointerMonitor &pointer);

signals:
    void dragStarted(quint64 sequenceNumber);
    void dragEnded(quint64 sequenceNumber);
};
