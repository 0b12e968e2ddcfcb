// stall_probe --pid PID | --class NAME [options]
//
// Measures how long a running Qt program's main thread goes without
// answering: it finds the program's top-level window (its _NET_WM_PID is
// PID, or one of the two names of its WM_CLASS is NAME, and its
// WM_PROTOCOLS hold _NET_WM_PING, which Qt answers on the main thread),
// sends it a _NET_WM_PING every 20 ms and records each round trip: from
// the moment the probe sent the ping to the moment its answer reached the
// probe, through the X server both ways. Pings are answered in the order
// they were sent, so the longest round trip (a ping still unanswered at the
// end counts until then) is the longest time the program went without
// answering: its longest stall, less at most one interval (the stall may
// have begun just after the ping before).
//
// A round trip also holds the X server's own waits and, on a crowded
// machine, the time the program waited for a core. With --beside PID, the
// window of a bare program (one that does nothing but answer) is pinged in
// the same rounds, at the same moment; beyond_* is then, round by round,
// how much longer the program took than the bare one (never below 0): the
// program's own stall, told from the server's and the machine's.
//
// It runs until SIGTERM or SIGINT, --seconds S, or the window is destroyed,
// then prints one line:
//
//   windows=N pings=N answered=N longest_ms=F p99_ms=F median_ms=F [ended=1]
//   [bare_longest_ms=F bare_p99_ms=F beyond_longest_ms=F beyond_p99_ms=F]
//   [click_ms=F painted_ms=F settled_ms=F usable_ms=F]
//
// Options:
//   --ready FILE     created once the window is found and probing has begun
//   --beside PID     the bare program whose window is pinged beside
//   --interval MS    between two pings (20)
//   --seconds S      stop after S seconds of probing
//   --wait S         how long to look for the window (60)
//   --click X,Y      a left click at X,Y (XTest) --click-after MS after the
//                    probing began (default 500)
//   --watch X,Y,W,H  with --click: the screen's pixels in that rectangle are
//                    read back every 5 ms; painted_ms is the time from the click
//                    to their first change, settled_ms to their last change
//                    (before the end), usable_ms to the answer of the first
//                    ping sent after the first change (the picture is there
//                    and the program answers).
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "XcbTools.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {
double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Marks our pings among other programs' (the window manager pings too).
constexpr uint32_t pingMark = 0x5ea1ab1eu;

struct Options {
    long pid = 0;
    long beside = 0;
    std::string windowClass;
    std::string ready;
    double intervalMs = 20;
    double seconds = 0;
    double waitSeconds = 60;
    bool click = false;
    int clickX = 0, clickY = 0;
    double clickAfterMs = 500;
    bool watch = false;
    int watchX = 0, watchY = 0, watchW = 0, watchH = 0;
};

bool parseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v)
            return false;
        ++i;
        if (a == "--pid")
            o.pid = std::atol(v);
        else if (a == "--class")
            o.windowClass = v;
        else if (a == "--beside")
            o.beside = std::atol(v);
        else if (a == "--ready")
            o.ready = v;
        else if (a == "--interval")
            o.intervalMs = std::atof(v);
        else if (a == "--seconds")
            o.seconds = std::atof(v);
        else if (a == "--wait")
            o.waitSeconds = std::atof(v);
        else if (a == "--click-after")
            o.clickAfterMs = std::atof(v);
        else if (a == "--click")
            o.click = std::sscanf(v, "%d,%d", &o.clickX, &o.clickY) == 2;
        else if (a == "--watch")
            o.watch = std::sscanf(v, "%d,%d,%d,%d", &o.watchX, &o.watchY, &o.watchW, &o.watchH) == 4;
        else
            return false;
    }
    return (o.pid > 0 || !o.windowClass.empty()) && o.intervalMs > 0;
}

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

struct Atoms {
    xcb_atom_t pid, protocols, ping;
};

// One pinged window's round trips, by round: -1 while outstanding.
struct Trips {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::vector<double> answered;
    size_t answeredCount = 0;
    // Each round's round trip; one still outstanding counts until `end`.
    std::vector<double> until(const std::vector<double> &sent, double end) const
    {
        std::vector<double> trips;
        for (size_t i = 0; i < sent.size(); ++i)
            trips.push_back(answered[i] >= 0 ? answered[i] : end - sent[i]);
        return trips;
    }
};

// Whether the window is the program's: its process id, or a WM_CLASS name.
bool isOurs(xcb_get_property_reply_t *pid, xcb_get_property_reply_t *wmClass, const Options &o)
{
    if (o.pid > 0)
        return pid && xcb_get_property_value_length(pid) == 4
               && long(*static_cast<const uint32_t *>(xcb_get_property_value(pid))) == o.pid;
    if (!wmClass)
        return false;
    // Two NUL-terminated names: the instance and the class.
    const std::string names(static_cast<const char *>(xcb_get_property_value(wmClass)),
                            size_t(xcb_get_property_value_length(wmClass)));
    const size_t split = names.find('\0');
    const std::string instance = names.substr(0, split);
    const std::string className = split == std::string::npos ? std::string() : names.substr(split + 1);
    return instance == o.windowClass || className.substr(0, className.find('\0')) == o.windowClass;
}

