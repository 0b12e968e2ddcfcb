#pragma once

#include <optional>

#include "platform/AutoPasteService.h"

// The focused accessible of one application, read from the AT-SPI registry
// on the accessibility bus (org.a11y.Bus) with QtDBus: the application whose
// bus connection belongs to the process, then its tree walked through
// showing objects to the one whose state holds FOCUSED. Every call shares
// one deadline.
namespace AtSpiFocusReader {
std::optional<FocusedAccessible> focusedAccessible(qint64 processId, double timeoutSeconds);
}
