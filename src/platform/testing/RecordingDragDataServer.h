#pragma once

#include "platform/DragDataServer.h"

// Records what drags offered and when they ended.
class RecordingDragDataServer final : public DragDataServer {
public:
    void offer(const Formats &formats) override { offers.append(formats); serving = true; }
    void dragEnded() override { ++endedCount; }

    QList<Formats> offers;
    int endedCount = 0;
    bool serving = false;
};
