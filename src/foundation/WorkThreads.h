#pragma once

class QThreadPool;

// Threads of the program's own for work that may wait on a disk or a peer
// but reads no user's file for display (those are `UserFileReads`): a
// folder of applications scanned, a file moved to the trash or made from a
// template, a device sampled, an accessibility search. Qt's global pool is
// left to Qt's own painting, which waits for it: nothing that can block
// runs there. Quitting waits for this work as for anything the user asked
// to be done.
namespace WorkThreads {

QThreadPool &pool();

} // namespace WorkThreads
