/*
 * Checks HitTest against small tables of rectangles: which row answers a point, whether its action
 * runs, and where the search ends. The actions report through the shared lastHit, so a test that
 * checks which action ran sets it to 0 before the lookup.
 */
#include <gtest/gtest.h>

#include "window/hit.h"

namespace {

int lastHit;
void HitA() { lastHit = 1; }
void HitB() { lastHit = 2; }
void HitC() { lastHit = 3; }

// Overlapping and touching rows, a row without action, and the main screen's layout.
const HitRect table[] = {
    {160, 0, 289, 31, HitA},
    {0, 50, 319, 81, HitB},
    {0, 60, 319, 70, HitC}, // inside row 2: never reached
    {0, 100, 319, 131, nullptr},
    {0, 210, 319, 239, HitC},
    HITEND,
};

struct HitCase
{
    uint32_t x, y;
    // Separate from the action: (0, 100) lies in the row with a null action, so the lookup returns
    // true and lastHit stays 0.
    bool hit;
    int action; // 0: none ran
};

const HitCase cases[] = {
    {160, 0, true, 1},   {289, 31, true, 1},  {159, 0, false, 0}, {290, 0, false, 0},
    {160, 32, false, 0}, {0, 40, false, 0},   {0, 50, true, 2},   {319, 81, true, 2},
    {100, 65, true, 2},  {0, 100, true, 0},   {319, 131, true, 0}, {319, 239, true, 3},
    {0, 210, true, 3},   {320, 239, false, 0}, {0, 240, false, 0}, {HIT_END, HIT_END, false, 0},
};

TEST(HitTest, FirstContainingRowWinsWithInclusiveEdges)
{
    for (const HitCase& c : cases)
    {
        lastHit = 0;
        EXPECT_EQ(HitTest(table, c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(lastHit, c.action) << c.x << "," << c.y;
    }
}

TEST(HitTest, EmptyTableHitsNothing)
{
    const HitRect empty[] = {HITEND};
    EXPECT_FALSE(HitTest(empty, 0, 0));
}

TEST(HitTest, TerminatorStopsBeforeLaterRows)
{
    lastHit = 0;
    // The row behind the terminator contains (10, 10), so reading past HITEND would show.
    const HitRect cut[] = {HITEND, {0, 0, 319, 239, HitA}};
    EXPECT_FALSE(HitTest(cut, 10, 10));
    EXPECT_EQ(lastHit, 0);
}

} // namespace
