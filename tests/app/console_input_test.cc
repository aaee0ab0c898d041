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

// The read that meets the end of input has written its prompt; the reads
// after it write none, and every one gives an empty line.
TEST(ConsoleInputTest, EndOfInputCutsTheReadsShortWithoutFurtherPrompts) {
  ScriptedConsole console("");
  EXPECT_FALSE(inputCutShort());
  EXPECT_EQ(readLine("Enter name: "), "");
  EXPECT_TRUE(inputCutShort());
  EXPECT_EQ(readInt("Enter capacity: "), 0);
  EXPECT_EQ(readDouble("Enter radius: "), 0.0);
  EXPECT_EQ(console.output(), "Enter name: ");
}

TEST(ConsoleInputTest, LastLineWithoutLineEndIsAnAnswer) {
  ScriptedConsole console("Rex");
  EXPECT_EQ(readLine("a: "), "Rex");
  EXPECT_FALSE(inputCutShort());
  EXPECT_EQ(readLine("b: "), "");
  EXPECT_TRUE(inputCutShort());
  EXPECT_EQ(console.output(), "a: b: ");
}

TEST(ConsoleInputTest, LineKeepsEveryByteButItsLineEnd) {
  ScriptedConsole console("\t\xe9t\xe9 \r\n\rinside\r\r\nlf\n");
  EXPECT_EQ(readLine(""), "\t\xe9t\xe9 ");
  EXPECT_EQ(readLine(""), "\rinside\r");
  EXPECT_EQ(readLine(""), "lf");
}

}  // namespace
