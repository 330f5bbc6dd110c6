/*
 * Checks ReadDeskFacts against small file trees that SystemTree builds and hands over by their
 * root. For each row, the udev rule path and the ModemManager and brltty program paths it reports
 * must equal the expected ones. Paths are expected as absolute paths from "/", not as paths under
 * the tree's root, and a file the tree lacks is expected as an empty string.
 */
#include "platform/desk_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/libftdi/system_tree.h"

namespace vemrak {
namespace {

using libftdi::testing::File;
using libftdi::testing::SystemTree;
using libftdi::testing::TreeEntry;

// `name` becomes the test's name suffix; `expected` holds only the three fields that the test
// compares.
struct DeskCase {
  const char* name;
  std::vector<TreeEntry> tree;
  DeskFacts expected;
};

class DeskFactsTable : public ::testing::TestWithParam<DeskCase> {};

TEST_P(DeskFactsTable, FindsTheRuleAndThePrograms) {
  const SystemTree tree(GetParam().tree);
  const DeskFacts facts = ReadDeskFacts(tree.Root());
  EXPECT_EQ(facts.udevRule, GetParam().expected.udevRule);
  EXPECT_EQ(facts.modemManager, GetParam().expected.modemManager);
  EXPECT_EQ(facts.brltty, GetParam().expected.brltty);
}

// The rows cover an unrelated rules file alone (all three empty), the packaged locations, a rule
// under /etc beside the one under /usr/lib (the /etc one must win), and /usr/local with a program
// in /sbin.
INSTANTIATE_TEST_SUITE_P(
    Machines, DeskFactsTable,
    ::testing::Values(
        DeskCase{"Bare", {File("etc/udev/rules.d/99-other.rules")}, {}},
        DeskCase{"Packaged",
                 {File("usr/lib/udev/rules.d/60-vemrak2-ftdi.rules"), File("usr/sbin/ModemManager"),
                  File("usr/bin/brltty")},
                 {"/usr/lib/udev/rules.d/60-vemrak2-ftdi.rules", "/usr/sbin/ModemManager",
                  "/usr/bin/brltty"}},
        // A copy in /etc overrides the packaged rule, so udev reads that one.
        DeskCase{"LocalCopyFirst",
                 {File("usr/lib/udev/rules.d/60-vemrak2-ftdi.rules"),
                  File("etc/udev/rules.d/60-vemrak2-ftdi.rules")},
                 {"/etc/udev/rules.d/60-vemrak2-ftdi.rules", "", ""}},
        DeskCase{"UsrLocal",
                 {File("usr/local/lib/udev/rules.d/60-vemrak2-ftdi.rules"), File("sbin/brltty")},
                 {"/usr/local/lib/udev/rules.d/60-vemrak2-ftdi.rules", "", "/sbin/brltty"}}),
    [](const ::testing::TestParamInfo<DeskCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
