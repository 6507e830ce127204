// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/dbus/PrivateBus.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs a dbus-daemon for the tests on a socket in the object's own directory. The constructor
// spawns it and polls with Accepts until a connection succeeds, so tests need not wait themselves;
// the destructor ends it through m_pid, which is set once the spawn has succeeded.
extern char** environ;

namespace {

bool Accepts(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path of exactly sun_path's size would leave no room for the closing zero, which comes from
    // the cleared struct, as copy adds none.
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

PrivateBus::PrivateBus() : m_socket(m_dir.path().toStdString() + "/bus") {
    std::string address = "--address=" + Address();
    std::vector<char*> argv{const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                            const_cast<char*>("--nofork"), address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Must follow the open of 1, so that stderr goes to /dev/null too.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return;
    m_pid = pid;
    // The socket's file comes before the daemon listens on it: wait until it takes a connection.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Accepts(m_socket)) {
        int status = 0;
        // waitpid gives 0 while the daemon runs and its pid once it has ended.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > end) {
            m_pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

PrivateBus::~PrivateBus() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Reaps the daemon, so no zombie stays and the members are destroyed after it has ended.
    waitpid(m_pid, &status, 0);
}