// The program's windows that answer pings, viewable ones first; every
// window below the root is looked at (the window manager reparents).
std::vector<xcb_window_t> findWindows(xcb_connection_t *c, xcb_window_t root, const Atoms &atoms, const Options &o)
{
    std::vector<xcb_window_t> viewable, hidden;
    std::vector<xcb_window_t> level{root};
    while (!level.empty()) {
        std::vector<xcb_window_t> next = XcbTools::childrenOf(c, level);
        std::vector<xcb_get_property_cookie_t> pids, classes, protocols;
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        for (xcb_window_t w : next) {
            pids.push_back(xcb_get_property(c, 0, w, atoms.pid, XCB_ATOM_CARDINAL, 0, 1));
            classes.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
            protocols.push_back(xcb_get_property(c, 0, w, atoms.protocols, XCB_ATOM_ATOM, 0, 64));
            attributes.push_back(xcb_get_window_attributes(c, w));
        }
        for (size_t i = 0; i < next.size(); ++i) {
            bool pings = false;
            xcb_get_property_reply_t *pid = xcb_get_property_reply(c, pids[i], nullptr);
            xcb_get_property_reply_t *wmClass = xcb_get_property_reply(c, classes[i], nullptr);
            const bool ours = isOurs(pid, wmClass, o);
            free(pid);
            free(wmClass);
            if (xcb_get_property_reply_t *p = xcb_get_property_reply(c, protocols[i], nullptr)) {
                const auto *list = static_cast<const xcb_atom_t *>(xcb_get_property_value(p));
                const int n = xcb_get_property_value_length(p) / 4;
                pings = std::find(list, list + n, atoms.ping) != list + n;
                free(p);
            }
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, attributes[i], nullptr);
            const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            if (ours && pings)
                (shown ? viewable : hidden).push_back(next[i]);
        }
        level = std::move(next);
    }
    viewable.insert(viewable.end(), hidden.begin(), hidden.end());
    return viewable;
}

