// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/DisplayCheck.h"

#include "platform/kernel/LocalSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Threads the toolkit starts for a window: the window system's event reader, the D-Bus
// connection's, and one to spare.
constexpr int kToolkitThreads = 3;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platforms Qt tries, in order: as Qt 6 chooses them.
std::vector<std::string> Platforms(const std::string& platformOption) {
    std::string chosen = platformOption.empty() ? Env("QT_QPA_PLATFORM") : platformOption;
    if (chosen.empty()) {
        const std::string session = Env("XDG_SESSION_TYPE");
        const bool wayland =
            session == "wayland" || (session != "x11" && !Env("WAYLAND_DISPLAY").empty());
        chosen = wayland ? "wayland;xcb" : "xcb";
    }
    std::vector<std::string> platforms;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = chosen.find(';', start);
        std::string name = chosen.substr(start, end - start);
        name = name.substr(0, name.find(':')); // "xcb:option=value"
        if (!name.empty())
            platforms.push_back(name);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return platforms;
}

bool ReachX(const std::string& displayOption, std::string& reason) {
    const std::string display = displayOption.empty() ? Env("DISPLAY") : displayOption;
    const char* const source = displayOption.empty() ? "DISPLAY" : "-display";
    if (display.empty()) {
        reason = "no X display (DISPLAY is not set)";
        return false;
    }
    int screen = 0;
    xcb_connection_t* const connection = xcb_connect(display.c_str(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0)
        return true;
    reason = "cannot connect to the X display \"" + display + "\" (" + source + ")";
    return false;
}

bool ReachWayland(std::string& reason) {
    // A compositor that started the program hands it a connected socket; nothing to look at.
    if (!Env("WAYLAND_SOCKET").empty())
        return true;
    std::string name = Env("WAYLAND_DISPLAY");
    const bool named = !name.empty();
    if (!named)
        name = "wayland-0";
    const std::string described = named ? "\"" + name + "\" (WAYLAND_DISPLAY)" : "\"" + name + "\"";
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            reason = "no Wayland display " + described + " (XDG_RUNTIME_DIR is not set)";
            return false;
        }
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    const int fd = OpenLocalSocket(path, address);
    if (fd < 0) {
        reason = errno == ENAMETOOLONG
                     ? "no Wayland display " + described + ": the path is too long"
                     : std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);
    if (connected)
        return true;
    reason = "no Wayland compositor at " + path + " for the display " + described + ": " +
             std::strerror(error);
    return false;
}

// True when the process can have count more threads at once. Qt's window system and its D-Bus
// connection each start one; where a process limit refuses it, Qt waits for it for good.
bool ThreadsToSpare(int count) {
    std::mutex gate;
    std::vector<std::thread> threads;
    bool made = true;
    {
        // The threads wait here until all are made, so that they count at the same time.
        std::lock_guard hold(gate);
        for (int i = 0; i < count && made; ++i) {
            try {
                threads.emplace_back([&gate] { std::lock_guard pass(gate); });
            } catch (const std::system_error&) {
                made = false;
            }
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    return made;
}

} // namespace

bool CanOpenWindow(const std::string& platformOption, const std::string& displayOption,
                   std::string& reason) {
    reason.clear();
    if (!ThreadsToSpare(kToolkitThreads)) {
        reason = "the system gives no more threads (a process limit), and the toolkit needs "
                 "some of its own";
        return false;
    }
    for (const std::string& platform : Platforms(platformOption)) {
        std::string why;
        if (platform == "xcb") {
            if (ReachX(displayOption, why))
                return true;
        } else if (platform.rfind("wayland", 0) == 0) {
            if (ReachWayland(why))
                return true;
        } else {
            return true;
        }
        reason += (reason.empty() ? "" : "; ") + why;
    }
    if (reason.empty())
        reason = "no platform to open it on (QT_QPA_PLATFORM)";
    return false;
}
