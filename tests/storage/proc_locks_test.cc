// Who holds a lock, from Linux's /proc: the line of /proc/locks that names
// the file, and the process behind it.

#include "storage/files/proc_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "working_directory.h"

namespace {

TEST(FlockHolderInTest, FindsTheHolderOfTheFileByDeviceAndInode) {
  const std::string kLocks =
      "1: POSIX  ADVISORY  WRITE 500 fe:01:1234 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 600 fe:01:99 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 700 08:01:1234 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 800 fe:01:1234 0 EOF\n"
      "4: -> FLOCK  ADVISORY  WRITE 900 fe:01:1234 0 EOF\n";
  struct Case {
    unsigned major;
    unsigned minor;
    uint64_t inode;
    std::optional<long> holder;
  };
  const Case kCases[] = {
      {254, 1, 1234, 800},           // the POSIX lock and the waiter are passed over
      {8, 1, 1234, 700},             // the device tells two files of one inode apart
      {254, 1, 99, 600},             //
      {254, 1, 12, std::nullopt},    // no lock on the file
      {254, 2, 1234, std::nullopt},  //
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(flockHolderIn(kLocks, c.major, c.minor, c.inode), c.holder)
        << c.major << ":" << c.minor << ":" << c.inode;
  }
  EXPECT_EQ(flockHolderIn("", 254, 1, 1234), std::nullopt);
  EXPECT_EQ(flockHolderIn("garbled\n1: FLOCK\n", 254, 1, 1234), std::nullopt);
}

class FlockHolderOfTest : public testing::Test {
 protected:
  FlockHolderOfTest() {
    writeFile("locked", "");
    struct stat status {};
    ::stat("locked", &status);
    device = status.st_dev;
    inode = status.st_ino;
  }
  LockHolder holder() const { return flockHolderOf(device, inode); }

  ScratchWorkingDirectory directory;
  uint64_t device = 0;
  uint64_t inode = 0;
};

TEST_F(FlockHolderOfTest, NobodyHoldsAFileNotLocked) {
  EXPECT_EQ(holder().kind, LockHolder::kNobody);
}

// This process runs this program, whatever its name.
TEST_F(FlockHolderOfTest, ProcessOfThisProgramIsARunOfIt) {
  int fd = ::open("locked", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  LockHolder found = holder();
  EXPECT_EQ(found.kind, LockHolder::kThisProgram);
  EXPECT_EQ(found.processId, ::getpid());
  ::close(fd);
}

// A child that takes the lock and then runs sleep(1) holds it as sleep.
TEST_F(FlockHolderOfTest, ProcessOfAnotherProgramIsNamedByItsCommand) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open("locked", O_RDONLY);
    ::flock(fd, LOCK_EX);
    ::close(ready[0]);
    // Closed when sleep starts, so that the test reads the end: the lock is
    // held by then.
    ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
    ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 0);
  ::close(ready[0]);
  LockHolder found = holder();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(found.kind, LockHolder::kOtherProcess);
  EXPECT_EQ(found.processId, child);
  EXPECT_EQ(found.command, "sleep");
}

}  // namespace
