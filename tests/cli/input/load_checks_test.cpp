// A load refuses, before it looks for the instrument, files that would not load as meant; --force
// loads them all the same.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tool_runner.h"
#include "core/image/program_files.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using Outcome = testing::ToolOutcome;

constexpr char kRefusal[] =
    "Nothing was sent to the instrument: 1 of 2 files would not load as meant. Correct it (see "
    "'vemrak2 check'), or add --force to load it as it is.\n";

class LoadChecksTest : public ::testing::Test {
 protected:
  // A load on a simulated instrument that has no device at all: a load that got as far as
  // looking for the loader would say so.
  Outcome LoadWithoutDevice(const std::string& file) {
    return testing::RunTool(VEMRAK2_BINARY,
                            {"--simulate", "--simulate-fault", "no-device", "load", good_, file},
                            logs_);
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
  const std::string good_ = work_.Write("GOOD.SWI", testing::kExampleProgram);
};

struct RefusedCase {
  const char* name;
  std::string text;
  std::string problem;  // the located line printed for it, after the path
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class Refused : public LoadChecksTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, BeforeTheInstrumentIsTouched) {
  const std::string path = work_.Write("BAD.SWI", GetParam().text);
  const Outcome outcome = LoadWithoutDevice(path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, path + GetParam().problem + "\n" + kRefusal);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        RefusedCase{"BadValue", "# A B M N\r\n1 1 2 x 4\r\n",
                    ":2: error[bad-integer]: column 4 (M): 'x' is not a valid integer value. "
                    "Write A, B, M and N as whole numbers (decimal, or hexadecimal after \"$\" or "
                    "\"0x\")."},
        RefusedCase{"NoSection", "Read me\n=======\n\nSome text.\n",
                    ": error[no-section]: no line is exactly \"# A B M N\" or \"# X Y Z\", so "
                    "the file gives a block with no rows. Add the section headers, each on a line "
                    "of its own, exactly as written here."},
        RefusedCase{"HeaderWithTrailingSpace", "# X Y Z\r\n1 0 0 0\r\n# A B M N \r\n1 1 2 3 4\r\n",
                    ":3: error[near-header]: \"# A B M N \" is no section header, so the 1 row "
                    "under it is ignored. Write the header exactly \"# A B M N\": upper case, "
                    "single spaces, nothing before or after it."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadChecksTest, RefusesABuiltImage) {
  const std::string image = work_.Path("out.img");
  ASSERT_EQ(testing::RunTool(VEMRAK2_BINARY, {"image", "build", "-o", image, good_}, logs_).status,
            0);
  const Outcome outcome = LoadWithoutDevice(image);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  // The header's length byte 10 is a line end, and the NUL byte after it ends the text.
  EXPECT_THAT(outcome.err, HasSubstr(image + ": error[no-section]: "));
  EXPECT_THAT(outcome.err, HasSubstr(image + ":2: error[nul-byte]: "));
  EXPECT_THAT(outcome.err, EndsWith(kRefusal));
}

TEST_F(LoadChecksTest, ForceLoadsAFileWithoutSection) {
  const std::string readme = work_.Write("README.md", "Read me\n");
  const Outcome outcome =
      testing::RunTool(VEMRAK2_BINARY, {"--simulate", "load", "--force", good_, readme}, logs_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("Loaded 2 files"));
}

// A row the reader stops at cannot load even with --force: refused before the instrument is
// looked for, not when the build meets it.
TEST_F(LoadChecksTest, ForceStillRefusesRowsTheReaderStopsAt) {
  const std::string semicolons = work_.Write("SEMI.SWI", "# A B M N\r\n1;1;2;3;4\r\n");
  const Outcome outcome = testing::RunTool(
      VEMRAK2_BINARY,
      {"--simulate", "--simulate-fault", "no-device", "load", "--force", good_, semicolons}, logs_);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr(semicolons + ":2: error[separator]: "));
  EXPECT_THAT(outcome.err, EndsWith("Nothing was sent to the instrument: the reader stops at the "
                                    "rows above, so that file cannot be loaded even with --force. "
                                    "Correct them (see 'vemrak2 check').\n"));
}

// Warnings that lose nothing do not stop a load, and do not pass in silence: the first few of
// each file and their count are shown.
TEST_F(LoadChecksTest, LoadsAFileWithMereWarningsAndShowsThem) {
  const std::string bom = work_.Write(
      "BOM.SWI", "\xEF\xBB\xBF# X Y Z\r\n1 0 0 0\r\n1 0 0 0\r\n2 0 0 0\r\n2 0 0 0\r\n3 0 0 0\r\n");
  const Outcome outcome =
      testing::RunTool(VEMRAK2_BINARY, {"--simulate", "load", good_, bom}, logs_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err,
            good_ +
                ":3: warning[no-point]: column 5 (N): no \"# X Y Z\" row gives the position of "
                "N (4). Add the point, or correct the electrode number.\n" +
                good_ +
                ":4: warning[no-point]: column 3 (B): no \"# X Y Z\" row gives the position "
                "of B (25), M (26), N (30). Add the point, or correct the electrode number.\n" +
                good_ + ": 2 findings; see 'vemrak2 check " + good_ + "'\n" + bom +
                ":1: warning[byte-order-mark]: the file starts with a UTF-8 byte-order mark, which "
                "is skipped. Save the file as plain ASCII text, without a byte-order mark.\n" +
                bom +
                ":3: warning[point-repeat]: column 1 (point): point number 1 already stands "
                "on line 2. Give every point a number of its own.\n" +
                bom +
                ":5: warning[point-repeat]: column 1 (point): point number 2 already stands "
                "on line 4. Give every point a number of its own.\n" +
                bom + ": 3 findings; see 'vemrak2 check " + bom + "'\n");
}

// One rule for both: load and verify refuse a file exactly when check (without --strict) reports
// an error for it.
struct AgreementCase {
  const char* name;
  std::string text;
  bool error;
};

void PrintTo(const AgreementCase& c, std::ostream* out) {
  *out << c.name;
}

class CheckAndLoadAgree : public LoadChecksTest,
                          public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(CheckAndLoadAgree, OnWhatIsAnError) {
  const std::string path = work_.Write("CASE.SWI", GetParam().text);
  const Outcome check = testing::RunTool(VEMRAK2_BINARY, {"check", path}, logs_);
  EXPECT_EQ(check.status, GetParam().error ? 1 : 0) << check.err;
  for (const char* command : {"load", "verify"}) {
    SCOPED_TRACE(command);
    const Outcome refused = testing::RunTool(
        VEMRAK2_BINARY, {"--simulate", "--simulate-fault", "no-device", command, path}, logs_);
    EXPECT_EQ(refused.status, 1);
    // A refused file never gets as far as the search for the instrument.
    EXPECT_EQ(refused.err.find("No FTDI device found") == std::string::npos, GetParam().error)
        << refused.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckAndLoadAgree,
    ::testing::Values(
        AgreementCase{"Clean", "# A B M N\r\n1 1 2 3 4\r\n", false},
        AgreementCase{"WarningOnly", testing::kExampleProgram, false},
        AgreementCase{"EmptySections", "# A B M N\r\n#\r\nnotes\r\n# X Y Z\r\n#\r\n", true},
        AgreementCase{"HeadersWithoutRows", "# A B M N\r\n# X Y Z\r\n", true},
        AgreementCase{"NoSection", "notes only\r\n", true},
        AgreementCase{"CommentResemblingAHeader",
                      "# ABMN protocol, line 1\r\nSpacing 5 m\r\n# A B M N\r\n1 1 2 3 4\r\n",
                      false},
        AgreementCase{"MisspeltHeaderOverRows", "# a b m n\r\n1 1 2 3 4\r\n", true},
        AgreementCase{"BadValue", "# A B M N\r\n1 1 2 x 4\r\n", true},
        AgreementCase{"ElectrodeBeyond255", "# A B M N\r\n1 1 2 3 257\r\n", true},
        AgreementCase{"HeaderWithCommas", "# A B M N\r\n1 1 2 3 4\r\n#\r\n# X,Y,Z\r\n1 0 0 0\r\n",
                      true},
        AgreementCase{"NulByte", std::string("# X Y Z\r\n1 0 0 0\r\n\0x\r\n", 22), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
