// Output files never replace an input, "-" is standard output, and what stood at an output's
// name survives as what it was: only a regular file's content is replaced, all at once.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/output/output_target.h"
#include "cli/tool_runner.h"
#include "core/image/program_files.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using ::testing::HasSubstr;
using Outcome = testing::ToolOutcome;

class OutputTargetTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
  const std::string program_ = work_.Write("SURVEY.SWI", testing::kExampleProgram);
};

// The output names the input itself, through a symbolic link, through a hard link, or by another
// spelling of its path.
class OverInput : public OutputTargetTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OverInput, IsRefusedAndTheInputKept) {
  const std::string kind = GetParam();
  std::string output = program_;
  if (kind == std::string("symlink")) {
    output = work_.Path("link.img");
    std::filesystem::create_symlink(program_, output);
  } else if (kind == std::string("hardlink")) {
    output = work_.Path("hard.img");
    std::filesystem::create_hard_link(program_, output);
  } else if (kind == std::string("spelling")) {
    output = work_.Path("./SURVEY.SWI");
  }
  const Outcome outcome = Run({"image", "build", "-o", output, program_});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "The output " + output + " is the input file " + program_ +
                             ", which would be overwritten: choose another output name. Nothing "
                             "was written.\n");
  EXPECT_EQ(testing::ReadAll(program_), testing::kExampleProgram);
}

INSTANTIATE_TEST_SUITE_P(Names, OverInput,
                         ::testing::Values("same", "symlink", "hardlink", "spelling"));

TEST_F(OutputTargetTest, ImageBuildWritesToStandardOutputForADash) {
  const std::string file = work_.Path("out.img");
  ASSERT_EQ(Run({"image", "build", "-o", file, program_}).status, 0);
  const Outcome outcome = Run({"image", "build", "-o", "-", program_});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, testing::ReadAll(file));
  EXPECT_EQ(outcome.err, "-: 512 bytes, 1 file, page size 256\n");
  EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST_F(OutputTargetTest, ScreenWritesToStandardOutputForADash) {
  const std::string file = work_.Path("screen.bmp");
  ASSERT_EQ(Run({"--simulate", "screen", "-o", file}).status, 0);
  const Outcome outcome = Run({"--simulate", "screen", "-o", "-"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, testing::ReadAll(file));
  EXPECT_THAT(outcome.err, HasSubstr("Wrote the screen to standard output"));
}

}  // namespace
}  // namespace vemrak

namespace vemrak::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::vector<std::uint8_t> kBytes{'n', 'e', 'w', '\n'};
constexpr uid_t kNobody = 65534;

std::string Content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode;
}

std::vector<std::string> Names(const testing::TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteOutput, ReplacesARegularFileKeepingItsModeAndLeavesNothingElse) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("out.img", "an older and longer content");
  ::chmod(path.c_str(), 0640);
  WriteOutput(path, kBytes);
  EXPECT_EQ(Content(path), "new\n");
  EXPECT_EQ(ModeOf(path) & 07777, 0640u);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"out.img"});
}

TEST(WriteOutput, KeepsTheOwnerOfAFileItReplacesAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const testing::TempFolder folder;
  const std::string path = folder.Write("out.img", "old");
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  WriteOutput(path, kBytes);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
}

TEST(WriteOutput, FollowsALinkAndReplacesItsTarget) {
  const testing::TempFolder folder;
  const std::string target = folder.Write("target.img", "old");
  const std::string link = folder.Path("link.img");
  fs::create_symlink("target.img", link);
  WriteOutput(link, kBytes);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "target.img");
  EXPECT_EQ(Content(target), "new\n");
}

TEST(WriteOutput, CreatesTheMissingTargetOfADanglingLink) {
  const testing::TempFolder folder;
  const std::string link = folder.Path("link.img");
  fs::create_symlink(folder.Path("made.img"), link);
  WriteOutput(link, kBytes);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Content(folder.Path("made.img")), "new\n");
}

TEST(WriteOutput, WritesIntoAFifoInPlace) {
  const testing::TempFolder folder;
  const std::string fifo = folder.Path("f.img");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> reader = std::async(std::launch::async, [&] { return Content(fifo); });
  WriteOutput(fifo, kBytes);
  EXPECT_EQ(reader.get(), "new\n");
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST(WriteOutput, WritesIntoACharacterDeviceInPlace) {
  const testing::TempFolder folder;
  const std::string device = folder.Path("mynull");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no permission to make a device node";
  WriteOutput(device, kBytes);
  EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"mynull"});
}

TEST(WriteOutput, SendsToASocketInPlace) {
  const testing::TempFolder folder;
  const std::string path = folder.Path("s.sock");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::future<std::string> reader = std::async(std::launch::async, [&] {
    const int peer = ::accept(listener, nullptr, nullptr);
    std::string got;
    char buffer[64];
    for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    ::close(peer);
    return got;
  });
  WriteOutput(path, kBytes);
  EXPECT_EQ(reader.get(), "new\n");
  EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
  ::close(listener);
}

// Targets that are refused before anything is done, with the reason.
TEST(OutputProblem, NamesWhatCannotTakeAnOutput) {
  const testing::TempFolder folder;
  fs::create_directory(folder.Path("taken"));
  struct Case {
    std::string output;
    std::string reason;
  };
  const Case cases[] = {
      {folder.Path("taken"), "is a folder"},
      {folder.Path("missing/out.img"), "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_THAT(OutputProblem(c.output), HasSubstr(c.reason));
    EXPECT_THROW(WriteOutput(c.output, kBytes), rtl::EFCreateError);
  }
  EXPECT_EQ(OutputProblem("-"), "");
  EXPECT_EQ(OutputProblem(folder.Path("new.img")), "");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"taken"});
}

TEST(OutputProblem, RefusesADisk) {
  const testing::TempFolder folder;
  const std::string disk = folder.Path("disk");
  if (::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
    GTEST_SKIP() << "no permission to make a device node";
  EXPECT_THAT(OutputProblem(disk), HasSubstr("is a disk"));
  EXPECT_THROW(WriteOutput(disk, kBytes), rtl::EFCreateError);
  EXPECT_TRUE(S_ISBLK(ModeOf(disk)));
}

}  // namespace
}  // namespace vemrak::cli
