#include "create/dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "case_names.h"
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

DialogRun run(Habitat* (*dialog)(Console&), const std::string& input) {
  ScriptedConsole console(input);
  std::unique_ptr<Habitat> home(dialog(console));
  return {std::move(home), console.output(), console.unread(), console.inputCutShort()};
}

// A dialog on a whole set of answers, and the home that it must build.
struct DialogCase {
  const char* what;
  Habitat* (*dialog)(Console&);
  const DialogTexts& texts;
  std::string input;
  std::shared_ptr<const Habitat> expected;
  friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.what; }
};

class DialogTest : public testing::TestWithParam<DialogCase> {};

// The title, then the prompts in order, each once; the home from the
// answers, taken as they come; the line after the last answer left unread.
TEST_P(DialogTest, AsksItsQuestionsInOrderAndBuildsTheHome) {
  DialogRun dialog = run(GetParam().dialog, GetParam().input + "rest\n");
  EXPECT_EQ(dialog.output, dialogOutput(GetParam().texts));
  EXPECT_EQ(dialog.home->toString(), GetParam().expected->toString());
  EXPECT_EQ(dialog.unread, "rest\n");
  EXPECT_FALSE(dialog.cutShort);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DialogTest,
    testing::Values(
        DialogCase{"a kennel", createKennel, kKennelDialog, "Rex's place\nTwo dogs\n2\n1\n0\n",
                   std::make_shared<Kennel>("Rex's place", "Two dogs", 2, true, false)},
        DialogCase{"a stable's capacities as whole numbers", createStable, kStableDialog,
                   "Old barn\nStalls\n6\n2.5\n-250\n",
                   std::make_shared<Stable>("Old barn", "Stalls", 6, 2, -250)},
        DialogCase{"an acquarium's volume with its fraction", createAcquarium, kAcquariumDialog,
                   "Reef tank\nSalt water\n40\n2.5\n1 please\n",
                   std::make_shared<Acquarium>("Reef tank", "Salt water", 40, 2.5, true)},
        DialogCase{"a coop, divisions then chickens", createCoop, kCoopDialog,
                   "Hen house\n\n-3\n3\n4\n", std::make_shared<Coop>("Hen house", "", -3, 3, 4)},
        DialogCase{"a web's area and radius as real numbers", createWeb, kWebDialog,
                   "  Corner  \nAbove the door\n1\n0.75\n1e-1\n",
                   std::make_shared<Web>("  Corner  ", "Above the door", 1, 0.75, 0.1)}),
    NamedByWhat());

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

}  // namespace
