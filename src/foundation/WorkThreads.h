#pragma once

class QThreadPool;

// Threads of the program's own for work that may wait on a disk or a peer
// but reads no user's file for display (those are `UserFileReads`): a
// folder of applications scanned, a file moved to the trash or made from a
// template, a device sampled, an accessibility search. Qt's global pool is
// left to Qt's own painting, which waits for it: nothing that can block
// runs there. Quitting gives this work a moment to finish (what the user
// asked for a moment ago ends in that time on a disk that answers), never
// more: work still waiting on a disk then ends with the process, so it
// must leave nothing half done that looks whole (a copy is written under a
// temporary name and then renamed).
namespace WorkThreads {

QThreadPool &pool();

} // namespace WorkThreads
