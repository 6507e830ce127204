// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/ShellOpenChannel.h"

#include "platform/base/ProgramInfo.h"

#include "tests/support/QtApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kDeadlineMs = 30000;

// Counts the closes of the claim's lock file, each the end of one try to take the claim.
class ClaimTries {
public:
    explicit ClaimTries(const std::string& lockPath)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(m_fd, lockPath.c_str(), IN_CLOSE), 0) << lockPath;
    }
    ~ClaimTries() { ::close(m_fd); }
    ClaimTries(const ClaimTries&) = delete;
    ClaimTries& operator=(const ClaimTries&) = delete;

    // The closes so far.
    int Seen() const {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                m_seen += (event->mask & IN_CLOSE) != 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return m_seen;
    }

private:
    int m_fd;
    mutable int m_seen = 0;
};

// A peer that hands one path over as a program of its own might, straight on the socket.
class RawPeer {
public:
    RawPeer(const std::string& socketPath, const std::string& path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::string message(4, '\0');
        const auto length = std::uint32_t(path.size());
        for (int i = 0; i < 4; ++i)
            message[std::size_t(i)] = char(length >> (24 - 8 * i));
        message += path;
        EXPECT_EQ(::write(m_fd, message.data(), message.size()), ssize_t(message.size()));
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // The answer byte once it has come, else 0.
    char Answer() {
        if (m_answer == 0)
            if (::recv(m_fd, &m_answer, 1, MSG_DONTWAIT) != 1)
                m_answer = 0;
        return m_answer;
    }

private:
    int m_fd;
    char m_answer = 0;
};

class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApp(); }

    using HandOver = ShellOpenChannel::HandOver;

    // Sends from another thread, as a second process would, while this thread serves.
    HandOver SendWhileServing(const ShellOpenChannel& client, const CString& path,
                              std::size_t expectOpened) {
        auto sent = std::async(std::launch::async, [&client, path] {
            return client.SendToRunningInstance(path, kDeadlineMs);
        });
        WaitUntil([&] {
            return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   m_opened.size() >= expectOpened;
        });
        return sent.get();
    }
    std::string SocketPath() const { return m_home.Path() + "/open.sock"; }
    // The callback of a serving instance: records the path and opens it.
    std::function<bool(const CString&)> Record() {
        return [this](const CString& path) {
            m_opened.push_back(path.str());
            return true;
        };
    }

    TempHome m_home;
    std::vector<std::string> m_opened;
};

