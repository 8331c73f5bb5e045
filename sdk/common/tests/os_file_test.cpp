#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "sdk/common/os_file.h"
#include "sdk/common/tests/sdk_test_support.h"

namespace {

using sdk_test::TempDir;

struct ModeCase {
  int8_t code;
  bool reads;
  bool writes;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << "code " << static_cast<int>(c.code); }

class OsFileModes : public ::testing::TestWithParam<ModeCase> {};

// Read and Write serve a file only in the modes the mode table marks.
TEST_P(OsFileModes, ReadAndWriteFollowTheModeTable) {
  const ModeCase c = GetParam();
  TempDir dir;
  const std::string path = (dir / "f.bin").string();
  sdk_test::write_text(path, "abcd");
  COSFile file(path.c_str(), c.code);
  ASSERT_EQ(file.Open(), 1);
  char buffer[4] = {};
  EXPECT_EQ(file.Read(buffer, 2) > 0, c.reads);
  EXPECT_EQ(file.Write("xy", 2) == 2, c.writes);
}

INSTANTIATE_TEST_SUITE_P(Codes, OsFileModes,
                         ::testing::Values(ModeCase{1, true, false}, ModeCase{2, false, true}, ModeCase{3, true, true},
                                           ModeCase{5, true, true}, ModeCase{6, true, false},
                                           ModeCase{7, false, true}, ModeCase{8, true, true},
                                           ModeCase{10, true, true}, ModeCase{11, true, false},
                                           ModeCase{12, false, true}, ModeCase{13, true, true},
                                           ModeCase{15, true, true}),
                         [](const auto& info) { return "code" + std::to_string(info.param.code); });

TEST(OsFile, OpenRefusesCodesOutsideTheTableAndReopensCleanly) {
  TempDir dir;
  const std::string path = (dir / "f.bin").string();
  sdk_test::write_text(path, "abc");
  COSFile file;
  EXPECT_EQ(file.Open(path.c_str(), 0), 0);
  EXPECT_EQ(file.IsOpen(), 0);
  EXPECT_EQ(file.Open(path.c_str(), 16), 0);
  EXPECT_EQ(file.Open(path.c_str(), OS_FILE_MODE_RB), 1);
  EXPECT_EQ(file.Open(), 1);  // closes the first stream, opens again
  EXPECT_EQ(file.Tell(), 0);
  file.Close();
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Seek(0, SEEK_SET), -1);
  COSFile no_path;
  EXPECT_EQ(no_path.Open(), 0);
}

// Logs and dumps have predictable names: a symbolic link placed under such a
// name must not carry the append into another file.
TEST(OsFile, AppendRefusesASymbolicLinkPlantedUnderTheName) {
  TempDir dir;
  const std::string victim = (dir / "victim.txt").string();
  sdk_test::write_text(victim, "keep");
  const std::string planted = (dir / "API.log").string();
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  COSFile file(planted.c_str(), OS_FILE_MODE_AT_PLUS);
  EXPECT_EQ(file.Open(), 0);
  COSFile truncate(planted.c_str(), OS_FILE_MODE_WB);
  EXPECT_EQ(truncate.Open(), 0);
  EXPECT_EQ(sdk_test::read_text(victim), "keep");
}

TEST(OsFile, OpenRefusesAFifoInsteadOfBlocking) {
  TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  COSFile file(fifo.c_str(), OS_FILE_MODE_RB);
  EXPECT_EQ(file.Open(), 0);
}

TEST(OsFile, CreatingModesMakeTheFileAndEmptyAnExistingOne) {
  TempDir dir;
  const std::string path = (dir / "new.bin").string();
  {
    COSFile file(path.c_str(), OS_FILE_MODE_WB);
    ASSERT_EQ(file.Open(), 1);
    EXPECT_EQ(file.Write("hello", 5), 5u);
  }
  EXPECT_EQ(sdk_test::read_text(path), "hello");
  {
    COSFile file(path.c_str(), OS_FILE_MODE_W);
    ASSERT_EQ(file.Open(), 1);
  }
  EXPECT_EQ(sdk_test::read_text(path), "");
  {
    COSFile file(path.c_str(), OS_FILE_MODE_AT_PLUS);
    ASSERT_EQ(file.Open(), 1);
    file.Write("a", 1);
  }
  {
    COSFile file(path.c_str(), OS_FILE_MODE_AB_PLUS);
    ASSERT_EQ(file.Open(), 1);
    file.Write("b", 1);
  }
  EXPECT_EQ(sdk_test::read_text(path), "ab");
}

TEST(OsFile, GetLengthAndFileKinds) {
  TempDir dir;
  const std::string path = (dir / "seven.bin").string();
  sdk_test::write_text(path, "1234567");
  EXPECT_EQ(COSFile::GetLength(path.c_str()), 7u);
  EXPECT_EQ(COSFile::GetLength(nullptr), 0u);
  EXPECT_EQ(COSFile::GetLength((dir / "missing").c_str()), 0u);
  EXPECT_EQ(CheckFileAndFolder(path.c_str()), 1);
  EXPECT_EQ(CheckFileAndFolder(dir.str().c_str()), 2);
  EXPECT_EQ(CheckFileAndFolder((dir / "missing").c_str()), 0);
  EXPECT_TRUE(IsFile(path.c_str()));
  EXPECT_TRUE(IsFolder(dir.str().c_str()));
}

TEST(OsFile, PrivateFolderIsARealFolderOfThisUserClosedToOthers) {
  TempDir dir;
  const auto folder = dir / "logs";
  sdk_test::make_private_folder(folder);
  EXPECT_TRUE(IsPrivateFolder(folder.c_str()));
  ::chmod(folder.c_str(), 0750);
  EXPECT_FALSE(IsPrivateFolder(folder.c_str()));
  ::chmod(folder.c_str(), 0700);
  const auto link = dir / "link";
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  EXPECT_FALSE(IsPrivateFolder(link.c_str()));
  EXPECT_FALSE(IsPrivateFolder("/tmp"));
  EXPECT_FALSE(IsPrivateFolder((dir / "missing").c_str()));
}

}  // namespace
