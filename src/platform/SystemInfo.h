#pragma once

#include <QHash>
#include <QString>

// What the about page and the diagnostics report say about the running
// system.
namespace SystemInfo {
// The distribution's name and version, e.g. "Debian GNU/Linux 12 (bookworm)".
QString operatingSystemVersionText();
// The processor architecture the application runs on, e.g. "x86_64".
QString architectureText();

// The fields of an os-release file (os-release(5)): KEY=value lines, values
// unquoted and unescaped; comments, blank and malformed lines skipped.
QHash<QString, QString> parseOsRelease(const QString &text);
// The short system text of os-release fields: NAME and VERSION_ID when
// VERSION_ID is dotted numbers ("x.y.0" shows as "x.y", a patch of 1 or more
// is kept, a lone "12" stays "12"), else PRETTY_NAME, else NAME alone.
// Empty when the fields say nothing.
QString shortVersionText(const QHash<QString, QString> &osRelease);
// The short text of the running system (/etc/os-release, else
// /usr/lib/os-release; the full text when neither helps).
QString shortOperatingSystemVersionText();
} // namespace SystemInfo
