// What stood at an output's name survives as what it was: only a regular file's content is
// replaced, all at once, with that file's own mode and owner; devices, FIFOs and sockets are
// written in place; and a link that another user may have planted in a shared folder leads
// nowhere.
#include "platform/output_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Four bytes, shorter than the existing contents used below, so a leftover tail of the old content
// would show in the exact comparisons.
const std::vector<std::uint8_t> kBytes{'n', 'e', 'w', '\n'};
// The uid that the expected refusal texts call nobody.
constexpr uid_t kNobody = 65534;

// Reads to end of file; on a FIFO this blocks until the writer closes, which the reader threads
// rely on.
std::string Content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Uses lstat so a link itself is described, not its target; a failed call leaves the mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode;
}

// Sorted names of everything in the folder, used to show that no temporary file was left beside
// the output.
std::vector<std::string> Names(const testing::TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The old content is longer than the new one, so the exact match shows the file was replaced
// rather than overwritten in part, and the folder listing shows nothing else remains.
TEST(OutputFileWrite, ReplacesARegularFileKeepingItsModeAndLeavesNothingElse) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("out.img", "an older and longer content");
  ::chmod(path.c_str(), 0640);
  OutputFile(path).Write(kBytes);
  EXPECT_EQ(Content(path), "new\n");
  EXPECT_EQ(ModeOf(path) & 07777, 0640u);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"out.img"});
}

// Only root can chown to nobody; a replacement file made by root would belong to root unless the
// owner is carried over.
TEST(OutputFileWrite, KeepsTheOwnerOfAFileItReplacesAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const testing::TempFolder folder;
  const std::string path = folder.Write("out.img", "old");
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  OutputFile(path).Write(kBytes);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
}

// The link has a relative target and must stay a link, with only the target's content replaced.
TEST(OutputFileWrite, FollowsALinkAndReplacesItsTarget) {
  const testing::TempFolder folder;
  const std::string target = folder.Write("target.img", "old");
  const std::string link = folder.Path("link.img");
  fs::create_symlink("target.img", link);
  OutputFile(link).Write(kBytes);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "target.img");
  EXPECT_EQ(Content(target), "new\n");
}

// The link points at an absolute path that does not exist yet, which Write must create through the
// link.
TEST(OutputFileWrite, CreatesTheMissingTargetOfADanglingLink) {
  const testing::TempFolder folder;
  const std::string link = folder.Path("link.img");
  fs::create_symlink(folder.Path("made.img"), link);
  OutputFile(link).Write(kBytes);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Content(folder.Path("made.img")), "new\n");
}

// Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own thread
// before Write; get() waits for it.
TEST(OutputFileWrite, WritesIntoAFifoInPlace) {
  const testing::TempFolder folder;
  const std::string fifo = folder.Path("f.img");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<std::string> reader = std::async(std::launch::async, [&] { return Content(fifo); });
  OutputFile(fifo).Write(kBytes);
  EXPECT_EQ(reader.get(), "new\n");
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

// Creating a device node needs privilege, hence the skip. The listing shows Write put no temporary
// file beside it.
TEST(OutputFileWrite, WritesIntoACharacterDeviceInPlace) {
  const testing::TempFolder folder;
  const std::string device = folder.Path("mynull");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no permission to make a device node";
  OutputFile(device).Write(kBytes);
  EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"mynull"});
}

// The path must fit in sun_path with room for the terminating zero that the zeroed address
// supplies. The reader accepts one connection and reads until end of stream, so Write must connect
// and then close for get() to return.
TEST(OutputFileWrite, SendsToASocketInPlace) {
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
  OutputFile(path).Write(kBytes);
  EXPECT_EQ(reader.get(), "new\n");
  EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
  ::close(listener);
}

// Targets that are refused before anything is done, with the reason.
TEST(OutputFileProblem, NamesWhatCannotTakeAnOutput) {
  const testing::TempFolder folder;
  fs::create_directory(folder.Path("taken"));
  struct Case {
    std::string output;
    std::string reason;
  };
  // Each case needs a non-empty Problem() naming the reason, and Write must throw instead of
  // creating anything.
  const Case cases[] = {
      {folder.Path("taken"), "is a folder"},
      {folder.Path("missing/out.img"), "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_THAT(OutputFile(c.output).Problem(), HasSubstr(c.reason));
    EXPECT_THROW(OutputFile(c.output).Write(kBytes), rtl::EFCreateError);
  }
  // A new name in an existing folder is acceptable, yet the listing after it shows Problem()
  // created nothing.
  EXPECT_EQ(OutputFile(folder.Path("new.img")).Problem(), "");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"taken"});
}

