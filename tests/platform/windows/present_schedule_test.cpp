// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// When the presents go out, on a clock of whole milliseconds that the test runs: the frame's
// rule (at most one a frame), a key's step shown in the frame it comes in, and the wake-ups that
// a present shares.

#include "platform/windows/PresentSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kFrame = 17;

// A standing game's main thread: the globes change the surface every millisecond, the frame's
// timer fires when the schedule says, and a key comes at keyAt, whose step is drawn step
// milliseconds later.
struct Played {
    std::vector<std::int64_t> presents;
    std::int64_t stepShownAt = -1;
    std::int64_t lastBeforeKey = -1;
};

Played Play(std::int64_t keyAt, std::int64_t step) {
    PresentSchedule schedule;
    schedule.SetFrame(kFrame);
    Played played;
    bool stepDrawn = false;
    const auto present = [&](std::int64_t now) {
        played.presents.push_back(now);
        if (stepDrawn && played.stepShownAt < 0)
            played.stepShownAt = now;
        if (now < keyAt)
            played.lastBeforeKey = now;
        schedule.Presented(now, true, false);
    };
    for (std::int64_t now = 0; now < keyAt + 4 * kFrame; ++now) {
        schedule.Requested(now);
        if (now == keyAt) {
            schedule.KeyCame(now);
            if (schedule.PresentsBeforeSleep(now))
                present(now);
        }
        stepDrawn = stepDrawn || now == keyAt + step;
        if (schedule.Due() <= now)
            present(now);
    }
    return played;
}

TEST(PresentSchedule, AKeysStepIsShownInTheFrameItComesInAndTheFramesStayApart) {
    // A key at every moment of a frame, its step drawn up to half a frame later.
    for (std::int64_t keyAt = 100; keyAt < 100 + kFrame; ++keyAt) {
        for (const std::int64_t step : {1, 3, 5, 8}) {
            SCOPED_TRACE(testing::Message() << "key at " << keyAt << ", step " << step);
            const Played played = Play(keyAt, step);
            for (std::size_t i = 1; i < played.presents.size(); ++i)
                ASSERT_GE(played.presents[i] - played.presents[i - 1], kFrame);
            // Shown at the frame's end, or half a frame after the key where the frame ended
            // sooner: never a whole frame later, behind a present that showed the frame before.
            const std::int64_t frameEnd = played.lastBeforeKey + kFrame;
            ASSERT_GE(played.stepShownAt, keyAt + step);
            EXPECT_EQ(played.stepShownAt, std::max(frameEnd, keyAt + kFrame / 2));
        }
    }
}

TEST(PresentSchedule, AnotherWakeUpTakesThePresentDueWithinHalfAFrameButNotAKeys) {
    struct Case {
        std::int64_t wokenAt; // after a present at 0
        bool key;             // a key came at 0 + wokenAt too
        bool presents;
    };
    for (const Case c : {Case{7, false, false}, Case{8, false, true}, Case{16, false, true},
                         Case{8, true, false}, Case{16, true, false}}) {
        SCOPED_TRACE(testing::Message() << "woken at " << c.wokenAt << (c.key ? ", key" : ""));
        PresentSchedule schedule;
        schedule.SetFrame(kFrame);
        schedule.Requested(0);
        schedule.Presented(0, true, false);
        if (c.key)
            schedule.KeyCame(c.wokenAt);
        EXPECT_EQ(schedule.PresentsBeforeSleep(c.wokenAt), c.presents);
    }
}

TEST(PresentSchedule, PresentsBeginAtOnceOnlyAFrameAfterTheLastThatShowedSomething) {
    PresentSchedule schedule;
    schedule.SetFrame(kFrame);
    schedule.KeyCame(0); // at rest a key changes nothing: its step asks for its own present
    EXPECT_FALSE(schedule.Running());
    schedule.Requested(5);
    ASSERT_TRUE(schedule.Running());
    EXPECT_EQ(schedule.Due(), 5); // nothing shown before
    schedule.Presented(5, true, false);
    EXPECT_EQ(schedule.Due(), 5 + kFrame);
    // A frame that finds nothing ends the presents; the time of the last one that showed
    // something stands.
    schedule.Presented(5 + kFrame, false, true);
    EXPECT_FALSE(schedule.Running());
    schedule.Requested(30);
    EXPECT_EQ(schedule.Due(), 30);
    schedule.Presented(30, true, true);
    schedule.Requested(40);
    EXPECT_EQ(schedule.Due(), 30 + kFrame);
}

} // namespace
