// Runs "plot" as a user would: the picture written in the format its name asks for.
#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/example_files.h"
#include "cli/tool_runner.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using testing::Example;

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Outcome = testing::ToolOutcome;

class PlotCommandTest : public ::testing::Test {
 protected:
  // Hands the arguments to the tool at VEMRAK2_BINARY through RunTool, together with this test's
  // logs_ folder. The outcome carries the exit status and the text of standard output and standard
  // error.
  Outcome Run(std::vector<std::string> arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

TEST_F(PlotCommandTest, DrawsAnExampleAsPng) {
  // The extension is written in capitals, so the choice of format must not depend on case: .PNG
  // still yields a readable PNG.
  const std::string picture = work_.Path("north.PNG");
  const Outcome outcome = Run({"plot", Example("profile_north.swi"), "-o", picture});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // On success, the only output is one summary line that starts with the picture's path, and
  // standard error stays empty.
  EXPECT_EQ(outcome.out, picture +
                             ": 24 points, 39 A B M N rows, 0 findings of 'vemrak2 check' "
                             "marked\n");
  const QImage image(QString::fromStdString(picture), "PNG");
  // The example is drawn at 1200 by 900 pixels. QImage is told to read PNG, so a null image would
  // mean the bytes are not a readable PNG.
  EXPECT_EQ(image.size(), QSize(1200, 900));
  EXPECT_FALSE(image.isNull());
}

TEST_F(PlotCommandTest, DrawsSvgForThatExtension) {
  const std::string picture = work_.Path("lake.svg");
  ASSERT_EQ(Run({"plot", Example("Lake shore 2021.swi"), "-o", picture}).status, 0);
  // An SVG is text, so it is read back whole and checked for an XML declaration at its start and
  // an svg element within it.
  EXPECT_THAT(testing::ReadAll(picture), StartsWith("<?xml"));
  EXPECT_THAT(testing::ReadAll(picture), HasSubstr("<svg"));
}

TEST_F(PlotCommandTest, RefusesANameWithoutPictureExtension) {
  const std::string picture = work_.Path("north.bmp");
  const Outcome outcome = Run({"plot", Example("profile_north.swi"), "-o", picture});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "The picture " + picture +
                             " needs the extension .png or .svg, which chooses its format.\n");
}

TEST_F(PlotCommandTest, RefusesToDrawOverItsInput) {
  // The input has a picture extension and is named as its own output. The refusal must come before
  // anything is written, as the unchanged contents checked below show.
  const std::string program = work_.Write("t.svg", "# X Y Z\r\n1 0 0 0\r\n");
  const Outcome outcome = Run({"plot", program, "-o", program});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("is the input file"));
  EXPECT_EQ(testing::ReadAll(program), "# X Y Z\r\n1 0 0 0\r\n");
}

TEST_F(PlotCommandTest, ReportsAMissingFile) {
  const std::string missing = work_.Path("missing.swi");
  const Outcome outcome = Run({"plot", missing, "-o", work_.Path("m.png")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Cannot open file " + missing + ".\n");
}

}  // namespace
}  // namespace vemrak