TEST_F(ShellOpenTest, SecondInstanceHandsItsFileToTheFirst) {
    ShellOpenChannel server;
    ASSERT_TRUE(server.Listen(Record()));
    EXPECT_EQ(QFileInfo(QString::fromStdString(server.GetSocketPath().str()))
                  .absolutePath()
                  .toStdString(),
              m_home.Path());

    struct stat info {};
    ASSERT_EQ(::stat(server.GetSocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "others may reach the socket";

    const ShellOpenChannel client;
    const std::string odd = "/home/u/dir with\nnewline/ファイル \"1\".skv";
    EXPECT_EQ(SendWhileServing(client, "/home/u/a.skv", 1), HandOver::Opened);
    EXPECT_EQ(SendWhileServing(client, odd, 2), HandOver::Opened);
    EXPECT_EQ(m_opened, (std::vector<std::string>{"/home/u/a.skv", odd}));

    // Meanwhile a third start without a file finds the socket taken and runs on its own.
    ShellOpenChannel third;
    EXPECT_FALSE(third.Listen([](const CString&) { return true; }));
    EXPECT_EQ(SendWhileServing(client, "/home/u/b.skv", 3), HandOver::Opened);
    EXPECT_EQ(m_opened.back(), "/home/u/b.skv");
}

TEST_F(ShellOpenTest, NobodyListeningMeansFalse) {
    const ShellOpenChannel client(SocketPath(), getuid());
    EXPECT_EQ(client.SendToRunningInstance("/a.skv", kDeadlineMs), HandOver::NoInstance);
}

TEST_F(ShellOpenTest, SocketLeftByACrashedInstanceIsReplaced) {
    // A bound socket whose owner is gone: the file stays, nobody accepts.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    SocketPath().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(SocketPath())));

    const ShellOpenChannel client(SocketPath(), getuid());
    EXPECT_EQ(client.SendToRunningInstance("/a.skv", kDeadlineMs), HandOver::NoInstance);
    ShellOpenChannel server(SocketPath(), getuid());
    ASSERT_TRUE(server.Listen(Record()));
    EXPECT_EQ(SendWhileServing(client, "/a.skv", 1), HandOver::Opened);
    EXPECT_EQ(m_opened, std::vector<std::string>{"/a.skv"});
}

// Something that is no socket at the socket's path, a folder missing under it, or a path too long
// for a socket's address: the listen
// fails with the reason, and what is there stays.
TEST_F(ShellOpenTest, AListenThatFailsSaysWhy) {
    const std::string fifo = m_home.Path() + "/fifo.sock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = m_home.Path() + "/folder.sock";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string link = m_home.Path() + "/link.sock";
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "something other than a socket is there"},
        {folder, "something other than a socket is there"},
        {link, "something other than a socket is there"},
        {m_home.Path() + "/missing/open.sock", "No such file or directory"},
        {m_home.Path() + "/" + std::string(120, 'x') + ".sock",
         "the path is too long for a socket"},
    };
    for (const auto& [path, reason] : cases) {
        ShellOpenChannel server(path, getuid());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(server.Listen(Record())) << path;
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find("cannot listen on " + path + ": " + reason), std::string::npos)
            << warning;
    }
    struct stat info {};
    EXPECT_TRUE(::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    EXPECT_TRUE(::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
}

TEST_F(ShellOpenTest, TheAnswerComesAfterTheOpenAndSaysWhetherItWorked) {
    ShellOpenChannel server(SocketPath(), getuid());
    ASSERT_TRUE(server.Listen([this](const CString& path) {
        m_opened.push_back(path.str());
        return path != "/missing.skv";
    }));
    const ShellOpenChannel client(SocketPath(), getuid());
    EXPECT_EQ(SendWhileServing(client, "/missing.skv", 1), HandOver::NotOpened);
    EXPECT_EQ(SendWhileServing(client, "/a.skv", 2), HandOver::Opened);
}

TEST_F(ShellOpenTest, OneClaimAtATimeAndAStartWaitsForItsHolderToListen) {
    auto first = std::make_unique<ShellOpenChannel>(SocketPath(), getuid());
    ASSERT_TRUE(first->Claim());
    ShellOpenChannel second(SocketPath(), getuid());
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.Listen(Record()));

    // The holder is still starting: the second start waits for it instead of running alone.
    // Each try begins with the claim, which opens and closes the lock file: two closes seen mean
    // that a try has found nobody listening and the start has gone on to the next.
    const ClaimTries tries(SocketPath() + ".lock");
    auto handed = std::async(std::launch::async,
                             [&second] { return second.ClaimOrHandOver("/a.skv", kDeadlineMs); });
    const auto returned = [&] {
        return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    ASSERT_TRUE(WaitUntil([&] { return tries.Seen() >= 2 || returned(); }));
    ASSERT_FALSE(returned()) << "gave up before the holder listened";
    ASSERT_TRUE(first->Listen(Record()));
    WaitUntil(returned);
    EXPECT_EQ(handed.get(), HandOver::Opened);
    EXPECT_EQ(m_opened, std::vector<std::string>{"/a.skv"});

    // Once the holder has gone, the claim is free for the next.
    first.reset();
    EXPECT_TRUE(second.Claim());
    EXPECT_EQ(second.ClaimOrHandOver("/b.skv", kDeadlineMs), HandOver::NoInstance);
}

// Hand-overs come as fast as peers like: the callback never runs from within itself (an error
// box of its own waits for the user meanwhile), and beyond the limit a peer is answered at once.
TEST_F(ShellOpenTest, HandOversAreServedOneAtATimeAndBeyondTheLimitAnsweredBusy) {
    ShellOpenChannel server(SocketPath(), getuid());
    const ShellOpenChannel client(SocketPath(), getuid());
    std::future<HandOver> late;
    int depth = 0;
    int deepest = 0;
    ASSERT_TRUE(server.Listen([&](const CString& path) {
        m_opened.push_back(path.str());
        deepest = std::max(deepest, ++depth);
        // The first open waits, events running, until the late start has its answer.
        if (m_opened.size() == 1)
            WaitUntil([&] {
                return late.valid() &&
                       late.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
        --depth;
        return true;
    }));
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < ShellOpenChannel::kMaxPending; ++i)
        peers.push_back(std::make_unique<RawPeer>(SocketPath(), "/f" + std::to_string(i)));
    late = std::async(std::launch::async,
                      [&client] { return client.SendToRunningInstance("/late.skv", kDeadlineMs); });
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->Answer() != 0; });
    }));
    EXPECT_EQ(late.get(), HandOver::Busy);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(int(m_opened.size()), ShellOpenChannel::kMaxPending);
    EXPECT_EQ(std::count(m_opened.begin(), m_opened.end(), "/late.skv"), 0);
    for (auto& peer : peers)
        EXPECT_EQ(peer->Answer(), 'A');
    // Once served, the channel takes hand-overs again.
    EXPECT_EQ(SendWhileServing(client, "/after.skv", ShellOpenChannel::kMaxPending + 1),
              HandOver::Opened);
}

