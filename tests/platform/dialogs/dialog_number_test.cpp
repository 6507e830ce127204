// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// How dialog fields read as integers: the data exchange's check and GetDlgItemInt.

#include "platform/dialogs/CDataExchange.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct Row {
    const char* text;
    BOOL number;
    int value; // when a number
    BOOL overflow;
};

constexpr Row kRows[] = {
    {"7", TRUE, 7, FALSE},
    {" 5 ", TRUE, 5, FALSE},
    {"\t-3", TRUE, -3, FALSE},
    {"+12", TRUE, 12, FALSE},
    {"007", TRUE, 7, FALSE},
    {"2147483647", TRUE, INT_MAX, FALSE},
    {"-2147483648", TRUE, INT_MIN, FALSE},
    {"2147483648", TRUE, INT_MAX, TRUE},
    {"99999999999", TRUE, INT_MAX, TRUE},
    {"-99999999999", TRUE, INT_MIN, TRUE},
    {"", FALSE, 0, FALSE},
    {"   ", FALSE, 0, FALSE},
    {"abc", FALSE, 0, FALSE},
    {"4x", FALSE, 0, FALSE},
    {"1 2", FALSE, 0, FALSE},
    {"-", FALSE, 0, FALSE},
    {"+-1", FALSE, 0, FALSE},
    {"５", FALSE, 0, FALSE}, // a full-width digit is no number
};

TEST(DialogNumberTest, ReadsBlankPaddedSignedDecimalsAndNothingElse) {
    for (const Row& row : kRows) {
        int value = -12345;
        BOOL overflow = 2;
        EXPECT_EQ(ParseDialogInt(row.text, &value, &overflow), row.number)
            << '"' << row.text << '"';
        if (row.number) {
            EXPECT_EQ(value, row.value) << '"' << row.text << '"';
            EXPECT_EQ(overflow, row.overflow) << '"' << row.text << '"';
        }
    }
}

} // namespace
