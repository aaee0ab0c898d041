/*
 * Checks the exact text that listHomes writes, comparing everything a scripted console captured
 * with one expected string. The console gets empty input, since a listing asks nothing. Homes are
 * passed by address from the test's stack, so they must outlive the call.
 */
#include "app/listing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"
#include "scripted_console.h"

namespace {

TEST(ListHomesTest, WritesEachDescriptionFollowedByOneEmptyLine) {
  Stable barn("North barn", "Two boxes by the river", 4, 120, 80);
  Web corner("Corner", "Above the door", 1, 0.75, 0.5);
  ScriptedConsole console("");
  listHomes(console, {&barn, &corner});
  // The empty line ends each home's block, the last one included, rather than separating blocks.
  EXPECT_EQ(console.output(),
            "Type: Stable\n"
            "Name: North barn\n"
            "Description: Two boxes by the river\n"
            "Capacity: 4\n"
            "Water Capacity: 120kg.\n"
            "Food Capacity: 80kg.\n"
            "\n"
            "Type: Web\n"
            "Name: Corner\n"
            "Description: Above the door\n"
            "Capacity: 1\n"
            "Space Area: 0.75 square meters\n"
            "Radius: 0.5\n"
            "\n");
}

TEST(ListHomesTest, EmptyListWritesNothing) {
  ScriptedConsole console("");
  listHomes(console, {});
  EXPECT_EQ(console.output(), "");
}

TEST(ListHomesTest, ListingTwiceWritesTheSameTextTwice) {
  Kennel kennel("", "", 0, true, false);
  HomeList homes{&kennel};
  ScriptedConsole console("");
  listHomes(console, homes);
  // The console's output accumulates, so the first listing is copied before the second is
  // appended.
  std::string once = console.output();
  listHomes(console, homes);
  EXPECT_EQ(console.output(), once + once);
  EXPECT_EQ(once,
            "Type: Kennel\nName: \nDescription: \nCapacity: 0\n"
            "With water station: Yes\nWith Poop Dispenser: No\n\n");
}

// At a terminal a stored control character is shown, never sent; the
// dialogue's own line feeds stay.
TEST(ListHomesTest, ShowsControlCharactersOnlyAtATerminal) {
  // ESC followed by [2J would clear a real terminal's screen if sent raw.
  Kennel kennel("A\x1b[2J", "\x07", 1, true, true);
  for (bool terminal : {false, true}) {
    ScriptedConsole console("", {.output = terminal});
    listHomes(console, {&kennel});
    // Caret notation adds 0x40 to the control code: 0x1b becomes ^[ and 0x07 becomes ^G.
    EXPECT_EQ(console.output(), "Type: Kennel\nName: A" + std::string(terminal ? "^[" : "\x1b") +
                                    "[2J\nDescription: " + (terminal ? "^G" : "\x07") +
                                    "\nCapacity: 1\nWith water station: Yes\n"
                                    "With Poop Dispenser: Yes\n\n");
  }
}

TEST(ListHomesTest, InterruptedListingWritesNothingMore) {
  Kennel kennel("", "", 0, true, false);
  ScriptedConsole console("");
  // Raised before the listing starts, so not even the first home's type line may appear.
  console.interrupt(SIGTERM);
  listHomes(console, {&kennel});
  EXPECT_EQ(console.output(), "");
}

}  // namespace
