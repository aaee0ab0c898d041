// A failure names the step that failed and its file.

#include "storage/files/file_error.h"

#include <gtest/gtest.h>

namespace {

FileError denied() { return {FileError::kPermission, "Permission denied"}; }

TEST(FileErrorTest, StepIsNamedWithItsFilesAsAUserWritesThem) {
  FileError failure = during(denied(), FileError::kRename, "./.save.dat.tmp-7-0", "save.dat");
  EXPECT_EQ(failure.kind, FileError::kPermission);
  EXPECT_EQ(failure.operation, FileError::kRename);
  EXPECT_EQ(failure.file, ".save.dat.tmp-7-0");
  EXPECT_EQ(failure.newName, "save.dat");
}

// The first step named is the one that failed: a caller further up does
// not rename it; and a success names nothing.
TEST(FileErrorTest, FirstStepNamedIsKept) {
  FileError failure = during(during(denied(), FileError::kWrite, "a"), FileError::kMarkSave, "b");
  EXPECT_EQ(failure.operation, FileError::kWrite);
  EXPECT_EQ(failure.file, "a");
  EXPECT_EQ(during(FileError(), FileError::kWrite, "a").operation, FileError::kUnnamed);
}

}  // namespace
