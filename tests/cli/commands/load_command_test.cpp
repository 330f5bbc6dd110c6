// The load command's choices beyond program files: a prebuilt image, skipping an instrument that
// already holds the image, and the record of a load. Runs the tool on a simulated instrument that
// keeps its memory in this test's state file.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/example_files.h"
#include "cli/tool_runner.h"
#include "core/image/memory_image.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"
#include "sim/simulated_loader.h"

namespace vemrak {
namespace {

using testing::Example;

using ::testing::HasSubstr;
using Arguments = std::vector<std::string>;

// Built once and handed out by reference; the order matters, since the report's files are checked
// by position and the second one is profile_north.swi.
const Arguments& ExampleFiles() {
  static const Arguments files = {Example("bench_test.swi"), Example("profile_north.swi")};
  return files;
}

// QByteArray::toHex gives lowercase hex, so the report's checksums match only if the tool writes
// them in lowercase as well.
QString Sha256(const std::string& bytes) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
          .toHex());
}

// The bytes the tool should write for the two example files, in their order; a report's size and
// checksums are compared with these.
std::string ExampleImage() {
  const std::vector<std::uint8_t> image = testing::ImageOf(ExampleFiles());
  return {image.begin(), image.end()};
}

// Each test gets fresh folders, so its state file starts absent and the simulated instrument
// starts erased; within a test, every run shares that state file, so each run sees what the one
// before it left.
class LoadCommandTest : public ::testing::Test {
 protected:
  // Runs the tool with no simulated instrument; it is used to build images and to run the same
  // load without a terminal, so that its log can be compared.
  testing::ToolOutcome Tool(Arguments arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }
  // The simulation options go before the command, and each fault becomes its own --simulate-fault
  // pair, e.g. {"corrupt-read=300"} gives --simulate-fault corrupt-read=300.
  testing::ToolOutcome Simulated(const Arguments& arguments, const Arguments& faults = {}) {
    Arguments line = {"--simulate", "--simulate-state", work_.Path("instrument.bin")};
    for (const std::string& fault : faults) {
      line.push_back("--simulate-fault");
      line.push_back(fault);
    }
    line.insert(line.end(), arguments.begin(), arguments.end());
    return Tool(line);
  }
  // Takes the first list by value and appends to that copy, so a brace list can be extended in the
  // same expression.
  static Arguments With(Arguments arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  // A missing file or text that is not JSON gives an empty object, so a missing "result" reads as
  // an empty string instead of failing here.
  QJsonObject Report(const std::string& name) {
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(testing::ReadWholeFile(work_.Path(name))))
        .object();
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

TEST_F(LoadCommandTest, SkipSameWritesNothingWhenTheInstrumentHoldsTheImage) {
  const Arguments skip =
      With({"load", "--skip-same", "--report", work_.Path("r.json")}, ExampleFiles());
  // The first run finds an erased instrument and so must write.
  const testing::ToolOutcome first = Simulated(skip);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("written and verified"));
  EXPECT_EQ(Report("r.json")["result"].toString(), "verified");

  // Same arguments and same state file: the instrument now holds the image, and the report is
  // written again, this time with "same".
  const testing::ToolOutcome second = Simulated(skip);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr("already holds exactly this image; nothing was written"));
  EXPECT_EQ(Report("r.json")["result"].toString(), "same");
}

TEST_F(LoadCommandTest, PrebuiltImageIsWrittenAndVerified) {
  const std::string image = work_.Path("survey.img");
  // The image is built without an instrument, and the verify that follows uses the source files,
  // so the image must equal what a load of the files would write.
  ASSERT_EQ(Tool(With({"image", "build", "-o", image}, ExampleFiles())).status, 0);
  const testing::ToolOutcome load = Simulated({"load", "--image", image});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_THAT(load.out, HasSubstr("Loaded 2 files"));
  EXPECT_EQ(Simulated(With({"verify"}, ExampleFiles())).status, 0);
}

