// The load command's choices beyond program files: a prebuilt image, skipping an instrument that
// already holds the image, and the record of a load. Runs the tool on a simulated instrument that
// keeps its memory in this test's state file.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// Only two of the four examples; because this name hides testing::ExampleFiles here, ExampleImage
// below also builds from these two, matching what each load sends.
const Arguments& ExampleFiles() {
  static const Arguments files = {Example("bench_test.swi"), Example("profile_north.swi")};
  return files;
}

// Lower-case hex SHA-256 of the bytes, the form that the report's checksum fields are compared
// against.
QString Sha256(const std::string& bytes) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
          .toHex());
}

// The image the tool should build from the two files at the simulated loader's page size, kept as
// a string so that its size and hash can be taken.
std::string ExampleImage() {
  const std::vector<std::uint8_t> image = testing::ImageOf(ExampleFiles());
  return {image.begin(), image.end()};
}

class LoadCommandTest : public ::testing::Test {
 protected:
  testing::ToolOutcome Tool(Arguments arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }
  // Every run points the simulator at the same state file in work_, so the instrument's memory
  // survives from one call to the next within a test. Each fault becomes its own --simulate-fault
  // pair, and all simulator options come before the command.
  testing::ToolOutcome Simulated(const Arguments& arguments, const Arguments& faults = {}) {
    Arguments line = {"--simulate", "--simulate-state", work_.Path("instrument.bin")};
    for (const std::string& fault : faults) {
      line.push_back("--simulate-fault");
      line.push_back(fault);
    }
    line.insert(line.end(), arguments.begin(), arguments.end());
    return Tool(line);
  }
  // Copies the first list and appends the second, so the options stay ahead of the file paths.
  static Arguments With(Arguments arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  // A file that is not a JSON object parses to an empty object, so a missing field reads as an
  // empty string and fails the comparison.
  QJsonObject Report(const std::string& name) {
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(testing::ReadWholeFile(work_.Path(name))))
        .object();
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// Both runs share the state file: the first writes to erased memory, and the second finds the same
// image and skips. Each run rewrites the report file, so afterwards it shows "same".
TEST_F(LoadCommandTest, SkipSameWritesNothingWhenTheInstrumentHoldsTheImage) {
  const Arguments skip =
      With({"load", "--skip-same", "--report", work_.Path("r.json")}, ExampleFiles());
  const testing::ToolOutcome first = Simulated(skip);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("written and verified"));
  EXPECT_EQ(Report("r.json")["result"].toString(), "verified");

  const testing::ToolOutcome second = Simulated(skip);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr("already holds exactly this image; nothing was written"));
  EXPECT_EQ(Report("r.json")["result"].toString(), "same");
}

TEST_F(LoadCommandTest, PrebuiltImageIsWrittenAndVerified) {
  const std::string image = work_.Path("survey.img");
  ASSERT_EQ(Tool(With({"image", "build", "-o", image}, ExampleFiles())).status, 0);
  const testing::ToolOutcome load = Simulated({"load", "--image", image});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_THAT(load.out, HasSubstr("Loaded 2 files"));
  EXPECT_EQ(Simulated(With({"verify"}, ExampleFiles())).status, 0);
}

// The image is built for 128-byte pages while the simulator uses 256. The refusal comes before any
// write, and the erased memory afterwards shows that nothing reached the instrument.
TEST_F(LoadCommandTest, PrebuiltImageForAnotherPageSizeWritesNothing) {
  const std::string image = work_.Path("small.img");
  ASSERT_EQ(
      Tool(With({"image", "build", "--page-size", "128", "-o", image}, ExampleFiles())).status, 0);
  const testing::ToolOutcome load = Simulated({"load", "--image", image});
  EXPECT_EQ(load.status, 1);
  EXPECT_EQ(load.err, image +
                          " was built for pages of 128 bytes, but the loader's pages are 256 "
                          "bytes: build it again with 'vemrak2 image build --page-size 256'. "
                          "Nothing was written.\n");
  EXPECT_THAT(Simulated({"contents"}).out, HasSubstr("its memory is erased"));
}

// With the no-device fault, an error about the image rather than about the missing device shows
// that the image is checked before any device search.
TEST_F(LoadCommandTest, FileThatIsNoImageIsRefusedBeforeAnyDeviceIsSought) {
  const std::string text = work_.Write("notes.img", "# A B M N\n1 1 2 3 4\n");
  const testing::ToolOutcome load = Simulated({"load", "--image", text}, {"no-device"});
  EXPECT_EQ(load.status, 1);
  EXPECT_THAT(load.err, HasSubstr(text + " is not a valid memory image: "));
}

// Status 2 marks a usage error: either neither files nor an image are given, or both are given at
// once.
TEST_F(LoadCommandTest, FilesOrAnImageButNotBoth) {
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
  EXPECT_EQ(report["device"].toObject()["serial"].toString(), "1962042A");
  EXPECT_EQ(report["imageBytes"].toInt(), static_cast<int>(image.size()));
  EXPECT_EQ(report["imageSha256"].toString(), Sha256(image));
  EXPECT_EQ(report["readBackSha256"].toString(), Sha256(image));
  EXPECT_EQ(report["pageSize"].toInt(), 256);
  // Equal counts mean the loader accepted every page.
  EXPECT_EQ(report["pagesAcknowledged"].toInt(), report["pageCount"].toInt());
  const QJsonArray files = report["files"].toArray();
  ASSERT_EQ(files.size(), 2);
  // Index 1 is the second file, so the entries keep the command-line order.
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
  // The report's message is the error line the tool printed, without its final newline.
  EXPECT_EQ(report["message"].toString().toStdString() + "\n", load.err);
  const QJsonObject difference = report["firstDifference"].toObject();
  // The fault's number 300 comes back as the offset of the first difference, which is placed in
  // the first file's third A B M N row.
  EXPECT_EQ(difference["offset"].toInt(), 300);
  EXPECT_EQ(difference["place"].toString().toStdString(),
            "file 1 (" + ExampleFiles()[0] + "), A B M N row 3");
  EXPECT_NE(report["readBackSha256"].toString(), report["imageSha256"].toString());
}

}  // namespace
}  // namespace vemrak