TEST(OutputFileProblem, RefusesADisk) {
  const testing::TempFolder folder;
  const std::string disk = folder.Path("disk");
  // A block device node needs privilege to make, hence the skip; the node must still be a block
  // device afterwards.
  if (::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
    GTEST_SKIP() << "no permission to make a device node";
  EXPECT_THAT(OutputFile(disk).Problem(), HasSubstr("is a disk"));
  EXPECT_THROW(OutputFile(disk).Write(kBytes), rtl::EFCreateError);
  EXPECT_TRUE(S_ISBLK(ModeOf(disk)));
}

// A folder shared by everyone, as /tmp is, with a root-owned file outside it that a planted link
// may point at. Only root can play both users.
class SharedFolderTest : public ::testing::Test {
 protected:
  // top_ is 0711 so other users can pass through it but not list it; shared_ is sticky and
  // writable by all, as /tmp is; victim_ is readable by root alone.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant a link of another user";
    ::chmod(top_.Root().c_str(), 0711);
    fs::create_directory(shared_);
    ::chmod(shared_.c_str(), 01777);
    ::chmod(victim_.c_str(), 0600);
  }

  // lchown changes the owner of the link itself, not of its target.
  void Plant(const std::string& link, const std::string& target, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  }

  std::string PlantedLinkText(const std::string& link) const {
    return link + " is a symbolic link of nobody (uid 65534) in the shared folder " + shared_ +
           ", where this tool follows only links of yours or of the folder's owner: remove it or "
           "choose another output name";
  }

  // Checks all three things a write through a planted link could change: content, mode and owner.
  void ExpectVictimUntouched() {
    struct stat status {};
    ASSERT_EQ(::stat(victim_.c_str(), &status), 0);
    EXPECT_EQ(Content(victim_), "secret\n");
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, 0u);
  }

  // top_ is declared first so the two members after it can use it while the fixture is built;
  // victim_ is written at construction.
  const testing::TempFolder top_;
  const std::string shared_ = top_.Path("shared");
  const std::string victim_ = top_.Write("victim", "secret\n");
};

struct LinkCase {
  const char* what;
  uid_t linkOwner;
  uid_t folderOwner;
  mode_t folderMode;
  bool followed;
};

class LinkInSharedFolder : public SharedFolderTest,
                           public ::testing::WithParamInterface<LinkCase> {};

// Worked case: a link of nobody in a root-owned 01777 folder is refused. It is followed if it is
// the caller's own, or the folder owner's, or if the folder lacks the sticky bit or is not
// writable by others (01755).
TEST_P(LinkInSharedFolder, IsFollowedOnlyWhereTheKernelRuleAllows) {
  const LinkCase& c = GetParam();
  ASSERT_EQ(::chown(shared_.c_str(), c.folderOwner, c.folderOwner), 0);
  ASSERT_EQ(::chmod(shared_.c_str(), c.folderMode), 0);
  const std::string link = shared_ + "/load.json";
  Plant(link, victim_, c.linkOwner);
  // One object serves both calls, so Problem() and Write must agree on the same path.
  const OutputFile output(link);
  if (c.followed) {
    EXPECT_EQ(output.Problem(), "");
    output.Write(kBytes);
    EXPECT_EQ(Content(victim_), "new\n");
    return;
  }
  EXPECT_EQ(output.Problem(), link +
                                  " is a symbolic link of nobody (uid 65534) in the shared "
                                  "folder " +
                                  shared_ +
                                  ", where this tool follows only links "
                                  "of yours or of the folder's owner: remove it or choose "
                                  "another output name");
  EXPECT_THROW(output.Write(kBytes), rtl::EFCreateError);
  ExpectVictimUntouched();
  // A refused link is left in place, not removed.
  EXPECT_TRUE(fs::is_symlink(link));
}