TEST_F(LoadCommandTest, PrebuiltImageForAnotherPageSizeWritesNothing) {
  const std::string image = work_.Path("small.img");
  // 128-byte pages against the simulated loader's 256.
  ASSERT_EQ(
      Tool(With({"image", "build", "--page-size", "128", "-o", image}, ExampleFiles())).status, 0);
  const testing::ToolOutcome load = Simulated({"load", "--image", image});
  EXPECT_EQ(load.status, 1);
  EXPECT_EQ(load.err, image +
                          " was built for pages of 128 bytes, but the loader's pages are 256 "
                          "bytes: build it again with 'vemrak2 image build --page-size 256'. "
                          "Nothing was written.\n");
  // The instrument is still erased, so the size was checked before any page was sent.
  EXPECT_THAT(Simulated({"contents"}).out, HasSubstr("its memory is erased"));
}

TEST_F(LoadCommandTest, FileThatIsNoImageIsRefusedBeforeAnyDeviceIsSought) {
  const std::string text = work_.Write("notes.img", "# A B M N\n1 1 2 3 4\n");
  // With "no-device" any search for a device would fail, so an error that names the file shows the
  // file was read and refused first.
  const testing::ToolOutcome load = Simulated({"load", "--image", text}, {"no-device"});
  EXPECT_EQ(load.status, 1);
  EXPECT_THAT(load.err, HasSubstr(text + " is not a valid memory image: "));
}

TEST_F(LoadCommandTest, FilesOrAnImageButNotBoth) {
  // Status 2 is the usage error: no files and no image, or both at once.
  EXPECT_EQ(Simulated({"load"}).status, 2);
  EXPECT_EQ(Simulated({"load", "--image", "x.img", Example("bench_test.swi")}).status, 2);
}

TEST_F(LoadCommandTest, ReportRecordsFilesChecksumsAndResult) {
  const testing::ToolOutcome load =
      Simulated(With({"load", "--report", work_.Path("r.json")}, ExampleFiles()));
  ASSERT_EQ(load.status, 0) << load.err;
  const QJsonObject report = Report("r.json");
  const std::string image = ExampleImage();
  EXPECT_EQ(report["command"].toString(), "load");
  EXPECT_EQ(report["result"].toString(), "verified");
  // The serial of the simulated instrument at device 0.
  EXPECT_EQ(report["device"].toObject()["serial"].toString(), "1962042A");
  EXPECT_EQ(report["imageBytes"].toInt(), static_cast<int>(image.size()));
  EXPECT_EQ(report["imageSha256"].toString(), Sha256(image));
  EXPECT_EQ(report["readBackSha256"].toString(), Sha256(image));
  EXPECT_EQ(report["pageSize"].toInt(), 256);
  // Every page sent was acknowledged.
  EXPECT_EQ(report["pagesAcknowledged"].toInt(), report["pageCount"].toInt());
  const QJsonArray files = report["files"].toArray();
  ASSERT_EQ(files.size(), 2);
  // Files are recorded in the order they were given, each with the checksum of its own bytes.
  EXPECT_EQ(files[1].toObject()["path"].toString().toStdString(), ExampleFiles()[1]);
  EXPECT_EQ(files[1].toObject()["sha256"].toString(),
            Sha256(testing::ReadWholeFile(ExampleFiles()[1])));
  EXPECT_TRUE(QDateTime::fromString(report["time"].toString(), Qt::ISODate).isValid());
}

TEST_F(LoadCommandTest, ReportOfAFailedLoadSaysWhereAndWhy) {
  const testing::ToolOutcome load = Simulated(
      With({"load", "--report", work_.Path("r.json")}, ExampleFiles()), {"corrupt-read=300"});
  ASSERT_EQ(load.status, 1);
  const QJsonObject report = Report("r.json");
  EXPECT_EQ(report["result"].toString(), "differs");
  // The report's message is the standard-error text without its final newline.
  EXPECT_EQ(report["message"].toString().toStdString() + "\n", load.err);
  const QJsonObject difference = report["firstDifference"].toObject();
  EXPECT_EQ(difference["offset"].toInt(), 300);
  // Offset 300 is placed in the first file's table, so the expected electrode comes from that file
  // and the read one from the changed byte.
  EXPECT_EQ(difference["place"].toString().toStdString(),
            "file 1 (" + ExampleFiles()[0] + "), A B M N row 3, electrode M");
  EXPECT_EQ(difference["expectedElectrode"].toInt(), 4);
  EXPECT_EQ(difference["readElectrode"].toInt(), 234);
  EXPECT_NE(report["readBackSha256"].toString(), report["imageSha256"].toString());
}

