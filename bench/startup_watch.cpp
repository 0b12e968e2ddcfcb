// startup_watch NAME -- COMMAND [ARG...]
//
// Starts COMMAND and watches the X display until a viewable window named
// NAME shows its first complete frame, then stops COMMAND (SIGTERM) and
// prints one line:
//
//   mapped_ms=<start → window viewable> drawn_ms=<start → final picture>
//   cpu_ms=<the program's main-thread CPU time by then>
//
// The CPU time is the steadier figure on a busy machine, where the wall
// times mostly measure the wait for a processor.
//
// "Drawn" is the first moment from which the window's pixels (read back
// from the server every millisecond) no longer change until the picture has
// held still for a second: the first frame the user sees in full. Both the
// application and the bare label of bench/startup.sh are measured by this
// same program, so the method costs both the same.
#include <xcb/xcb.h>

#include "XcbTools.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Found {
    xcb_window_t window = XCB_NONE;
    uint16_t width = 0;
    uint16_t height = 0;
};

// The first viewable window named `name` below `parent`, breadth first.
Found findWindow(xcb_connection_t *c, xcb_window_t root, xcb_atom_t netWmName, xcb_atom_t utf8, const std::string &name)
{
    std::vector<xcb_window_t> level{root};
    while (!level.empty()) {
        std::vector<xcb_window_t> next = XcbTools::childrenOf(c, level);
        // Ask for every child's attributes and names at once.
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_property_cookie_t> names, wmNames;
        for (xcb_window_t w : next) {
            attributes.push_back(xcb_get_window_attributes(c, w));
            names.push_back(xcb_get_property(c, 0, w, netWmName, utf8, 0, 256));
            wmNames.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256));
        }
        Found found;
        for (size_t i = 0; i < next.size(); ++i) {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, attributes[i], nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            bool named = false;
            for (auto cookie : {names[i], wmNames[i]}) {
                xcb_get_property_reply_t *p = xcb_get_property_reply(c, cookie, nullptr);
                if (p && !named) {
                    const std::string value(static_cast<const char *>(xcb_get_property_value(p)),
                                            size_t(xcb_get_property_value_length(p)));
                    named = value == name;
                }
                free(p);
            }
            if (viewable && named && found.window == XCB_NONE) {
                xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, next[i]), nullptr);
                if (g && g->width > 0 && g->height > 0)
                    found = {next[i], g->width, g->height};
                free(g);
            }
        }
        if (found.window != XCB_NONE)
            return found;
        level = std::move(next);
    }
    return {};
}

// CPU time the process's main thread has run so far, in milliseconds (the
// scheduler's own account, in nanoseconds), or -1.
double mainThreadCpuMs(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    unsigned long long ns = 0;
    const int read = std::fscanf(f, "%llu", &ns);
    std::fclose(f);
    return read == 1 ? double(ns) / 1e6 : -1;
}

// A hash of the window's pixels as the server holds them, or 0 when they
// cannot be read.
uint64_t pictureHash(xcb_connection_t *c, const Found &w)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.window, 0, 0, w.width, w.height, ~0u), nullptr);
    return imageHash(image);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: startup_watch NAME -- COMMAND [ARG...]\n");
        return 2;
    }
    const std::string name = argv[1];
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_watch: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto intern = [c](const char *atom) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(atom)), atom), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    };
    const xcb_atom_t netWmName = intern("_NET_WM_NAME");
    const xcb_atom_t utf8 = intern("UTF8_STRING");

    // STARTUP_WATCH_POLL_US: the interval between two looks, 1 ms by default.
    const char *poll = std::getenv("STARTUP_WATCH_POLL_US");
    const useconds_t pollMicroseconds = poll ? useconds_t(std::atoi(poll)) : 1000;

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::perror("startup_watch: exec");
        _exit(127);
    }
    const auto stop = [child] {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    };

    Found window;
    double mapped = -1;
    while (nowMs() - start < 20000) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "startup_watch: the program ended before its window showed\n");
            return 1;
        }
        window = findWindow(c, root, netWmName, utf8, name);
        if (window.window != XCB_NONE) {
            mapped = nowMs() - start;
            break;
        }
        usleep(pollMicroseconds);
    }
    if (mapped < 0) {
        std::fprintf(stderr, "startup_watch: no window named %s within 20 s\n", name.c_str());
        stop();
        return 1;
    }
    // Read the picture back until it has held still for a second.
    uint64_t last = 0;
    double changed = nowMs();
    double cpu = -1;
    while (nowMs() - changed < 1000 && nowMs() - start < 20000) {
        const uint64_t hash = pictureHash(c, window);
        if (hash != last) {
            last = hash;
            changed = nowMs();
            cpu = mainThreadCpuMs(child);
        }
        usleep(pollMicroseconds);
    }
    stop();
    std::printf("mapped_ms=%.1f drawn_ms=%.1f cpu_ms=%.1f\n", mapped, changed - start, cpu);
    xcb_disconnect(c);
    return 0;
}
