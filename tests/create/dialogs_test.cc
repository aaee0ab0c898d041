#include "create/dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/console_input.h"
#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"
#include "scripted_console.h"
#include "session_texts.h"

namespace {

// Runs a dialog on scripted answers; returns its home, its output, what of
// the input it left unread, and whether the input was cut short.
struct DialogRun {
  std::unique_ptr<Habitat> home;
  std::string output;
  std::string unread;
  bool cutShort;
};

DialogRun run(const std::function<Habitat*()>& dialog, const std::string& input) {
  ScriptedConsole console(input);
  std::unique_ptr<Habitat> home(dialog());
  return {std::move(home), console.output(), console.unread(), inputCutShort()};
}

TEST(DialogsTest, KennelAsksItsQuestionsInOrderAndBuildsTheHome) {
  DialogRun kennel = run(createKennel, "Rex's place\nTwo dogs\n2\n1\n0\nrest\n");
  EXPECT_EQ(kennel.output, dialogOutput(kKennelDialog));
  EXPECT_EQ(kennel.home->toString(), Kennel("Rex's place", "Two dogs", 2, true, false).toString());
  EXPECT_EQ(kennel.unread, "rest\n");
  EXPECT_FALSE(kennel.cutShort);
}

TEST(DialogsTest, StableReadsCapacitiesAsWholeNumbers) {
  DialogRun stable = run(createStable, "Old barn\nStalls\n6\n2.5\n-250\n");
  EXPECT_EQ(stable.output, dialogOutput(kStableDialog));
  EXPECT_EQ(stable.home->toString(), Stable("Old barn", "Stalls", 6, 2, -250).toString());
}

TEST(DialogsTest, AcquariumReadsVolumeWithItsFraction) {
  DialogRun acquarium = run(createAcquarium, "Reef tank\nSalt water\n40\n2.5\n1 please\n");
  EXPECT_EQ(acquarium.output, dialogOutput(kAcquariumDialog));
  EXPECT_EQ(acquarium.home->toString(),
            Acquarium("Reef tank", "Salt water", 40, 2.5, true).toString());
}

TEST(DialogsTest, CoopAsksForDivisionsThenChickens) {
  DialogRun coop = run(createCoop, "Hen house\n\n-3\n3\n4\n");
  EXPECT_EQ(coop.output, dialogOutput(kCoopDialog));
  EXPECT_EQ(coop.home->toString(), Coop("Hen house", "", -3, 3, 4).toString());
}

TEST(DialogsTest, WebReadsAreaAndRadiusAsRealNumbers) {
  DialogRun web = run(createWeb, "  Corner  \nAbove the door\n1\n0.75\n1e-1\n");
  EXPECT_EQ(web.output, dialogOutput(kWebDialog));
  EXPECT_EQ(web.home->toString(), Web("  Corner  ", "Above the door", 1, 0.75, 0.1).toString());
}

struct YesNoCase {
  std::string answer;
  bool yes;
  friend void PrintTo(const YesNoCase& c, std::ostream* os) { *os << '"' << c.answer << '"'; }
};

class YesNoTest : public testing::TestWithParam<YesNoCase> {};

// Only an answer that reads as the number 1 means yes, for every yes/no question.
TEST_P(YesNoTest, OnlyOneMeansYes) {
  const std::string& answer = GetParam().answer;
  bool yes = GetParam().yes;
  DialogRun water = run(createKennel, "\n\n0\n" + answer + "\n0\n");
  DialogRun poop = run(createKennel, "\n\n0\n0\n" + answer + "\n");
  DialogRun ozonizer = run(createAcquarium, "\n\n0\n0\n" + answer + "\n");
  EXPECT_EQ(water.home->toString(), Kennel("", "", 0, yes, false).toString());
  EXPECT_EQ(poop.home->toString(), Kennel("", "", 0, false, yes).toString());
  EXPECT_EQ(ozonizer.home->toString(), Acquarium("", "", 0, 0.0, yes).toString());
}

INSTANTIATE_TEST_SUITE_P(Answers, YesNoTest,
                         testing::Values(YesNoCase{"1", true}, YesNoCase{"1.5", true},
                                         YesNoCase{" 1 yes", true}, YesNoCase{"0", false},
                                         YesNoCase{"2", false}, YesNoCase{"-1", false},
                                         YesNoCase{"yes", false}, YesNoCase{"", false}));

// The caller drops the home of a dialog cut short; the dialog only stops
// asking.
TEST(DialogsTest, EndOfInputStopsTheQuestionsAndIsSeenAsCutShort) {
  DialogRun web = run(createWeb, "Half");
  EXPECT_EQ(web.output,
            std::string(kWebDialog.title) + "\n" + kWebDialog.prompts[0] + kWebDialog.prompts[1]);
  EXPECT_TRUE(web.cutShort);
}

TEST(DialogsTest, SameAnswersTwiceGiveTwoDistinctHomes) {
  DialogRun first = run(createCoop, "A\nB\n1\n2\n3\n");
  DialogRun second = run(createCoop, "A\nB\n1\n2\n3\n");
  EXPECT_NE(first.home, second.home);
  EXPECT_EQ(first.home->toString(), second.home->toString());
}

}  // namespace
