#pragma once

#include <functional>

class QProcess;

// Every program the application starts begins with the standard three
// descriptors only, as a desktop launcher starts it: whatever else the
// application holds, or inherited from whoever started it, is closed at the
// program's exec. Every place that starts a program goes through here:
// `prepare` for a QProcess (start() only: Qt's startDetached() skips the
// child's setup, so detached programs go through `DetachedProcess`), and
// `closeInheritedDescriptors` in a child of a fork of our own.
namespace ChildProcess {

// For a child between fork and exec (async-signal-safe): every descriptor
// from `first` upwards is closed on exec. Those the child set up as its
// standard three (dup2 onto 0, 1, 2) stay open.
void closeInheritedDescriptors(int first = 3) noexcept;

// Makes `process` start its program with the standard three descriptors
// only; `inChild` (async-signal-safe) runs first in the child.
void prepare(QProcess &process, std::function<void()> inChild = {});

} // namespace ChildProcess
