/*
 * Finds out before the editor starts whether a display can be reached, and words the reason when
 * it cannot. MissingDisplay decides from the environment and connection test passed to it, so it
 * can run without touching either.
 */
#include "window/display_check.h"

#include <cstdlib>

#if defined(ORLANO_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace {

// An unset variable and an empty one read the same.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Explain(const std::string& problem) {
    return "Orlano: the editor needs a graphical display (" + problem +
           "); Orlano --export SONG OUT works without one";
}

} // namespace

DisplayEnvironment CurrentDisplayEnvironment() {
    return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY")};
}

bool CanConnectToX(const std::string& display) {
#if defined(ORLANO_HAVE_XCB)
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the connection is released in both cases.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
#else
    // Without the X client library the toolkit's own check has to do.
    return !display.empty();
#endif
}

std::optional<std::string>
MissingDisplay(const DisplayEnvironment& env,
               const std::function<bool(const std::string&)>& canConnectToX) {
#if defined(_WIN32) || defined(__APPLE__)
    (void)env;
    (void)canConnectToX;
    return std::nullopt; // these systems always have their window system
#else
    // A chosen Qt platform or a Wayland display settles it; DISPLAY is not looked at then.
    if (!env.qpaPlatform.empty() || !env.waylandDisplay.empty()) {
        return std::nullopt;
    }
    if (env.display.empty()) {
        return Explain("DISPLAY is not set");
    }
    if (!canConnectToX(env.display)) {
        return Explain("cannot connect to display " + env.display);
    }
    return std::nullopt;
#endif
}
