// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The priority names of the Option dialog's lists, both ways.

#include "dialogs/PriorityNames.h"

#include <gtest/gtest.h>

namespace {

// Holds PriorityName and PriorityValue to one table of value and name pairs, so both directions
// must agree on the same rows. Inputs outside the table must fall back: an unknown value gives the
// NORMAL name, and a text that matches no name exactly gives back the second argument.
struct Named {
    int value;
    const char* name;
};

constexpr Named kTable[] = {
    {15, "THREAD_PRIORITY_TIME_CRITICAL"}, {2, "THREAD_PRIORITY_HIGHEST"},
    {1, "THREAD_PRIORITY_ABOVE_NORMAL"},   {0, "THREAD_PRIORITY_NORMAL"},
    {-1, "THREAD_PRIORITY_BELOW_NORMAL"},  {-2, "THREAD_PRIORITY_LOWEST"},
    {-15, "THREAD_PRIORITY_IDLE"},
};

TEST(PriorityNamesTest, EachOfTheSevenMapsBothWays) {
    for (const Named& row : kTable) {
        EXPECT_EQ(PriorityName(row.value), row.name) << row.value;
        // 99 is no row's value, so a failed lookup cannot pass for a match.
        EXPECT_EQ(PriorityValue(row.name, 99), row.value) << row.name;
    }
}

TEST(PriorityNamesTest, AnUnknownValueShowsAsNormal) {
    for (int value : {3, -3, 7, 14, 16, -14, -16, 31})
        EXPECT_EQ(PriorityName(value), "THREAD_PRIORITY_NORMAL") << value;
}

TEST(PriorityNamesTest, TextThatIsNoExactNameLeavesTheValue) {
    for (const char* text : {"", "thread_priority_idle", "THREAD_PRIORITY_IDLE ",
                             " THREAD_PRIORITY_IDLE", "THREAD_PRIORITY", "IDLE"}) {
        // Two different fallbacks show that the argument comes back, not a fixed value.
        EXPECT_EQ(PriorityValue(text, 7), 7) << '"' << text << '"';
        EXPECT_EQ(PriorityValue(text, -2), -2) << '"' << text << '"';
    }
}

} // namespace