// A loader whose page size changes at each of its requests: no load or verification of any kind
// reports success, each says which request answered which size, and nothing is written.
TEST_F(LoadCommandTest, PageSizeThatChangesAtEachRequestNeverSucceeds) {
  const std::string image = work_.Path("survey.img");
  ASSERT_EQ(Tool(With({"image", "build", "-o", image}, ExampleFiles())).status, 0);
  // Every way of loading, plus verify, goes through the same page-size check.
  const Arguments commands[] = {
      With({"load"}, ExampleFiles()),
      {"load", "--image", image},
      With({"load", "--skip-same"}, ExampleFiles()),
      With({"verify"}, ExampleFiles()),
  };
  for (const Arguments& command : commands) {
    // A failure then names which of the four commands it came from.
    SCOPED_TRACE(::testing::PrintToString(command));
    // The 251 in the message and the 256 it was counted with are 5 apart, the drift given here.
    const testing::ToolOutcome run = Simulated(command, {"page-size-drift=5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("answered 251 bytes to"));
    EXPECT_THAT(run.err, HasSubstr("counted with 256 bytes"));
    // No step may claim success, even for a single page.
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("verified")));
  }
  // After all four commands the memory is still erased: the --image load wrote nothing either.
  EXPECT_THAT(Simulated({"contents"}).out, HasSubstr("its memory is erased"));
}

TEST_F(LoadCommandTest, ReportOverAnInputIsRefusedAndTheInputKept) {
  const std::string victim = work_.Write("victim.swi", testing::ReadWholeFile(ExampleFiles()[0]));
  // The report path is the input file itself.
  const testing::ToolOutcome load = Simulated({"load", victim, "--report", victim});
  EXPECT_EQ(load.status, 2);
  EXPECT_THAT(load.err, HasSubstr("is the input file"));
  // The input must be byte for byte what it was, so the refusal came before any report was opened
  // for writing.
  EXPECT_EQ(testing::ReadWholeFile(victim), testing::ReadWholeFile(ExampleFiles()[0]));
  EXPECT_THAT(Simulated({"contents"}).out, HasSubstr("its memory is erased"));
}

TEST_F(LoadCommandTest, ReportThatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
  // The missing folder must be found before the instrument is touched.
  const testing::ToolOutcome load =
      Simulated(With({"load", "--report", "/no/such/r.json"}, ExampleFiles()));
  EXPECT_EQ(load.status, 2);
  EXPECT_THAT(load.err, HasSubstr("the folder /no/such of /no/such/r.json does not exist"));
  EXPECT_THAT(Simulated({"contents"}).out, HasSubstr("its memory is erased"));
}

// A report that fails to be written comes after the command's own message, and a failed load
// stays a failed load.
TEST_F(LoadCommandTest, ReportWriteFailureFollowsTheLoadsOwnMessage) {
  // On Linux, /dev/full can be opened but every write to it fails because the device is full.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const testing::ToolOutcome failed =
      Simulated(With({"load", "--report", "/dev/full"}, ExampleFiles()), {"corrupt-read=300"});
  EXPECT_EQ(failed.status, 1);
  // MatchesRegex must match the whole of standard error: the load's failure comes on its first
  // line, the report's failure on the second, and there is nothing after them.
  EXPECT_THAT(failed.err, ::testing::MatchesRegex("Load failed: [^\n]*\nThe report /dev/full "
                                                  "was not written: [^\n]*\n"));
  const testing::ToolOutcome loaded =
      Simulated(With({"load", "--report", "/dev/full"}, ExampleFiles()));
  // The load succeeded, yet the run fails because its record is lost; standard error then holds
  // only the report's failure.
  EXPECT_EQ(loaded.status, 1);
  EXPECT_THAT(loaded.out, HasSubstr("written and verified"));
  EXPECT_THAT(loaded.err, ::testing::StartsWith("The report /dev/full was not written: "));
}

