#pragma once

#include <QString>

// What the about page and the diagnostics report say about the running
// system.
namespace SystemInfo {
// The distribution's name and version, e.g. "Debian GNU/Linux 12 (bookworm)".
QString operatingSystemVersionText();
// The processor architecture the application runs on, e.g. "x86_64".
QString architectureText();
} // namespace SystemInfo
