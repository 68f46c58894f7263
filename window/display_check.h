// Whether the window can start on this machine, decided before any window
// code runs, so that a missing display gives one clear line instead of the
// toolkit's abort.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct DisplayEnvironment {
    std::string qpaPlatform;    // QT_QPA_PLATFORM: a platform chosen by hand is trusted
    std::string display;        // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
};

// The environment of this process.
DisplayEnvironment CurrentDisplayEnvironment();

// Whether an X display of that name accepts a connection.
bool CanConnectToX(const std::string& display);

// nullopt when the window can start; otherwise the one line to print, which
// names the problem and the batch mode that works without a display.
// `canConnectToX` is asked only when DISPLAY is the one display there is.
std::optional<std::string>
MissingDisplay(const DisplayEnvironment& env,
               const std::function<bool(const std::string&)>& canConnectToX);
