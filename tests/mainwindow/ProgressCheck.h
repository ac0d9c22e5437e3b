#pragma once
// What a run of long work must have shown on the progress bar: a bar of a
// fixed length from zero, never moving back, full at a whole run only, and
// taken away at the end however the run ended.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace taxloom::testing {

inline void ExpectProgressRun(const std::vector<std::pair<int, int>>& calls, bool whole) {
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), std::make_pair(0, 0)) << "the bar stays after the work";
    const int total = calls.front().second;
    ASSERT_GT(total, 0);
    EXPECT_EQ(calls.front().first, 0);
    int last = 0;
    bool full = false;
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].second, total);
        EXPECT_GE(calls[i].first, last);
        EXPECT_LE(calls[i].first, total);
        last = calls[i].first;
        full = full || calls[i].first == total;
    }
    EXPECT_EQ(full, whole) << (whole ? "a whole run never shows a full bar" : "a failed run shows a full bar");
    // Work with steps moves the bar between its ends.
    if (whole) {
        EXPECT_GE(calls.size(), 4u);
    }
}

}  // namespace taxloom::testing