// A hash of the screen's pixels in the rectangle, or 0 when unreadable.
uint64_t regionHash(xcb_connection_t *c, xcb_window_t root, const Options &o)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(o.watchX), int16_t(o.watchY), uint16_t(o.watchW),
                      uint16_t(o.watchH), ~0u),
        nullptr);
    return imageHash(image);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}
} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: stall_probe --pid PID | --class NAME [--beside PID] [--ready FILE] [--interval MS]\n"
                             "                   [--seconds S] [--wait S]\n"
                             "                   [--click X,Y [--click-after MS] [--watch X,Y,W,H]]\n");
        return 2;
    }
    // The signals that end the measurement are read from a descriptor.
    const int signals = XcbTools::stopSignalDescriptor();

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "stall_probe: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const Atoms atoms{intern(c, "_NET_WM_PID"), intern(c, "WM_PROTOCOLS"), intern(c, "_NET_WM_PING")};

    std::vector<xcb_window_t> windows;
    for (const double start = nowMs(); nowMs() - start < o.waitSeconds * 1000;) {
        windows = findWindows(c, root, atoms, o);
        if (!windows.empty())
            break;
        usleep(50 * 1000);
    }
    if (windows.empty()) {
        std::fprintf(stderr, "stall_probe: no window of %s answers _NET_WM_PING\n",
                     o.pid > 0 ? ("process " + std::to_string(o.pid)).c_str() : o.windowClass.c_str());
        return 1;
    }
    const xcb_window_t target = windows.front();
    Trips ours{target, {}, 0};
    Trips bare;
    if (o.beside > 0) {
        Options besideOptions;
        besideOptions.pid = o.beside;
        std::vector<xcb_window_t> found;
        for (const double start = nowMs(); found.empty() && nowMs() - start < o.waitSeconds * 1000;) {
            found = findWindows(c, root, atoms, besideOptions);
            if (found.empty())
                usleep(50 * 1000);
        }
        if (found.empty()) {
            std::fprintf(stderr, "stall_probe: no window of the bare process %ld answers _NET_WM_PING\n", o.beside);
            return 1;
        }
        bare.window = found.front();
    }
    // Qt answers on the root window, to the clients that watch its structure
    // (other toolkits: its children); the target's destruction ends the
    // measurement.
    const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    const uint32_t targetMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &targetMask);
    xcb_flush(c);

    std::vector<double> sent; // by sequence number (one round)
    const double begin = nowMs();
    if (!o.ready.empty())
        if (FILE *f = std::fopen(o.ready.c_str(), "w"))
            std::fclose(f);

    double nextPing = begin;
    double clickAt = -1, painted = -1, settled = -1, usable = -1;
    size_t firstAfterPaint = SIZE_MAX;
    uint64_t picture = 0;
    double nextGrab = 0;
    bool ended = false;
    bool stop = false;
    while (!stop) {
        const double now = nowMs();
        if (o.seconds > 0 && now - begin >= o.seconds * 1000)
            break;
        if (o.click && clickAt < 0 && now - begin >= o.clickAfterMs) {
            if (o.watch)
                picture = regionHash(c, root, o);
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(o.clickX), int16_t(o.clickY), 0);
            xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            clickAt = nowMs();
            nextGrab = clickAt + 5;
        }
        if (o.watch && clickAt >= 0 && now >= nextGrab) {
            const uint64_t hash = regionHash(c, root, o);
            if (hash != picture) {
                picture = hash;
                settled = nowMs() - clickAt;
                if (painted < 0) {
                    painted = settled;
                    firstAfterPaint = sent.size();
                }
            }
            nextGrab = nowMs() + 5;
        }
        if (now >= nextPing) {
            // The bare window first: the program's ping is not given the
            // head start.
            for (const Trips *trips : {&bare, &ours}) {
                if (trips->window == XCB_WINDOW_NONE)
                    continue;
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = trips->window;
                event.type = atoms.protocols;
                event.data.data32[0] = atoms.ping;
                event.data.data32[1] = uint32_t(sent.size());
                event.data.data32[2] = trips->window;
                event.data.data32[3] = pingMark;
                xcb_send_event(c, 0, trips->window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            }
            xcb_flush(c);
            sent.push_back(nowMs());
            ours.answered.push_back(-1);
            bare.answered.push_back(-1);
            nextPing += o.intervalMs;
            if (nextPing < now)
                nextPing = now + o.intervalMs; // the probe itself was held up
        }
        double wake = nextPing;
        if (o.click && clickAt < 0)
            wake = std::min(wake, begin + o.clickAfterMs);
        if (o.watch && clickAt >= 0)
            wake = std::min(wake, nextGrab);
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {signals, POLLIN, 0}};
        const int timeout = std::max(0, int(wake - nowMs() + 0.999));
        poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN)
            stop = true;
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
                const uint32_t seq = m->data.data32[1];
                // The answer names the window it was sent to.
                Trips *trips = m->data.data32[2] == ours.window ? &ours
                               : bare.window != XCB_WINDOW_NONE && m->data.data32[2] == bare.window ? &bare
                                                                                                    : nullptr;
                if (trips && m->type == atoms.protocols && m->data.data32[0] == atoms.ping
                    && m->data.data32[3] == pingMark && seq < sent.size() && trips->answered[seq] < 0) {
                    const double at = nowMs();
                    trips->answered[seq] = at - sent[seq];
                    ++trips->answeredCount;
                    if (trips == &ours && usable < 0 && firstAfterPaint != SIZE_MAX && seq >= firstAfterPaint)
                        usable = at - clickAt;
                }
            } else if (type == XCB_DESTROY_NOTIFY
                       && reinterpret_cast<const xcb_destroy_notify_event_t *>(e)->window == target) {
                ended = true;
                stop = true;
            }
            free(e);
        }
        if (xcb_connection_has_error(c))
            break;
    }
    const double end = nowMs();
    const std::vector<double> trips = ours.until(sent, end);
    const auto longestOf = [](const std::vector<double> &values) {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    };
    std::printf("windows=%zu pings=%zu answered=%zu longest_ms=%.1f p99_ms=%.1f median_ms=%.1f", windows.size(),
                sent.size(), ours.answeredCount, longestOf(trips), percentile(trips, 0.99), percentile(trips, 0.5));
    if (ended)
        std::printf(" ended=1");
    if (bare.window != XCB_WINDOW_NONE) {
        const std::vector<double> bareTrips = bare.until(sent, end);
        std::vector<double> beyond;
        for (size_t i = 0; i < trips.size(); ++i)
            beyond.push_back(std::max(0.0, trips[i] - bareTrips[i]));
        std::printf(" bare_longest_ms=%.1f bare_p99_ms=%.1f beyond_longest_ms=%.1f beyond_p99_ms=%.1f",
                    longestOf(bareTrips), percentile(bareTrips, 0.99), longestOf(beyond), percentile(beyond, 0.99));
    }
    if (o.click)
        std::printf(" click_ms=%.1f", clickAt >= 0 ? clickAt - begin : -1.0);
    if (o.watch)
        std::printf(" painted_ms=%.1f settled_ms=%.1f usable_ms=%.1f", painted, settled, usable);
    std::printf("\n");
    xcb_disconnect(c);
    return 0;
}
