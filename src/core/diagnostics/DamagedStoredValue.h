#pragma once

#include <QByteArray>
#include <QString>

class AppDiagnosticStore;

// A value in the user defaults that does not read (the settings file itself
// reads): its bytes are kept aside as "<name>.damaged-<time>.json" in the
// data folder and the diagnostics say where, as they do for a settings file
// that was kept aside. A copy of the same bytes kept before (an earlier run
// found the same value, which stays in the defaults until the next change)
// is used again: one copy, told once. Main thread.
namespace DamagedStoredValue {

// Keeps `bytes` aside and records under `module`:
// `subject` + "无法读取，已保留为 " + the copy's file name + "，" + `outcome`,
// the copy's path as the detail. Answers the copy's path, or empty when none
// could be written (recorded as well): the caller then never writes over the
// stored value.
QString keepAside(AppDiagnosticStore &diagnostics, const QString &module, const QString &name,
                  const QByteArray &bytes, const QString &subject, const QString &outcome);

} // namespace DamagedStoredValue
