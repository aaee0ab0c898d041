#include "app/console_input.h"

#include <gtest/gtest.h>

#include "scripted_console.h"

namespace {

// The parse itself is tabled with the field text; here: what the readers do
// with the console.

TEST(ConsoleInputTest, WritesThePromptOnceAndNothingElse) {
  ScriptedConsole console("7\n");
  readInt("Option: ");
  EXPECT_EQ(console.output(), "Option: ");
}

TEST(ConsoleInputTest, EachReaderConsumesExactlyOneLine) {
  ScriptedConsole console("1 2\n2,5\n  Rex  \n\nlast");
  EXPECT_EQ(readInt("a: "), 1);
  EXPECT_EQ(readDouble("b: "), 2.0);
  EXPECT_EQ(readLine("c: "), "  Rex  ");
  EXPECT_EQ(readLine("d: "), "");
  EXPECT_EQ(readLine("e: "), "last");
  EXPECT_EQ(console.output(), "a: b: c: d: e: ");
  EXPECT_EQ(console.unread(), "");
}

TEST(ConsoleInputTest, AfterTheEndOfInputEveryLineIsEmpty) {
  ScriptedConsole console("");
  EXPECT_EQ(readLine("Enter name: "), "");
  EXPECT_EQ(readInt("Enter capacity: "), 0);
  EXPECT_EQ(readDouble("Enter radius: "), 0.0);
  EXPECT_EQ(console.output(), "Enter name: Enter capacity: Enter radius: ");
}

TEST(ConsoleInputTest, LineKeepsEveryByteButTheLineFeed) {
  ScriptedConsole console("\t\xe9t\xe9 \r\n");
  EXPECT_EQ(readLine(""), "\t\xe9t\xe9 \r");
}

}  // namespace