// Test names may hold only letters, digits and underscores, so every other character of the
// description becomes '_'.
INSTANTIATE_TEST_SUITE_P(
    Owners, LinkInSharedFolder,
    ::testing::Values(LinkCase{"planted by another user", kNobody, 0, 01777, false},
                      LinkCase{"this user's own", 0, 0, 01777, true},
                      LinkCase{"the folder owner's", kNobody, kNobody, 01777, true},
                      LinkCase{"in a folder without the sticky bit", kNobody, 0, 0777, true},
                      LinkCase{"in a sticky folder only its owner writes", kNobody, 0, 01755,
                               true}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// A link planted on the way, to a folder, leads nowhere either: every link of the path is judged.
TEST_F(SharedFolderTest, APlantedLinkToAFolderOnTheWayLeadsNowhere) {
  // The planted link sits on the way, not at the end: shared/dirlink/victim would resolve to the
  // victim through a folder link.
  Plant(shared_ + "/dirlink", top_.Root().string(), kNobody);
  const OutputFile output(shared_ + "/dirlink/victim");
  EXPECT_EQ(output.Problem(), PlantedLinkText(shared_ + "/dirlink"));
  EXPECT_THROW(output.Write(kBytes), rtl::EFCreateError);
  ExpectVictimUntouched();
}

// A FIFO another user put in the shared folder would take what root writes.
TEST_F(SharedFolderTest, AnotherUsersFifoIsNotWritten) {
  // A FIFO of nobody, writable by all, in the shared folder must be refused like a planted link.
  const std::string fifo = shared_ + "/report.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::lchown(fifo.c_str(), kNobody, kNobody), 0);
  EXPECT_THAT(OutputFile(fifo).Problem(),
              HasSubstr(fifo + " is a FIFO of nobody (uid 65534) in the shared folder"));
}

// A planted link whose target does not exist must not lead to a root-made file there;
// symlink_status checks for any entry at all, even a link.
TEST_F(SharedFolderTest, APlantedDanglingLinkCreatesNothing) {
  const std::string made = top_.Path("made-by-root");
  Plant(shared_ + "/out.img", made, kNobody);
  const OutputFile output(shared_ + "/out.img");
  EXPECT_THAT(output.Problem(), HasSubstr("is a symbolic link of nobody"));
  EXPECT_THROW(output.Write(kBytes), rtl::EFCreateError);
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
}

// Another user swaps the output between a file of their own (0666) and a link to the victim as
// fast as they can while root writes it over and over: the victim's content, mode and owner
// never change, and no output is ever given to a third user.
TEST_F(SharedFolderTest, ASwapRaceNeverReachesTheVictim) {
  // A child running as nobody swaps out between its own 0666 file and a link to the victim, using
  // rename so each swap happens at once. Root writes for 1.5 seconds and ignores refusals, which
  // are expected whenever the link is seen.
  constexpr auto kRaceTime = std::chrono::milliseconds(1500);
  const std::string out = shared_ + "/out";
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    // The group is dropped before the user, since after setuid the process could no longer change
    // its group; if either call fails the child exits.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    ::umask(0);
    const std::string own = shared_ + "/own", link = shared_ + "/lnk";
    while (true) {
      std::ofstream(own) << "mine";
      ::chmod(own.c_str(), 0666);
      ::rename(own.c_str(), out.c_str());
      ::symlink(victim_.c_str(), link.c_str());
      ::rename(link.c_str(), out.c_str());
    }
  }
  int writes = 0;
  const auto until = std::chrono::steady_clock::now() + kRaceTime;
  while (std::chrono::steady_clock::now() < until) {
    try {
      OutputFile(out).Write(kBytes);
      ++writes;
    } catch (const rtl::Exception&) {
    }
    struct stat status {};
    // Whenever out is a regular file it may belong only to root or to nobody, never to anyone
    // else.
    if (::lstat(out.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      EXPECT_THAT(status.st_uid, ::testing::AnyOf(0u, kNobody));
    }
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  // The child is killed and reaped first so it cannot touch anything while the victim is checked.
  ExpectVictimUntouched();
  RecordProperty("writes", writes);
}

}  // namespace
}  // namespace vemrak::platform
