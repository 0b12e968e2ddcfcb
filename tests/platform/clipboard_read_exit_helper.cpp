// A process that reads the clipboard once and then ends normally, for the
// clipboard's X11 tests: nothing the clipboard's readers do while the
// process ends may write into memory already given back (a heap so damaged
// aborts the exit, "malloc_consolidate(): unaligned fastbin chunk
// detected"). Every block deleted once main has returned is filled with a
// pattern and kept; after every other step of the exit the kept blocks are
// checked.
//
// Usage: clipboard_read_exit_helper (on an X display)
// Exit status: 0; 2 when the read did not end; 3 when a kept block was
// written to after it was deleted ("written after it was freed" on standard
// error).

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/linux/QtSystemClipboard.h"

namespace {

constexpr unsigned char pattern = 0xa5;

struct KeptBlock {
    void *block;
    size_t size;
};

// Plain storage: a delete must not allocate.
bool g_exiting = false;
KeptBlock g_kept[8192];
size_t g_keptCount = 0;

[[maybe_unused]] void release(void *block) noexcept
{
    if (!block)
        return;
    if (!g_exiting || g_keptCount == std::size(g_kept)) {
        std::free(block);
        return;
    }
    const size_t size = malloc_usable_size(block);
    std::memset(block, pattern, size);
    g_kept[g_keptCount++] = {block, size};
}

void checkKeptBlocks()
{
    for (size_t i = 0; i < g_keptCount; ++i) {
        const auto *bytes = static_cast<const unsigned char *>(g_kept[i].block);
        for (size_t j = 0; j < g_kept[i].size; ++j) {
            if (bytes[j] != pattern) {
                std::fprintf(stderr, "written after it was freed: byte %zu of a block of %zu bytes\n", j,
                             g_kept[i].size);
                std::_Exit(3);
            }
        }
    }
}

void startExiting()
{
    g_exiting = true;
}

} // namespace

// Under AddressSanitizer its own allocator keeps freed blocks and reports a
// write into one; a delete of our own would free what its new allocated.
#ifndef __SANITIZE_ADDRESS__
void operator delete(void *block) noexcept
{
    release(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    release(block);
}
#endif

int main(int argc, char **argv)
{
    // Registered first, so it runs last: after every static is destroyed.
    std::atexit(checkKeptBlocks);
    {
        QGuiApplication app(argc, argv);
        QtSystemClipboard clipboard;
        bool done = false;
        clipboard.read([](SystemClipboardReader &reader) { reader.types(); }, &clipboard, [&done] { done = true; });
        const QDeadlineTimer bound(60'000);
        while (!done && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!done)
            return 2;
    }
    // Registered last, so it runs first once main has returned.
    std::atexit(startExiting);
    return 0;
}
