// contents, verify and dump on a simulated instrument that keeps its memory in a state file, so
// that a load in one run is seen by the next, as on a real instrument.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/example_files.h"
#include "cli/tool_runner.h"
#include "core/image/image_reader.h"
#include "core/image/memory_image.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"
#include "sim/simulated_loader.h"

namespace vemrak {
namespace {

using testing::Example;
using testing::ExampleFiles;
using testing::ExampleImage;

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Arguments = std::vector<std::string>;

// The first line each command prints, for the single simulated instrument at device 0.
constexpr char kLoaderLine[] = "Loader on FTDI device 0: serial 1962042A, version 0x0103\n";

class MemoryCommandsTest : public ::testing::Test {
 protected:
  // The tool on the simulated instrument whose memory lives in this test's state file.
  testing::ToolOutcome Simulated(Arguments arguments, const Arguments& faults = {}) {
    // The state file is in this test's own folder: while it does not exist the instrument is
    // erased, and each run reads and writes it.
    Arguments line = {"--simulate", "--simulate-state", State()};
    for (const std::string& fault : faults) {
      line.push_back("--simulate-fault");
      line.push_back(fault);
    }
    line.insert(line.end(), arguments.begin(), arguments.end());
    return testing::RunTool(VEMRAK2_BINARY, std::move(line), logs_);
  }

  // Loads the shared example files, in order, so that later runs in the same test find them on the
  // instrument.
  void LoadExamples() {
    Arguments load = {"load"};
    load.insert(load.end(), ExampleFiles().begin(), ExampleFiles().end());
    const testing::ToolOutcome outcome = Simulated(load);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }

  // The same files in the same order as LoadExamples, so that a verify compares against exactly
  // what was loaded.
  Arguments VerifyExamples() const {
    Arguments verify = {"verify"};
    verify.insert(verify.end(), ExampleFiles().begin(), ExampleFiles().end());
    return verify;
  }

