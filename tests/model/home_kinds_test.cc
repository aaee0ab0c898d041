// Every kind of home: its listing, its save-file record read back, and the
// list of kinds that the save file and the menu follow, and the files
// outside the program that must name each kind.

#include "model/home_kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "case_names.h"
#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

using Home = std::shared_ptr<const Habitat>;

// A home and a text that it must give.
struct HomeCase {
  // Shown by PrintTo in place of the fields when a case fails.
  const char* what;
  // Shared and const, so copies of a case refer to one home and no test can change it.
  Home home;
  // The whole listing in ListingTest, which ends without a line break, or the whole record in
  // RecordTest, which ends with one.
  std::string text;
  friend void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.what; }
};

// A fixture of its own, apart from RecordTest, because the same HomeCase carries another sort of
// text in each.
class ListingTest : public testing::TestWithParam<HomeCase> {};

// Compares the whole string, so the order of the lines, the units and the missing line break at
// the end all count.
TEST_P(ListingTest, DescribesTheHomeInSixLines) {
  EXPECT_EQ(GetParam().home->toString(), GetParam().text);
}

// The common lines of an empty home, after its type line.
const char kEmpty[] = "Name: \nDescription: \nCapacity: 0\n";

// A real number shows at most six significant digits, in exponent notation
// when very large or very small.
HomeCase volumeCase(const char* what, double volume, const std::string& shown) {
  // The text is built around `shown` alone: for 100.0 and "100" the fifth line must be "Water
  // Volume: 100 cubic meters". kEmpty becomes a std::string first, since two character arrays
  // cannot be added.
  return {what, std::make_shared<Acquarium>("", "", 0, volume, false),
          "Type: Acquarium\n" + std::string(kEmpty) + "Water Volume: " + shown +
              " cubic meters\nWith Ozonizer: No"};
}

// The numbers sit where the format changes. 123.4567 has seven digits and shows as 123.457;
// 999999.5 rounds to 1000000, whose seven digits exceed six, and so turns into 1e+06. At the small
// end -0.0001 still shows in full, while 0.00001 becomes 1e-05.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ListingTest,
    testing::Values(
        HomeCase{"a kennel's yes/no fields in words",
                 std::make_shared<Kennel>("North kennel", "Two dogs, heated floor", 2, false, true),
                 "Type: Kennel\nName: North kennel\nDescription: Two dogs, heated floor\n"
                 "Capacity: 2\nWith water station: No\nWith Poop Dispenser: Yes"},
        HomeCase{"a default kennel has neither", std::make_shared<Kennel>(),
                 "Type: Kennel\n" + std::string(kEmpty) +
                     "With water station: No\nWith Poop Dispenser: No"},
        HomeCase{"a stable's capacities in kilograms, no blank before the unit",
                 std::make_shared<Stable>("North barn", "Two boxes by the river", 4, 120, 80),
                 "Type: Stable\nName: North barn\nDescription: Two boxes by the river\n"
                 "Capacity: 4\nWater Capacity: 120kg.\nFood Capacity: 80kg."},
        HomeCase{
            "a stable keeps zero and negative capacities",
            std::make_shared<Stable>("", "", 0, 0, -5),
            "Type: Stable\n" + std::string(kEmpty) + "Water Capacity: 0kg.\nFood Capacity: -5kg."},
        HomeCase{"an acquarium's volume in cubic meters and ozonizer in words",
                 std::make_shared<Acquarium>("Reef tank", "Salt water", 30, 2.5, true),
                 "Type: Acquarium\nName: Reef tank\nDescription: Salt water\nCapacity: 30\n"
                 "Water Volume: 2.5 cubic meters\nWith Ozonizer: Yes"},
        volumeCase("a volume rounded to six digits", 123.4567, "123.457"),
        volumeCase("a whole volume without a point", 100.0, "100"),
        volumeCase("a zero volume", 0.0, "0"), volumeCase("a million volume", 1e6, "1e+06"),
        volumeCase("a tiny volume", 0.00001, "1e-05"),
        volumeCase("a volume rounded up to a million", 999999.5, "1e+06"),
        volumeCase("a small negative volume", -0.0001, "-0.0001"),
        HomeCase{"a coop's divisions and chickens without units",
                 std::make_shared<Coop>("Hen house", "Behind the barn", 12, 3, 4),
                 "Type: Coop\nName: Hen house\nDescription: Behind the barn\nCapacity: 12\n"
                 "Number of Divisions: 3\nChickens per Division: 4"},
        HomeCase{"a web's area in square meters and radius without unit",
                 std::make_shared<Web>("Corner", "Above the door", 1, 0.75, 0.5),
                 "Type: Web\nName: Corner\nDescription: Above the door\nCapacity: 1\n"
                 "Space Area: 0.75 square meters\nRadius: 0.5"},
        HomeCase{"a default web shows zeros", std::make_shared<Web>(),
                 "Type: Web\n" + std::string(kEmpty) + "Space Area: 0 square meters\nRadius: 0"},
        HomeCase{"a web keeps a negative radius, rounded to six digits",
                 std::make_shared<Web>("", "", 0, 2.3456789e6, -3.14159265),
                 "Type: Web\n" + std::string(kEmpty) +
                     "Space Area: 2.34568e+06 square meters\nRadius: -3.14159"}),
    NamedByWhat());

