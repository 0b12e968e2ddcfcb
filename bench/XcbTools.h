#pragma once

// Small pieces the X benchmark tools share (header only; they link xcb).

#include <xcb/xcb.h>

#include <sys/signalfd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace XcbTools {

// The children of every window in `level`, asked for at once.
inline std::vector<xcb_window_t> childrenOf(xcb_connection_t *c, const std::vector<xcb_window_t> &level)
{
    std::vector<xcb_query_tree_cookie_t> trees;
    for (xcb_window_t w : level)
        trees.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> next;
    for (auto cookie : trees) {
        xcb_query_tree_reply_t *reply = xcb_query_tree_reply(c, cookie, nullptr);
        if (!reply)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(reply);
        next.insert(next.end(), children, children + xcb_query_tree_children_length(reply));
        std::free(reply);
    }
    return next;
}

// SIGTERM and SIGINT blocked and read from the descriptor returned.
inline int stopSignalDescriptor()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

} // namespace XcbTools

// A hash of the pixels of `image` (taken and freed), or 0 when there is no
// image; never 0 otherwise.
inline uint64_t imageHash(xcb_get_image_reply_t *image)
{
    if (!image)
        return 0;
    const uint8_t *data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (int i = 0; i < length; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    std::free(image);
    return hash ? hash : 1;
}
