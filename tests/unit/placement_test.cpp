/*
 * Checks that a window is moved, and not resized, to lie inside a work area. Table rows give the
 * window, the work area and the expected place as left, top, right, bottom, and one loop runs them
 * all. Where the window is too large to fit, its left and top edges win and the overhang stays on
 * the right or at the bottom.
 */
#include "ui/placement.h"

#include <gtest/gtest.h>

namespace lettrimo::ui {
namespace {

struct PlacementCase {
  const char* name;
  // Screen coordinates, so a work area need not start at 0: on the second monitor a bottom of 1269
  // overhangs 1040 by 229, and the top goes from 900 to 671.
  ScreenRect window, work, expected;
};

// The frame of the 144 DPI window (585 x 544) and of the 96 DPI one
// (392 x 369) at the described places, on the screens the tests use.
constexpr PlacementCase kCases[] = {
    {"fits: stays", {430, 355, 822, 724}, {0, 0, 1280, 1024}, {430, 355, 822, 724}},
    {"touches the edges: stays", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},
    {"past the bottom: up by the overhang",
     {651, 539, 1236, 1083},
     {0, 0, 1920, 1080},
     {651, 536, 1236, 1080}},
    {"past the right and the bottom: both",
     {872, 750, 1258, 1090},
     {0, 0, 1280, 800},
     {872, 460, 1258, 800}},
    {"past the right only", {1000, 10, 1392, 379}, {0, 0, 1280, 1024}, {888, 10, 1280, 379}},
    {"above and left of the work area: down and right",
     {-50, -20, 342, 349},
     {0, 40, 1280, 1024},
     {0, 40, 392, 409}},
    {"a task bar at the bottom", {436, 700, 828, 1069}, {0, 0, 1280, 984}, {436, 615, 828, 984}},
    {"a second monitor to the right",
     {1500, 900, 1892, 1269},
     {1280, 0, 3200, 1040},
     {1500, 671, 1892, 1040}},
    {"wider than the work area: its left",
     {300, 10, 1700, 379},
     {0, 0, 1280, 1024},
     {0, 10, 1400, 379}},
    {"larger both ways: the top-left",
     {436, 380, 1836, 1580},
     {20, 30, 1280, 1024},
     {20, 30, 1420, 1230}},
    {"exactly as tall as the work area",
     {100, 200, 492, 1224},
     {0, 0, 1280, 1024},
     {100, 0, 492, 1024}},
};

TEST(PlaceInWorkArea, Table) {
  for (const PlacementCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ScreenRect placed = PlaceInWorkArea(c.window, c.work);
    EXPECT_EQ(placed.left, c.expected.left);
    EXPECT_EQ(placed.top, c.expected.top);
    // Size is compared with the input window. If only the last check fails, the row's own expected
    // right or bottom edge is wrong.
    EXPECT_EQ(placed.width(), c.window.width());
    EXPECT_EQ(placed.height(), c.window.height());
    EXPECT_EQ(placed, c.expected);
  }
}

}  // namespace
}  // namespace lettrimo::ui