class RecordTest : public testing::TestWithParam<HomeCase> {};

// The home saves its six-line record, and a new empty home of the kind that
// the record's tag names loads it back into the same home, reading exactly
// its lines.
TEST_P(RecordTest, SavesItsRecordAndLoadsItBack) {
  const Habitat& saved = *GetParam().home;
  std::ostringstream out;
  saved.save(out);
  EXPECT_EQ(out.str(), GetParam().text);
  // The extra line stands guard behind the record: a load that reads too much swallows it, and one
  // that reads too little leaves part of the record before it.
  std::istringstream in(GetParam().text + "next line\n");
  std::string tag;
  // The tag must be taken off the stream before load, which starts at the record's second line.
  std::getline(in, tag);
  const HomeKind* kind = kindTagged(tag);
  // Ends the test here on an unknown tag, as the next step dereferences `kind`.
  ASSERT_NE(kind, nullptr) << tag;
  std::unique_ptr<Habitat> loaded(kind->newEmptyHome());
  loaded->load(in);
  // Homes count as the same when their listings match, so real numbers are compared only as far as
  // the listing shows them.
  EXPECT_EQ(loaded->toString(), saved.toString());
  std::string next;
  EXPECT_TRUE(std::getline(in, next));
  EXPECT_EQ(next, "next line");
}

// A record puts the kind's own two fields right after the tag, and name, description and capacity
// last, unlike the listing. The stable built with 6, 400, 250 therefore saves 400 and 250 first
// and 6 at the end. Empty names and descriptions still take a line each, which keeps the later
// lines in their places.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordTest,
    testing::Values(
        HomeCase{"a kennel",
                 std::make_shared<Kennel>("North kennel", "Two dogs, heated floor", 2, true, false),
                 "KENNEL\nyes\nno\nNorth kennel\nTwo dogs, heated floor\n2\n"},
        HomeCase{"a kennel's yes/no fields as lower-case words",
                 std::make_shared<Kennel>("", "", 0, false, true), "KENNEL\nno\nyes\n\n\n0\n"},
        HomeCase{"a stable",
                 std::make_shared<Stable>("Old barn", "Stalls for the ponies", 6, 400, 250),
                 "STABLE\n400\n250\nOld barn\nStalls for the ponies\n6\n"},
        HomeCase{"a stable's negative numbers and blanks unchanged",
                 std::make_shared<Stable>(" a ", "", -1, -2147483647, 0),
                 "STABLE\n-2147483647\n0\n a \n\n-1\n"},
        HomeCase{"an acquarium",
                 std::make_shared<Acquarium>("Reef tank", "Salt water", 40, 123.457, true),
                 "ACQUARIUM\n123.457\nyes\nReef tank\nSalt water\n40\n"},
        HomeCase{"an acquarium's whole volume without a decimal point",
                 std::make_shared<Acquarium>("", "", 0, 2.0, false), "ACQUARIUM\n2\nno\n\n\n0\n"},
        HomeCase{"a coop", std::make_shared<Coop>("Hen house", "Behind the barn", 12, 3, 4),
                 "COOP\n3\n4\nHen house\nBehind the barn\n12\n"},
        HomeCase{"a web", std::make_shared<Web>("Corner", "Above the door", 1, 2.5e+06, 0.1),
                 "WEB\n2.5e+06\n0.1\nCorner\nAbove the door\n1\n"}),
    NamedByWhat());

