#pragma once

// Starting the shortcuts tool and the relay of its outputs: the parts of a
// run that fork and exec, with only async-signal-safe calls between the
// two.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace ShortcutsToolProcess {

// Moves `fd` to 3 or above (close-on-exec), so that it is not in the way of
// the standard three a child sets up; false when it cannot.
bool moveAboveStandard(int &fd);

// Starts the tool in a session of its own (it leads its group), standard
// input from /dev/null, its standard output and error into `out` and
// `err`. The process number, or -1 with the reason in `error`.
pid_t startTool(const QString &program, const QStringList &arguments, int out, int err, int &error);

// Starts the relay of a run's outputs `fds` (see `relayOutputs`): `relay`
// (the small helper beside the application), in a session of its own and
// reaped by the system, with `lifeline` at descriptor 3 and the outputs at
// 4, 5, …. Where the helper cannot start, the forked child relays them
// itself. Returns once the relay holds them; false (with the reason in
// `error`) when no process could be made.
bool startRelay(int lifeline, const std::vector<int> &fds, const QString &relay, int &error);

} // namespace ShortcutsToolProcess
