#pragma once

#include <QByteArray>

// Reads one conversion of an X selection on a connection of its own, so it
// may run on any thread and never waits on the application's event loop:
// ConvertSelection, then the property, in INCR chunks for large transfers.
// Keeps at most `maxBytes`; the rest of a longer transfer is taken from the
// owner without being read.
namespace X11SelectionReader {

struct Result {
    // False: no owner, the conversion was refused, or it timed out.
    bool converted = false;
    QByteArray data;
    // The owner offered more than `maxBytes`.
    bool isCut = false;
};

// `selection` ("CLIPBOARD") converted to `target` ("UTF8_STRING"),
// waiting at most `timeoutMs` for each step of the owner.
Result read(const char *selection, const char *target, qsizetype maxBytes, int timeoutMs = 3000);

} // namespace X11SelectionReader