// Each kind's tag names it alone, and a new empty home of it saves that tag.
TEST(HomeKindsTest, EachTagNamesItsOwnKind) {
  std::set<std::string_view> tags;
  for (const HomeKind& kind : homeKinds()) {
    // insert gives false in `second` when the tag is in the set already, so two kinds that share a
    // tag fail here.
    EXPECT_TRUE(tags.insert(kind.tag).second) << kind.tag;
    // Compares addresses, not contents: the lookup must return the very element of homeKinds(),
    // which is why the loop takes each kind by reference.
    EXPECT_EQ(kindTagged(kind.tag), &kind);
    std::unique_ptr<Habitat> home(kind.newEmptyHome());
    std::ostringstream out;
    home->save(out);
    // One character more than the tag takes in the line break: for KENNEL the first seven
    // characters must be "KENNEL\n". Without it, a longer word that begins with the tag would
    // pass.
    EXPECT_EQ(out.str().substr(0, kind.tag.size() + 1), std::string(kind.tag) + "\n");
  }
}

// A tag matches only as a whole and exact line: other case, a blank on either side or a carriage
// return left at the end makes it unknown, and the lookup then gives null.
TEST(HomeKindsTest, NoKindForAnyOtherLine) {
  for (const char* line : {"", "kennel", "KENNEL ", " KENNEL", "KENNEL\r", "HABITAT"}) {
    EXPECT_EQ(kindTagged(line), nullptr) << '"' << line << '"';
  }
}

#ifndef _WIN32
// The files outside the program that hold every kind, each where a kind left
// out would go unseen by the other tests: a listing, not code, follows it.
struct KindList {
  // Relative to HABITATS_SOURCE_DIR; either one file or a folder whose files are searched as one
  // text.
  const char* place;
  const char* what;  // what it must hold of each kind
  // Turns a tag into the text to search for, in the form that this place uses.
  std::string (*textOf)(std::string_view tag);
};

// The line breaks on both sides make the tag match only as a full line: COOP gives "\nCOOP\n".
std::string tagLine(std::string_view tag) { return "\n" + std::string(tag) + "\n"; }
std::string quotedTag(std::string_view tag) { return "\"" + std::string(tag) + "\""; }
std::string taggedInCode(std::string_view tag) { return "`" + std::string(tag) + "`"; }
// "ACQUARIUM" is the tag of the class Acquarium.
std::string newOfClass(std::string_view tag) {
  // Keeps the tag's first letter and lowers the rest, so KENNEL gives "new Kennel(". This relies
  // on each class being named as its tag, with one capital at the front.
  std::string name = "new " + std::string(tag.substr(0, 1));
  for (char c : tag.substr(1)) {
    // tolower is undefined for a negative char, hence the step through unsigned char.
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The parenthesis ends the class name, so a longer name with the same beginning does not match.
  return name + "(";
}
// Drops the leading line break of tagLine, so WEB gives "WEB\n": the tag must end its line, but
// other text may stand before it.
std::string manualTag(std::string_view tag) { return tagLine(tag).substr(1); }

// A new kind must appear in each of these places, in the form its function gives, before the test
// below passes.
const KindList kKindLists[] = {
    {"tests/e2e/every_option/save.dat.out", "a home of the kind, created in the session", tagLine},
    {"fuzz/corpus/load", "a seed with a record of the kind", tagLine},
    {"bench/design_floor.cc", "its copy of the kind, which writes the tag", quotedTag},
    {"bench/register_generator.cc", "homes of the kind in the generated registers", newOfClass},
    {"doc/habitats.1", "the kind's tag among the save file's", manualTag},
    {"README.md", "the kind's tag among the save file's", taggedInCode},
};

// The text of the file at `place`, or of every file in the folder there.
std::string textAt(const std::filesystem::path& place) {
  std::string text;
  std::vector<std::filesystem::path> files{place};
  if (std::filesystem::is_directory(place)) {
    // Replaces the folder's own path with its direct entries; the empty braces stand for the end
    // iterator. The entries come in no set order, so the result is fit for searching only.
    files.assign(std::filesystem::directory_iterator(place), {});
  }
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    // The added line break closes a last line that lacks one, and gives the next file's first line
    // the break before it that tagLine looks for.
    text += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
  }
  return text;
}

TEST(HomeKindsTest, EveryKindIsInEachListOutsideTheProgram) {
  for (const KindList& list : kKindLists) {
    std::string text = textAt(std::filesystem::path(HABITATS_SOURCE_DIR) / list.place);
    ASSERT_FALSE(text.empty()) << list.place;
    for (const HomeKind& kind : homeKinds()) {
      // EXPECT lets the loops go on, so one run names each missing pair of place and kind.
      EXPECT_NE(text.find(list.textOf(kind.tag)), std::string::npos)
          << list.place << " lacks " << list.what << ": " << kind.tag;
    }
  }
}
#endif

}  // namespace
