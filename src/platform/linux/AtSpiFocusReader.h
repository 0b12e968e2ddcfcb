#pragma once

#include "platform/AutoPasteService.h"

// The focused accessible of one application, read from the AT-SPI registry
// on the accessibility bus (org.a11y.Bus) with QtDBus: the application whose
// bus connection belongs to the process, then its tree walked through
// showing (and, after them, visible) objects to the one whose state holds
// FOCUSED; an application that is not on the bus is unreadable. Each question has
// the bounds' message time; the whole search ends at the search time. It
// blocks: called off the main thread (any thread; the connection to the
// accessibility bus is shared).
class AtSpiFocusReader final : public AccessibleFocusReader {
public:
    FocusSearchResult read(qint64 processId, const FocusSearchBounds &bounds, const std::atomic<bool> &stop) override;
};