// $XDG_RUNTIME_DIR is used only where it is the user's alone; else a warning says why, once, and
// the private folder in the temporary folder takes its place.
TEST_F(ShellOpenTest, TheRuntimeFolderIsUsedOnlyWhenItIsTheUsersAlone) {
    const std::string open = m_home.Path() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string link = m_home.Path() + "/link";
    ASSERT_EQ(::symlink(m_home.Path().c_str(), link.c_str()), 0);
    std::vector<std::pair<std::string, std::string>> cases = {
        {open, "others may reach it (mode 777)"},
        {link, "not a folder"},
        {m_home.Path() + "/missing", "No such file or directory"},
    };
    if (getuid() == 0) {
        const std::string theirs = m_home.Path() + "/theirs";
        ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        cases.emplace_back(theirs, "owned by another user");
    }
    const std::string tmp = m_home.Path() + "/tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    const char* const savedTmp = std::getenv("TMPDIR");
    const std::string saved = savedTmp ? savedTmp : "";
    TempHome::Set("TMPDIR", tmp);
    const std::string command = GetProgramInfo().command.str();
    const std::string uid = std::to_string(getuid());
    for (const auto& [folder, reason] : cases) {
        TempHome::Set("XDG_RUNTIME_DIR", folder);
        ::testing::internal::CaptureStderr();
        const ShellOpenChannel channel;
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(channel.GetSocketPath().str(),
                  tmp + "/" + command + "-runtime-" + uid + "/" + command + "-" + uid);
        const std::string said = "XDG_RUNTIME_DIR " + folder + " is not this user's private " +
                                 "folder (" + reason + ")";
        const auto at = warning.find(said);
        EXPECT_NE(at, std::string::npos) << warning;
        EXPECT_EQ(warning.find("XDG_RUNTIME_DIR", at + 1), std::string::npos) << warning;
    }
    TempHome::Set("XDG_RUNTIME_DIR", m_home.Path());
    savedTmp ? TempHome::Set("TMPDIR", saved) : TempHome::Unset("TMPDIR");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ShellOpenChannel().GetSocketPath().str(), m_home.Path() + "/" + command + "-" + uid);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A lock of another user's at the lock's name is nobody of this user's to wait for (only root
// can open one).
TEST_F(ShellOpenTest, ALockOfAnotherUserIsNotWaitedFor) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    const std::string lock = SocketPath() + ".lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // held, as by a live instance of theirs
    ShellOpenChannel channel(SocketPath(), getuid());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(channel.ClaimOrHandOver("/a.skv", kDeadlineMs), HandOver::NoInstance);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "cannot lock " + lock + ": owned by another user; serving anyway"),
              std::string::npos);
    ::close(fd);
}

// Each side trusts one user only; a peer of any other user gets nothing.
TEST_F(ShellOpenTest, PeersOfAnotherUserAreRefused) {
    const uid_t other = getuid() + 1;
    {
        ShellOpenChannel server(SocketPath(), other);
        ASSERT_TRUE(server.Listen(Record()));
        const ShellOpenChannel client(SocketPath(), getuid());
        // The server hangs up without an answer.
        EXPECT_EQ(SendWhileServing(client, "/a.skv", 0), HandOver::NoAnswer);
    }
    {
        ShellOpenChannel server(SocketPath(), getuid());
        ASSERT_TRUE(server.Listen(Record()));
        const ShellOpenChannel client(SocketPath(), other);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SendWhileServing(client, "/a.skv", 0), HandOver::NoInstance);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("another user"), std::string::npos);
        // Nor is such a socket waited for until it answers as it should: the start serves
        // itself at once.
        ShellOpenChannel start(SocketPath(), other);
        auto handed = std::async(std::launch::async, [&start] {
            ::testing::internal::CaptureStderr();
            const HandOver result = start.ClaimOrHandOver("/a.skv", kDeadlineMs);
            ::testing::internal::GetCapturedStderr();
            return result;
        });
        ASSERT_TRUE(WaitUntil(
            [&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(handed.get(), HandOver::NoInstance);
    }
    EXPECT_TRUE(m_opened.empty());
}

} // namespace
