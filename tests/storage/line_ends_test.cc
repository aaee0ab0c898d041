#include <gtest/gtest.h>

#include <string>

#include "model/home_list.h"
#include "storage/files/file_system.h"
#include "storage/formats/text_lines.h"
#include "storage/register_text.h"
#include "storage/run/save_file.h"
#include "working_directory.h"

// save.dat is a text file: on disk its lines end as the platform's do, so a
// file moved from Linux to Windows or back holds the other's line ends. The
// two fixtures are what the program on each platform saved of the same
// session; each loads, on either platform, as the same homes.

namespace {

const std::string kFixtures = HABITATS_FIXTURES;
const std::string kSavedOnLinux = kFixtures + "/saved_on_linux.dat";
const std::string kSavedOnWindows = kFixtures + "/saved_on_windows.dat";
#ifdef _WIN32
const std::string& kSavedHere = kSavedOnWindows;
#else
const std::string& kSavedHere = kSavedOnLinux;
#endif

class LineEndsTest : public testing::Test {
 protected:
  ~LineEndsTest() override { releaseHomes(homes); }

  // Loads the file `fixture` as save.dat.
  LoadOutcome load(const std::string& fixture) {
    writeFile(kSaveFileName, readFile(fixture));
    return loadHomes(platformFileSystem(), homes);
  }

  ScratchWorkingDirectory directory;
  HomeList homes;
};

TEST_F(LineEndsTest, FixturesDifferInTheirLineEndsAlone) {
  std::string crlf;
  for (char c : readFile(kSavedOnLinux)) {
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  EXPECT_EQ(crlf.size(), 300U);
  EXPECT_EQ(readFile(kSavedOnWindows), crlf);
}

TEST_F(LineEndsTest, EitherPlatformsFileLoadsAsTheSameHomesWithNothingToKeep) {
  std::string linuxText = readFile(kSavedOnLinux);
  for (const std::string& fixture : {kSavedOnLinux, kSavedOnWindows}) {
    SCOPED_TRACE(fixture);
    releaseHomes(homes);
    homes.clear();
    LoadOutcome loaded = load(fixture);
    EXPECT_FALSE(loaded.readFailure.failed()) << loaded.readFailure.reason;
    EXPECT_FALSE(mustKeepOldFile(loaded));
    EXPECT_TRUE(loaded.warnings.empty());
    EXPECT_EQ(homes.size(), 6U);
    EXPECT_EQ(saveFileText(homes), linuxText);
  }
}

TEST_F(LineEndsTest, TheSaveWritesThisPlatformsLineEnds) {
  for (const std::string& fixture : {kSavedOnLinux, kSavedOnWindows}) {
    SCOPED_TRACE(fixture);
    releaseHomes(homes);
    homes.clear();
    static_cast<void>(load(fixture));
    ASSERT_FALSE(saveHomes(platformFileSystem(), homes, false).failed());
    EXPECT_EQ(readFile(kSaveFileName), readFile(kSavedHere));
  }
}

TEST(TextLineEndsTest, EveryLineFeedOfEveryChunkBecomesThePlatformsLineEnd) {
  const char* chunks[] = {"1\nKEN", "NEL\n\n", ""};
  size_t next = 0;
  ContentSource lines = inTextLineEnds([&chunks, &next](std::string& chunk) {
    chunk = chunks[next++];
    return FileError();
  });
  std::string bytes;
  for (std::string chunk = "x"; !chunk.empty();) {
    chunk.clear();
    ASSERT_FALSE(lines(chunk).failed());
    bytes += chunk;
  }
  EXPECT_EQ(bytes, joined({"1", kTextLineEnd, "KENNEL", kTextLineEnd, kTextLineEnd}));
}

}  // namespace
