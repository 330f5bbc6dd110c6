// The clean root of the package check comes from the mirror that the machine's apt already uses,
// in either form of apt's sources; with none configured the script says so and fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/temp_folder.h"
#include "support/child_process.h"

namespace vemrak {
namespace {

// One apt sources file and the mirror the script should print for suite bookworm.
struct MirrorCase {
  const char* name;
  std::string sourcesFile;  // file name in the sources folder
  std::string text;
  std::string mirror;  // empty: none is found
};

void PrintTo(const MirrorCase& c, std::ostream* out) {
  *out << c.name;
}

class AptMirror : public ::testing::TestWithParam<MirrorCase> {};

// Each case writes one file into a fresh sources folder and runs the script on it.
TEST_P(AptMirror, IsTakenFromTheSources) {
  const testing::TempFolder sources;
  const testing::TempFolder logs;
  sources.Write(GetParam().sourcesFile, GetParam().text);
  const std::string script = std::string(VEMRAK_SOURCE_DIR) + "/scripts/apt-mirror.sh";
  // APT_SOURCES_LIST names a file that is never written, so only the folder's file is read;
  // bookworm is the suite asked for.
  const testing::ChildOutcome outcome =
      testing::RunChild({"/usr/bin/env", "APT_SOURCES_DIR=" + sources.Root().string(),
                         "APT_SOURCES_LIST=" + sources.Path("none"), "bash", script, "bookworm"},
                        logs);
  // None found: exit status 1, nothing on standard output and the message on standard error.
  if (GetParam().mirror.empty()) {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("no Debian mirror for 'bookworm'"), std::string::npos)
        << outcome.err;
  } else {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Found: standard output is the mirror alone on one line.
    EXPECT_EQ(outcome.out, GetParam().mirror + "\n");
  }
}

// Deb822 takes the deb stanza listing bookworm and drops the URI's trailing slash; a deb-src
// stanza or a sid-only line gives none, and the one-line form skips commented lines and the
// bracketed options.
INSTANTIATE_TEST_SUITE_P(
    Sources, AptMirror,
    ::testing::Values(
        MirrorCase{"Deb822", "debian.sources",
                   "Types: deb\n# a comment\nURIs: http://mirror.invalid/debian/\n"
                   "Suites: bookworm bookworm-updates\nComponents: main\n\n"
                   "Types: deb\nURIs: http://security.invalid/debian-security\n"
                   "Suites: bookworm-security\nComponents: main\n",
                   "http://mirror.invalid/debian"},
        MirrorCase{"Deb822SourceOnly", "src.sources",
                   "Types: deb-src\nURIs: http://mirror.invalid/debian\nSuites: bookworm\n", ""},
        MirrorCase{"OneLineWithOptions", "debian.list",
                   "# deb http://old.invalid/debian bookworm main\n"
                   "deb [arch=amd64 signed-by=/k.gpg] http://mirror.invalid/debian bookworm main\n",
                   "http://mirror.invalid/debian"},
        MirrorCase{"OtherSuiteOnly", "debian.list", "deb http://mirror.invalid/debian sid main\n",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
