#pragma once

#include <QSize>

class QWidget;

// The buffer a top-level widget's window is painted into (its backing store).
namespace WindowBackingStore {
// Before a resize of a shown window that grows it toward `size` (one frame
// of an animated grow): has the backing store take a buffer for `size` now.
// On X11 that buffer is memory shared with the X server, and it is kept for
// every later size that needs more than half of it, so the frames of the
// grow paint into memory that is already there instead of each allocating
// and faulting in a fresh buffer. Does nothing off X11, for a hidden window,
// or when the buffer already has that size.
void reserve(QWidget &window, QSize size);
} // namespace WindowBackingStore
