/*
 * Tests TtyHolderFinder against fake machine folders built with SystemTree, with the port open
 * injected as a callback so no real device is touched. The first table lays out proc/<pid> folders
 * holding a comm name and fd links, plus lock files under run/lock and var/lock. It then checks
 * that Find("ttyUSB0", false) sorts what it sees into processes holding the port, owners of a live
 * lock, and processes whose fd folder could not be listed. The second table drives the open probe
 * through the callback's errno and checks when the port is opened and when that makes the result
 * exclusive.
 */
#include "platform/libftdi/tty_holders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/libftdi/system_tree.h"

namespace vemrak::libftdi {
namespace {

using ::testing::ElementsAreArray;
using testing::File;
using testing::Link;
using testing::SystemTree;
using testing::TreeEntry;

// A process with a name and open files linking to `targets`.
std::vector<TreeEntry> Process(int pid, const std::string& name,
                               const std::vector<std::string>& targets) {
  // Paths are relative to the tree root; for pid 4242, "gpslogger" and {"/dev/null",
  // "/dev/ttyUSB0"} this gives proc/4242/comm with "gpslogger\n", fd/0 linking to /dev/null and
  // fd/1 linking to /dev/ttyUSB0, so a descriptor number is the index into `targets`.
  const std::string folder = "proc/" + std::to_string(pid) + "/";
  std::vector<TreeEntry> entries = {File(folder + "comm", name + "\n")};
  for (std::size_t fd = 0; fd < targets.size(); ++fd)
    entries.push_back(Link(folder + "fd/" + std::to_string(fd), targets[fd]));
  return entries;
}

// Concatenates the entry lists in the given order, so one case can hold several processes and lock
// files.
std::vector<TreeEntry> Joined(std::vector<std::vector<TreeEntry>> parts) {
  std::vector<TreeEntry> all;
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The expected lists are compared with ElementsAreArray, so their order is part of the
// expectation, as TwoProcessesByPid shows with pid 20 before 300.
struct HolderCase {
  const char* name;
  std::vector<TreeEntry> tree;
  std::vector<ProcessName> processes;
  std::vector<ProcessName> lockOwners;
  std::vector<ProcessName> uninspected;
};

class TtyHoldersTable : public ::testing::TestWithParam<HolderCase> {};

TEST_P(TtyHoldersTable, FindsWhoHoldsTtyUsb0) {
  const HolderCase& c = GetParam();
  const SystemTree tree(c.tree);
  // Makes sure proc exists even for cases with no process, such as UnreadableLockFile, so only the
  // lock path is tested there; a missing proc folder has its own test at the end.
  tree.Folder("proc");
  // Probing was not asked for, so any call to the callback counts as a failure checked below.
  int probes = 0;
  const TtyHolderFinder finder(tree.Root(), [&probes](const std::filesystem::path&) {
    ++probes;
    return 0;
  });
  const TtyHolders holders = finder.Find("ttyUSB0", false);
  EXPECT_THAT(holders.processes, ElementsAreArray(c.processes));
  EXPECT_THAT(holders.lockOwners, ElementsAreArray(c.lockOwners));
  EXPECT_THAT(holders.uninspected, ElementsAreArray(c.uninspected));
  // Held() is expected to follow from the two lists alone, since no probe runs here.
  EXPECT_EQ(holders.Held(), !c.processes.empty() || !c.lockOwners.empty());
  EXPECT_EQ(probes, 0) << "the port was opened without being asked to";
}

// NotAProcess uses the non-numeric "self" folder, which must be skipped. UnreadableOpenFiles makes
// fd a plain file, so pid 555 lands in uninspected with its comm name. LiveLockFile pads the pid
// with spaces, and pid 812 is still found under its name. StaleLockFile names a pid with no proc
// folder, so nothing is found. UnreadableLockFile still yields a lock owner, {0, ""}.
INSTANTIATE_TEST_SUITE_P(
    Trees, TtyHoldersTable,
    ::testing::Values(
        HolderCase{"Nobody", Process(100, "bash", {"/dev/pts/0", "/dev/null"}), {}, {}, {}},
        HolderCase{"OneProcess",
                   Joined({Process(100, "bash", {"/dev/pts/0"}),
                           Process(4242, "gpslogger", {"/dev/null", "/dev/ttyUSB0"})}),
                   {{4242, "gpslogger"}},
                   {},
                   {}},
        HolderCase{"SeveralDescriptorsCountOnce",
                   Process(7, "minicom", {"/dev/ttyUSB0", "/dev/ttyUSB0"}),
                   {{7, "minicom"}},
                   {},
                   {}},
        HolderCase{"TwoProcessesByPid",
                   Joined({Process(300, "cat", {"/dev/ttyUSB0"}),
                           Process(20, "screen", {"/dev/ttyUSB0"})}),
                   {{20, "screen"}, {300, "cat"}},
                   {},
                   {}},
        // ttyUSB0 must not match ttyUSB01 or a node that was deleted with an earlier chip.
        HolderCase{
            "OtherPortsAndDeletedNodes",
            Process(9, "picocom", {"/dev/ttyUSB1", "/dev/ttyUSB01", "/dev/ttyUSB0 (deleted)"}),
            {},
            {},
            {}},
        HolderCase{"UnreadableOpenFiles",
                   Joined({Process(100, "bash", {"/dev/pts/0"}),
                           {File("proc/555/comm", "gpsd\n"), File("proc/555/fd", "")}}),
                   {},
                   {},
                   {{555, "gpsd"}}},
        HolderCase{"NotAProcess", {Link("proc/self/fd/0", "/dev/ttyUSB0")}, {}, {}, {}},
        HolderCase{
            "LiveLockFile",
            Joined({Process(812, "minicom", {}), {File("run/lock/LCK..ttyUSB0", "       812\n")}}),
            {},
            {{812, "minicom"}},
            {}},
        HolderCase{"LockInBothFoldersCountsOnce",
                   Joined({Process(812, "minicom", {}),
                           {File("run/lock/LCK..ttyUSB0", "812\n"),
                            File("var/lock/LCK..ttyUSB0", "812\n")}}),
                   {},
                   {{812, "minicom"}},
                   {}},
        HolderCase{"StaleLockFile",
                   Joined({Process(1, "init", {}), {File("run/lock/LCK..ttyUSB0", "31337\n")}}),
                   {},
                   {},
                   {}},
        HolderCase{"UnreadableLockFile",
                   {File("var/lock/LCK..ttyUSB0", "\x01\x02\x03\x04")},
                   {},
                   {{0, ""}},
                   {}},
        HolderCase{"LockOfAnotherPort",
                   Joined({Process(812, "minicom", {}), {File("run/lock/LCK..ttyUSB1", "812\n")}}),
                   {},
                   {},
                   {}}),
    [](const ::testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

// openErrno is what the fake open returns; expectedProbes is how many times the port must be
// opened.
struct ProbeCase {
  const char* name;
  bool probeAsked;
  bool alreadyHeld;
  int openErrno;
  int expectedProbes;
  bool exclusive;
};

class ExclusiveProbeTable : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ExclusiveProbeTable, OpensThePortOnlyWhenItCanTellSomething) {
  const ProbeCase& c = GetParam();
  // alreadyHeld decides whether pid 5 has a descriptor on ttyUSB0 or only on a pseudo-terminal.
  const SystemTree tree(c.alreadyHeld ? Process(5, "cu", {"/dev/ttyUSB0"})
                                      : Process(5, "bash", {"/dev/pts/1"}));
  std::vector<std::filesystem::path> opened;
  const TtyHolderFinder finder(tree.Root(), [&](const std::filesystem::path& path) {
    opened.push_back(path);
    return c.openErrno;
  });
  const TtyHolders holders = finder.Find("ttyUSB0", c.probeAsked);
  // ASSERT rather than EXPECT, so opened[0] is read only after the count matched.
  ASSERT_EQ(static_cast<int>(opened.size()), c.expectedProbes);
  if (!opened.empty()) {
    // The probe must open the node under the tree root, not the real /dev.
    EXPECT_EQ(opened[0], tree.Root() / "dev/ttyUSB0");
  }
  EXPECT_EQ(holders.exclusive, c.exclusive);
  EXPECT_EQ(holders.Held(), c.alreadyHeld || c.exclusive);
}

// Only EBUSY on an asked probe sets exclusive. A free port (0) and EACCES tell nothing. The port
// is not opened at all when no probe was asked, or when a holding process was already found.
INSTANTIATE_TEST_SUITE_P(
    Probes, ExclusiveProbeTable,
    ::testing::Values(ProbeCase{"ExclusiveModeHolds", true, false, EBUSY, 1, true},
                      ProbeCase{"FreePort", true, false, 0, 1, false},
                      // Without the dialout group the open says nothing about other programs.
                      ProbeCase{"NoPermissionTellsNothing", true, false, EACCES, 1, false},
                      ProbeCase{"NotAsked", false, false, EBUSY, 0, false},
                      ProbeCase{"HolderAlreadyKnown", true, true, EBUSY, 0, false}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// With no proc folder at all, Find reports nobody and does not list anything as uninspected.
TEST(TtyHolders, AMissingProcFolderFindsNobody) {
  const SystemTree tree({});
  const TtyHolderFinder finder(tree.Root(), [](const std::filesystem::path&) { return 0; });
  const TtyHolders holders = finder.Find("ttyUSB0", false);
  EXPECT_FALSE(holders.Held());
  EXPECT_TRUE(holders.uninspected.empty());
}

}  // namespace
}  // namespace vemrak::libftdi