// What the tool says and records is what happened: the refused page, and no page size that the
// loader never sent.
TEST_F(LoadCommandTest, NothingIsStatedThatDidNotHappen) {
  const testing::ToolOutcome refused =
      Simulated({"load", Example("bench_test.swi")}, {"refuse-page=0", "silent-after=11"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("0 of 2 pages were written (the loader did not accept page 0)"));
  // The message counts the pages that were written, not the ones that were planned.
  EXPECT_THAT(refused.err, ::testing::Not(HasSubstr("all 2 pages")));

  // The search (5 requests), the session, the build's page size, then silence where the load
  // asks for it again.
  const testing::ToolOutcome silent = Simulated(
      {"load", Example("bench_test.swi"), "--report", work_.Path("r.json")}, {"silent-after=7"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_THAT(silent.err, HasSubstr("did not answer the page-size request (0 of 2 bytes arrived)"));
  // The load's own page-size request got no answer, so the report holds no page size, not even the
  // one that came back while the image was being built.
  EXPECT_FALSE(Report("r.json").contains("pageSize"));
  EXPECT_EQ(Report("r.json")["result"].toString(), "failed");

  // A loader that hangs in the middle of the third page: two pages were written, no more.
  const testing::ToolOutcome hung =
      Simulated(With({"load"}, ExampleFiles()), {"silent-after-bytes=700"});
  EXPECT_EQ(hung.status, 1);
  EXPECT_THAT(hung.err, HasSubstr("Load failed, 2 of 4 pages were written: the loader on FTDI "
                                  "device 0 did not answer the acknowledgement of page 2"));
  EXPECT_THAT(hung.err, HasSubstr("The instrument now holds a partly written image"));
}

// At a terminal 60 columns wide: the bar fills the width, and a long failure breaks between words,
// never past the width; the same words as in a log, where the failure is one line.
TEST_F(LoadCommandTest, FitsATerminalsWidthAndBreaksBetweenWords) {
  // Options without the binary: Tool adds it for the logged run, and it is put in front by hand
  // for the terminal run.
  const Arguments load = With({"--simulate", "--simulate-state", work_.Path("instrument.bin"),
                               "--simulate-fault", "refuse-page=3", "load"},
                              ExampleFiles());
  Arguments line = load;
  line.insert(line.begin(), VEMRAK2_BINARY);
  const testing::ToolOutcome shown = testing::RunOnTerminal(line, logs_, 60);
  const testing::ToolOutcome logged = Tool(load);
  EXPECT_EQ(shown.status, 1);
  ASSERT_EQ(logged.status, 1);
  std::string words;
  std::istringstream lines(shown.out);
  for (std::string text; std::getline(lines, text);) {
    // The bar redraws itself on one line after '\r'; only the last drawing counts. With no '\r',
    // rfind gives npos, and npos + 1 wraps to 0, so the whole line is kept.
    const std::string last = text.substr(text.rfind('\r') + 1);
    // Strictly under 60: the last column stays empty, so the terminal never wraps a line by
    // itself.
    EXPECT_LT(last.size(), 60u) << last;
    if (last.starts_with("Writing")) {
      EXPECT_THAT(last, ::testing::MatchesRegex("Writing +\\[#*-*\\] 3/4 pages .*"));
      // At 52 or more of the 60 columns, the bar fills the width and does not just fit inside it.
      EXPECT_GE(last.size(), 52u) << last;
    } else if (!words.empty() || last.starts_with("Load failed")) {
      words += (words.empty() ? "" : " ") + last;
    }
  }
  EXPECT_EQ(words + "\n", logged.err);
}

}  // namespace
}  // namespace vemrak
