/*
 * Asks the X server's screen saver extension, with one blocking round trip per call, how long the
 * user has been idle.
 */
#include "platform/InputIdleSource.h"

#include "platform/linux/X11Connection.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
class X11InputIdleSource final : public InputIdleSource {
public:
    double secondsSinceLastInput() const override
    {
        xcb_connection_t *c = X11::connection();
        xcb_window_t root = X11::rootWindow();
        if (!c || !root)
            return 0;
        xcb_screensaver_query_info_reply_t *reply =
            xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, root), nullptr);
        // A failed query gives 0, as a missing connection does: the same answer as input this very
        // moment.
        if (!reply)
            return 0;
        const double seconds = reply->ms_since_user_input / 1000.0;
        // XCB replies are malloc'ed and belong to the caller.
        std::free(reply);
        return seconds;
    }
};
} // namespace

std::unique_ptr<InputIdleSource> InputIdleSource::create()
{
    return std::make_unique<X11InputIdleSource>();
}