  std::string State() const { return work_.Path("instrument.bin"); }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// Files are listed by their stored short names, with A B M N and X Y Z row counts for each.
TEST_F(MemoryCommandsTest, ContentsListsWhatAnEarlierRunLoaded) {
  LoadExamples();
  const testing::ToolOutcome outcome = Simulated({"contents"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out,
              AllOf(StartsWith(kLoaderLine), HasSubstr("header: 4 files, page size 256\n"),
                    HasSubstr("  name:  BENCH_~1.SWI\n"), HasSubstr("  name:  LAKESH~1.SWI\n"),
                    HasSubstr("  rows:  5 A B M N, 8 X Y Z\n"),
                    HasSubstr("  rows:  24 A B M N, 32 X Y Z\n")));
  // A successful contents run writes nothing to standard error.
  EXPECT_EQ(outcome.err, "");
}

TEST_F(MemoryCommandsTest, ContentsAsJsonParsesBack) {
  LoadExamples();
  const testing::ToolOutcome outcome = Simulated({"contents", "--json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
  EXPECT_EQ(json["serial"].toString(), "1962042A");
  EXPECT_FALSE(json["erased"].toBool());
  // The length read from the instrument equals the image built from the same files.
  EXPECT_EQ(json["imageLength"].toInt(), static_cast<int>(ExampleImage().size()));
  const QJsonArray files = json["files"].toArray();
  ASSERT_EQ(files.size(), 4);
  EXPECT_EQ(files[1].toObject()["name"].toString(), "LAKESH~1.SWI");
  EXPECT_EQ(files[1].toObject()["abmnRows"].toInt(), 24);
  EXPECT_EQ(files[1].toObject()["xyzRows"].toInt(), 32);
  // Page 0, then pages 0 to the last file's head: never the whole image.
  EXPECT_LT(json["pagesRead"].toInt(), 2 * static_cast<int>(ExampleImage().size() / 256));
}

TEST_F(MemoryCommandsTest, ErasedInstrumentHoldsNothingAndDumpSavesNothing) {
  // A fresh fixture has no state file, so the instrument starts erased.
  EXPECT_EQ(
      Simulated({"contents"}).out,
      std::string(kLoaderLine) + "The instrument holds no program files (its memory is erased).\n");
  const testing::ToolOutcome dump = Simulated({"dump", "-o", work_.Path("x.img")});
  EXPECT_EQ(dump.status, 1);
  EXPECT_THAT(dump.err, HasSubstr("Nothing was saved"));
  // A failed dump leaves no file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(work_.Path("x.img")));
  const testing::ToolOutcome verify = Simulated(VerifyExamples());
  EXPECT_EQ(verify.status, 1);
  EXPECT_THAT(verify.err, HasSubstr("Verify failed: the instrument's memory is erased, so it holds "
                                    "none of these programs."));
}

TEST_F(MemoryCommandsTest, VerifyPassesOnTheLoadedInstrumentAndNamesFileAndRowOtherwise) {
  LoadExamples();
  const testing::ToolOutcome good = Simulated(VerifyExamples());
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_THAT(good.out, HasSubstr("Verified 4 files"));
  // A byte in the seventh A B M N row of the second file: 34 bytes of head, then rows of 4.
  const std::uint64_t offset = ReadMemoryImage(ExampleImage()).blocks[1].offset + 34 + 4 * 6 + 1;
  const testing::ToolOutcome bad =
      Simulated(VerifyExamples(), {"corrupt-read=" + std::to_string(offset)});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(
      bad.err,
      HasSubstr("first at offset " + std::to_string(offset) + " (0x" +
                QByteArray::number(static_cast<qulonglong>(offset), 16).toUpper().toStdString() +
                "), in file 2 (" + Example("Lake shore 2021.swi") +
                "), A B M N row 7, electrode B: expected 24 (byte 0x01), read 254 (byte 0xFE)"));
  EXPECT_THAT(bad.err, HasSubstr("; 1 byte in 1 page differs."));
}

TEST_F(MemoryCommandsTest, VerifyWritesNothing) {
  LoadExamples();
  const Arguments other = {"verify", Example("bench_test.swi")};
  // A different program fails the verify, and the verify of the real files that follows must still
  // pass.
  EXPECT_EQ(Simulated(other).status, 1);
  EXPECT_EQ(Simulated(VerifyExamples()).status, 0) << "the failed verify changed the memory";
}

TEST_F(MemoryCommandsTest, DumpEqualsTheBuiltImageAndAllIsTheWholeMemory) {
  LoadExamples();
  ASSERT_EQ(Simulated({"dump", "-o", work_.Path("x.img")}).status, 0);
  const std::vector<std::uint8_t> image = ExampleImage();
  // A dump without --all saves only the image, exactly as it was built.
  EXPECT_EQ(testing::ReadWholeFile(work_.Path("x.img")), std::string(image.begin(), image.end()));
  ASSERT_EQ(Simulated({"dump", "--all", "-o", work_.Path("all.img")}).status, 0);
  // With --all the dump is the whole memory, whatever the image's length.
  EXPECT_EQ(std::filesystem::file_size(work_.Path("all.img")), sim::kMemoryBytes);
  // Pages that do not divide the memory: the last one is cut at its end.
  ASSERT_EQ(Simulated({"dump", "--all", "-o", work_.Path("odd.img")}, {"page-size=1000"}).status,
            0);
  EXPECT_EQ(std::filesystem::file_size(work_.Path("odd.img")), sim::kMemoryBytes);
}

TEST_F(MemoryCommandsTest, MemoryThatHoldsNoImageIsNamedAsSuch) {
  // A state file of the right size whose bytes hold no image: not erased, and not readable as an
  // image.
  std::ofstream(State(), std::ios::binary) << std::string(sim::kMemoryBytes, '\x42');
  const testing::ToolOutcome outcome = Simulated({"contents"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err,
              AllOf(HasSubstr("holds no memory image"), HasSubstr("its first bytes: 42 42 42")));
}

TEST_F(MemoryCommandsTest, DamagedStateFileIsNamedWithTheWayOut) {
  // Five bytes, far short of a whole memory, so the state is refused before any command runs.
  std::ofstream(State(), std::ios::binary) << "short";
  const testing::ToolOutcome outcome = Simulated({"info"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, State() + " holds 5 bytes, not a simulated instrument's memory of " +
                             "524288: delete " + State() +
                             " to start with an erased instrument, or give --simulate-state a "
                             "new file.\n");
}

TEST_F(MemoryCommandsTest, EraseInOneRunIsSeenByTheNext) {
  LoadExamples();
  ASSERT_EQ(Simulated({"erase"}).status, 0);
  EXPECT_THAT(Simulated({"contents"}).out, HasSubstr("its memory is erased"));
}

// A copy of a loaded program saved again later: each file's date is part of the image, yet the
// instrument holds the same program. Verify and --skip-same say so and write nothing, unless
// --exact asks for the dates too.
struct DatesCase {
  // The test's name, as gtest shows it.
  const char* name;
  // Each case's command, without the path of the copy, which the test adds last.
  Arguments arguments;  // the copy's path follows them
  // The expected exit status: 0 means the text is looked for on standard output, anything else
  // means on standard error.
  int status;
  const char* said;  // on standard output, or standard error for a failure
  // Whether the state file, which is the instrument's memory, must change.
  bool writes;
};

// Without it, gtest would print a failing parameter as raw bytes; this prints the case's name.
void PrintTo(const DatesCase& c, std::ostream* out) {
  *out << c.name;
}

class OnlyDatesDiffer : public MemoryCommandsTest, public ::testing::WithParamInterface<DatesCase> {
 protected:
  // The whole state file, so a test can compare the memory before and after a command.
  std::vector<char> Memory() const {
    std::ifstream in(State(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_P(OnlyDatesDiffer, HoldsTheProgramsButSaysSo) {
  const std::string copy = work_.Path("bench_test.swi");
  // The copy is made in this test's folder, so its time can be changed without touching the shared
  // example.
  std::filesystem::copy_file(Example("bench_test.swi"), copy);
  ASSERT_EQ(Simulated({"load", copy}).status, 0);
  // Twelve days earlier: the program is the same, only its stored date now differs from the one
  // that was loaded.
  std::filesystem::last_write_time(
      copy, std::filesystem::last_write_time(copy) - std::chrono::hours(24 * 12));
  // Taken after the load, so that only what the command under test writes can change it.
  const std::vector<char> before = Memory();
  Arguments arguments = GetParam().arguments;
  arguments.push_back(copy);
  const testing::ToolOutcome outcome = Simulated(arguments);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
  EXPECT_THAT(GetParam().status == 0 ? outcome.out : outcome.err, HasSubstr(GetParam().said));
  EXPECT_EQ(Memory() != before, GetParam().writes);
}

// Of the four cases only --skip-same with --exact writes, because with --exact a different date
// counts as a different image.
INSTANTIATE_TEST_SUITE_P(
    Commands, OnlyDatesDiffer,
    ::testing::Values(
        DatesCase{"Verify",
                  {"verify"},
                  0,
                  "Verified 1 file: the instrument holds these programs; only their stored dates "
                  "differ (file 1 (",
                  false},
        DatesCase{"VerifyExact",
                  {"verify", "--exact"},
                  1,
                  "Verify failed (--exact): the instrument holds these programs, but only their "
                  "stored dates differ",
                  false},
        DatesCase{"SkipSame",
                  {"load", "--skip-same"},
                  0,
                  "The instrument already holds these programs; only their stored dates differ",
                  false},
        DatesCase{
            "SkipSameExact", {"load", "--skip-same", "--exact"}, 0, "written and verified", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
