/*
 * Pins down, with tables of cases, the find bar's count label and its wrap-around stepping, both
 * worked out from a match number that starts at 1 and a total, where 0 selected means none.
 */
#include "backend/linux/find_bar.h"

#include <gtest/gtest.h>

namespace cvn::backend::linux {
namespace {

TEST(FindBar, SaysWhichMatchOfHowMany) {
    struct Case {
        unsigned selected, matches;
        const char* text;
    };
    for (const Case c : {Case{0, 0, "No matches"}, Case{1, 0, ""}, Case{0, 5, ""}, Case{1, 5, "1 of 5"},
                         Case{5, 5, "5 of 5"}, Case{1, 1, "1 of 1"}}) {
        EXPECT_EQ(find_count_text(c.selected, c.matches), c.text) << c.selected << " " << c.matches;
    }
}

TEST(FindBar, StepsGoRoundPastEitherEnd) {
    struct Case {
        unsigned selected, matches;
        bool forward;
        unsigned after;
    };
    // Out-of-range input is covered too: 7 of 5 steps forward to 1, and 3 of 0 gives 0.
    for (const Case c : {Case{1, 5, true, 2}, Case{4, 5, true, 5}, Case{5, 5, true, 1}, Case{2, 5, false, 1},
                         Case{1, 5, false, 5}, Case{1, 1, true, 1}, Case{1, 1, false, 1}, Case{0, 5, true, 1},
                         Case{0, 5, false, 5}, Case{7, 5, true, 1}, Case{3, 0, true, 0}}) {
        EXPECT_EQ(find_step(c.selected, c.matches, c.forward), c.after)
            << c.selected << " " << c.matches << " " << c.forward;
    }
}

}  // namespace
}  // namespace cvn::backend::linux
