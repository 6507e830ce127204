// The RealtimeKit client against a stand-in service on a bus of the test's own: what it asks,
// clamped to the service's limit, and what it makes of a refusal, of silence and of no service.

#include "platform/shell/RealtimeKit.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandInRealtimeKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

using Requests = std::vector<std::pair<qulonglong, int>>;
constexpr std::chrono::milliseconds kShortTimeout{200};

class RealtimeKitClient : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        if (!m_bus.Ok())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
    PrivateBus m_bus;
};

TEST_F(RealtimeKitClient, AsksForTheThreadAtTheNiceValueClampedToTheServicesLimit) {
    StandInRealtimeKit service(m_bus.Address(), -10);
    ASSERT_TRUE(service.Ok());
    RealtimeKit client(m_bus.Address());
    // (asked, sent): below the limit the limit itself, else the value as asked.
    const std::vector<std::pair<int, int>> cases{{-15, -10}, {-10, -10}, {-5, -5}, {10, 10}};
    Requests want;
    for (const auto& [asked, sent] : cases) {
        EXPECT_TRUE(client.MakeThreadHighPriority(4242, asked)) << asked;
        want.emplace_back(4242, sent);
    }
    EXPECT_EQ(service.Requests(), want);
}

TEST_F(RealtimeKitClient, ARefusalIsFalseAndTheNextRequestIsAskedAgain) {
    StandInRealtimeKit service(m_bus.Address(), -15);
    ASSERT_TRUE(service.Ok());
    service.SetMode(StandInRealtimeKit::Mode::Refuse);
    RealtimeKit client(m_bus.Address());
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    service.SetMode(StandInRealtimeKit::Mode::Grant);
    EXPECT_TRUE(client.MakeThreadHighPriority(7, -5));
    EXPECT_EQ(service.Requests(), (Requests{{7, -5}, {7, -5}}));
}

// A service that takes the request and never answers costs one timeout; during the quiet period
// that follows nothing more is sent to it.
TEST_F(RealtimeKitClient, AServiceThatDoesNotAnswerIsLeftAloneAfterOneTimeout) {
    StandInRealtimeKit service(m_bus.Address(), -15);
    ASSERT_TRUE(service.Ok());
    service.SetMode(StandInRealtimeKit::Mode::Silent);
    RealtimeKit client(m_bus.Address(), kShortTimeout);
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    service.SetMode(StandInRealtimeKit::Mode::Grant);
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    EXPECT_EQ(service.Requests(), (Requests{{7, -5}}));
}

TEST_F(RealtimeKitClient, NoServiceOrNoBusIsFalse) {
    RealtimeKit noService(m_bus.Address(), kShortTimeout);
    EXPECT_FALSE(noService.MakeThreadHighPriority(7, -5));
    RealtimeKit noBus("unix:path=/nonexistent/skelvor-test-bus", kShortTimeout);
    EXPECT_FALSE(noBus.MakeThreadHighPriority(7, -5));
    // A service that comes up later is not asked before the quiet period is over.
    StandInRealtimeKit service(m_bus.Address(), -15);
    ASSERT_TRUE(service.Ok());
    EXPECT_FALSE(noService.MakeThreadHighPriority(7, -5));
    EXPECT_TRUE(service.Requests().empty());
}

} // namespace
