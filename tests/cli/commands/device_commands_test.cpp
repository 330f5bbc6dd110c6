// Runs the tool's device commands on the simulated instrument as a user would, and looks at the
// exit status, what is printed and the files written.
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/example_files.h"
#include "cli/tool_runner.h"
#include "core/image/memory_image.h"
#include "core/screen/screen_render.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"
#include "sim/default_screen.h"
#include "sim/simulated_loader.h"

namespace vemrak {
namespace {

using testing::Example;
using testing::ExampleFiles;
using testing::ExampleImage;

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Outcome = testing::ToolOutcome;
using Arguments = std::vector<std::string>;

// load, erase, reset and screen print this line first when they find the simulated loader on
// device 0; the tests put it in front of their expected text.
constexpr char kLoaderLine[] = "Loader on FTDI device 0: serial 1962042A, version 0x0103\n";

// Formats value in upper-case hex with a 0x prefix, zero-padded to at least digits: Hex(256, 1) is
// "0x100", Hex(0x15, 2) is "0x15" and Hex(5, 2) is "0x05". The tests use 1 digit for offsets and 2
// for bytes, as the tool's messages do.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Counts newline characters, so a one-line message ending in a newline counts 1 and an empty err
// counts 0.
int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class DeviceCommandsTest : public ::testing::Test {
 protected:
  // Each run gets logs_ apart from work_, which lets FolderContents see only what the tool itself
  // wrote into work_.
  Outcome Run(Arguments arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }
  // --simulate goes before the command, where the global options stand.
  Outcome Simulated(Arguments arguments) {
    arguments.insert(arguments.begin(), "--simulate");
    return Run(std::move(arguments));
  }
  // Each fault becomes its own --simulate-fault pair before load. The example files follow, so the
  // image written is the one the tests compare against through ExampleImage.
  Outcome Load(Arguments faults) {
    Arguments arguments = {"--simulate"};
    for (const std::string& fault : faults) {
      arguments.push_back("--simulate-fault");
      arguments.push_back(fault);
    }
    arguments.push_back("load");
    arguments.insert(arguments.end(), ExampleFiles().begin(), ExampleFiles().end());
    return Run(std::move(arguments));
  }

  // Returns the sorted names of the entries directly in work_, so a test can compare them with an
  // exact list and show that a failing command left no file behind.
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work_.Root()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// One simulated instrument appears at index 0, listed with each name --device accepts. The
// foreign-device fault puts a device without a loader at index 0, so the loader moves to index 1
// with its own ftdi and usb names while its serial stays. Listing a device without a loader still
// exits 0.
TEST_F(DeviceCommandsTest, DevicesListsEachDeviceAndWhatAnswers) {
  const Outcome one = Simulated({"devices"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out,
            "0: loader, serial 1962042A, version 0x0103; names: 0, serial:1962042A, "
            "ftdi:VEMSIM00, usb:0-1\n");

  const Outcome two = Simulated({"--simulate-fault", "foreign-device", "devices"});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out,
            "0: no loader answered the greeting; names: 0, ftdi:VEMSIM00, usb:0-1\n"
            "1: loader, serial 1962042A, version 0x0103; names: 1, serial:1962042A, "
            "ftdi:VEMSIM01, usb:0-2\n");
}

// Each device becomes one object whose state tells no-loader from loader. info --json gives the
// device index as a number and the version as the same hex text as the plain form.
TEST_F(DeviceCommandsTest, DevicesAndInfoAsJsonParseBack) {
  const Outcome devices = Simulated({"--simulate-fault", "foreign-device", "devices", "--json"});
  ASSERT_EQ(devices.status, 0) << devices.err;
  const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(devices.out)).array();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject()["state"].toString(), "no-loader");
  EXPECT_EQ(list[1].toObject()["state"].toString(), "loader");
  EXPECT_EQ(list[1].toObject()["serial"].toString(), "1962042A");

  const Outcome info = Simulated({"info", "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const QJsonObject identity =
      QJsonDocument::fromJson(QByteArray::fromStdString(info.out)).object();
  EXPECT_EQ(identity["device"].toInt(), 0);
  EXPECT_EQ(identity["version"].toString(), "0x0103");
}

// The arguments to run and the device index info must report; PrintTo uses the arguments as the
// test's label.
struct InfoCase {
  Arguments arguments;
  std::string device;
};

void PrintTo(const InfoCase& info, std::ostream* out) {
  for (const std::string& argument : info.arguments)
    *out << argument << " ";
}

class Info : public DeviceCommandsTest, public ::testing::WithParamInterface<InfoCase> {};

// The three fields are padded so that their values line up, and nothing goes to err on success.
TEST_P(Info, ShowsTheIdentityOfTheLoaderFound) {
  const Outcome outcome = Run(GetParam().arguments);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "device:  " + GetParam().device + "\nserial:  1962042A\nversion: 0x0103\n");
  EXPECT_EQ(outcome.err, "");
}

// The cases show that --simulate may stand after the command, that info without --device takes the
// first loader, and that an index, a serial, an ftdi name and a usb place each select the same
// loader.
INSTANTIATE_TEST_SUITE_P(
    Devices, Info,
    ::testing::Values(InfoCase{{"--simulate", "info"}, "0"}, InfoCase{{"info", "--simulate"}, "0"},
                      InfoCase{{"--simulate", "info", "--device", "0"}, "0"},
                      // The first loader, as the window's poll finds it, past a device that is
                      // silent.
                      InfoCase{{"--simulate", "--simulate-fault", "foreign-device", "info"}, "1"},
                      InfoCase{{"--simulate", "--simulate-fault", "foreign-device", "info",
                                "--device", "1"},
                               "1"},
                      InfoCase{{"--simulate", "info", "--device", "serial:1962042A"}, "0"},
                      InfoCase{{"--simulate", "--simulate-fault", "foreign-device", "info",
                                "--device", "ftdi:VEMSIM01"},
                               "1"},
                      InfoCase{{"--simulate", "--simulate-fault", "foreign-device", "info",
                                "--device", "usb:0-2"},
                               "1"}));

TEST_F(DeviceCommandsTest, LoadWritesVerifiesAndReportsProgressInPlainLines) {
  const Outcome outcome = Load({});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // Assumes that ExampleImage fills a whole number of 256-byte pages; the final line states this
  // count.
  const std::size_t pages = ExampleImage().size() / sim::kDefaultPageSize;
  EXPECT_THAT(outcome.out, StartsWith(kLoaderLine));
  EXPECT_THAT(outcome.out,
              EndsWith("Loaded 4 files: " + std::to_string(ExampleImage().size()) + " bytes in " +
                       std::to_string(pages) + " pages of 256 bytes, written and verified.\n"));
  const std::string all = std::to_string(pages) + "/" + std::to_string(pages) + " pages (100%)";
  EXPECT_THAT(outcome.out, HasSubstr("Writing: " + all));
  EXPECT_THAT(outcome.out, HasSubstr("Reading back: " + all));
  // Progress comes as separate lines and is never rewritten in place with a carriage return.
  EXPECT_THAT(outcome.out, Not(HasSubstr("\r")));
  std::istringstream lines(outcome.out);
  const std::regex progressLine(R"((Writing|Reading back): \d+/\d+ pages \(\d+%\), \d+\.\d s)");
  std::string line;
  // Skips the loader line, then checks every line before the Loaded line against the progress
  // pattern: pages done, a percentage, and the elapsed seconds with one decimal.
  std::getline(lines, line);
  while (std::getline(lines, line) && !line.starts_with("Loaded"))
    EXPECT_TRUE(std::regex_match(line, progressLine)) << line;
}

TEST_F(DeviceCommandsTest, LoadRefusedPageFailsAndNamesThePageAndTheFirstDifference) {
  const std::vector<std::uint8_t> image = ExampleImage();
  const std::size_t refused = 1;
  const std::size_t pageStart = refused * sim::kDefaultPageSize;
  // Pages not written read back erased, so the first difference is the first byte from the
  // refused page on that is not 0xFF in the image.
  const auto firstData = std::find_if(image.begin() + pageStart, image.end(),
                                      [](std::uint8_t b) { return b != sim::kMemoryFill; });
  // If the image held only fill bytes after page 1 there would be no difference to name, so the
  // test requires one.
  ASSERT_NE(firstData, image.end());
  const auto offset = static_cast<unsigned>(firstData - image.begin());

  // The single error line names the refused page with its offset in decimal and hex (256, 0x100).
  // It then gives the first difference as offset, file and expected byte against the 0xFF read,
  // and nothing is reported as loaded.
  const Outcome outcome = Load({"refuse-page=1"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(LineCount(outcome.err), 1) << outcome.err;
  EXPECT_THAT(outcome.err, AllOf(HasSubstr("did not accept page 1 at offset 256 (0x100)"),
                                 HasSubstr("first at offset " + std::to_string(offset) + " (" +
                                           Hex(offset, 1) + "), in file "),
                                 HasSubstr(": expected " + Hex(*firstData, 2) + ", read 0xFF")));
  EXPECT_THAT(outcome.out, Not(HasSubstr("Loaded")));
}

TEST_F(DeviceCommandsTest, LoadStoppedEarlyFailsEvenWhenTheReadBackMatches) {
  // Rows of 255 are 0xFF bytes in the image, the value of erased memory: the pages from the
  // refused one on read back equal to the image although they were never written.
  std::string rows = "# A B M N\r\n";
  for (int i = 0; i < 200; ++i)
    rows += "1 255 255 255 255\r\n";
  const std::string program = work_.Write("ERASED.SWI", rows);
  rtl::TMemoryStream image;
  // Builds the image as load would, at sim::kDefaultPageSize, into memory, to learn its length and
  // contents.
  BuildMemoryImage([] { return sim::kDefaultPageSize; }, image, {program});
  const std::size_t refused = 2;
  // At least one page must follow the refused page 2, and every byte from page 2 on must be 0xFF;
  // otherwise the read-back would differ and the test would not reach an early stop that still
  // verifies.
  ASSERT_GT(image.Bytes().size(), (refused + 1) * sim::kDefaultPageSize);
  ASSERT_TRUE(std::all_of(image.Bytes().begin() + refused * sim::kDefaultPageSize,
                          image.Bytes().end(), [](std::uint8_t b) { return b == 0xFF; }));

  const Outcome outcome = Simulated({"--simulate-fault", "refuse-page=2", "load", program});
  // Status 1 although the comparison matched, because the refused write alone fails the load. The
  // message gives the 2 pages written against the total of image bytes / 256.
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(
      outcome.err,
      ::testing::EndsWith("Load failed: the loader did not accept page 2 at offset 512 (0x200), "
                          "so only 2 of " +
                          std::to_string(image.Bytes().size() / sim::kDefaultPageSize) +
                          " pages were written; the memory read back equals the image all the "
                          "same, as it held these programs before. Check the instrument and the "
                          "cable, then load again.\n"));
  EXPECT_THAT(outcome.out, Not(HasSubstr("Loaded")));
  // Only the program file remains in work_: the failed load leaves no file of its own there.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"ERASED.SWI"});
}

TEST_F(DeviceCommandsTest, LoadCorruptReadBackFailsWithOffsetExpectedAndReadByte) {
  const std::vector<std::uint8_t> image = ExampleImage();
  const unsigned offset = 300;
  // M of the third row, electrode 4 in the file, stored as 0x15; read back with its bits flipped.
  ASSERT_EQ(image[offset], 0x15);
  // The corrupt-read fault changes the byte at offset 300 (0x100 + 0x2C = 0x12C) on read-back. The
  // message traces that offset to file 1, row 3 and field M, and shows the value and byte on both
  // sides. It counts the bytes and pages that differ and suggests erase, with the loader's serial
  // as --device.
  const Outcome outcome = Load({"corrupt-read=" + std::to_string(offset)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "Load failed: the read-back differs from the image first at offset 300 "
            "(0x12C), in file 1 (" +
                Example("bench_test.swi") +
                "), A B M N row 3, electrode M: expected 4 (byte 0x15), read 234 (byte 0xEA)"
                "; 1 byte in 1 page differs. Erase the memory with 'vemrak2 erase --device "
                "serial:1962042A' and load "
                "again.\n");
}

TEST_F(DeviceCommandsTest, LoadChecksTheFilesBeforeLookingForTheLoader) {
  const std::string missing = work_.Path("missing.swi");
  // The second file does not exist, and the no-device fault hides every device. The error is about
  // the file and out stays empty, without even the loader line, so the files are read before any
  // device is sought.
  const Outcome outcome = Run(
      {"--simulate", "--simulate-fault", "no-device", "load", Example("bench_test.swi"), missing});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Cannot open file " + missing + ".\n");
  EXPECT_EQ(outcome.out, "");
}

TEST_F(DeviceCommandsTest, LoadExplainsAPageSizeOfZero) {
  // The page-size=0 fault makes the simulated loader report a page size of 0. load stops with
  // status 1 and a single line that mentions that size.
  const Outcome outcome = Load({"page-size=0"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(LineCount(outcome.err), 1) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("page size of 0"));
}

TEST_F(DeviceCommandsTest, EraseAndResetSayWhatWasDone) {
  // The erase message says the command was sent, not that it took effect, because the loader does
  // not confirm it. reset takes --device like the other device commands.
  const Outcome erase = Simulated({"erase"});
  EXPECT_EQ(erase.status, 0) << erase.err;
  EXPECT_EQ(erase.out, std::string(kLoaderLine) +
                           "Sent the erase command to the loader (the loader does not confirm "
                           "it).\n");
  const Outcome reset = Simulated({"reset", "--device", "0"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.out, std::string(kLoaderLine) + "Reset the loader's communication.\n");
}

TEST_F(DeviceCommandsTest, ScreenWritesTheCaptureAsBmpWithTheExtensionAdded) {
  const std::string chosen = work_.Path("shot");
  // -o without an extension gets .bmp added, and the message reports the final name and the
  // picture's size.
  const Outcome outcome = Simulated({"screen", "-o", chosen});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, std::string(kLoaderLine) + "Saved the screen as " + chosen +
                             ".bmp (1420x780 pixels).\n");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"shot.bmp"});

  const std::string bytes = testing::ReadAll(chosen + ".bmp");
  // A BMP file starts with "BM" and needs at least its 14-byte file header plus a 40-byte info
  // header, 54 bytes in all.
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  const QImage written(QString::fromStdString(chosen + ".bmp"), "BMP");
  ScreenReply screen;
  screen.width = sim::kScreenWidth;
  screen.height = sim::kScreenHeight;
  screen.frame = sim::DefaultScreenFrame();
  // The expected picture is the default simulated frame rendered by RenderScreen. Both pictures
  // are converted to RGB888, so the comparison looks at the pixels only, not at how each picture
  // is stored.
  const QImage expected = RenderScreen(screen);
  ASSERT_EQ(written.size(), QSize(1420, 780));
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888),
            expected.convertToFormat(QImage::Format_RGB888));
}

// Refused as a usage error before the instrument is asked anything.
TEST_F(DeviceCommandsTest, ScreenRefusesAFileThatCannotBeCreated) {
  const std::string folder = work_.Path("no-such-folder");
  // The silent fault alone would fail with status 1 at the greeting. Status 2 shows that the
  // missing folder is caught among the arguments first.
  const Outcome outcome =
      Simulated({"--simulate-fault", "silent", "screen", "-o", folder + "/shot"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "vemrak2: --output: the folder " + folder + " of " + folder +
                             "/shot.bmp does not exist\nRun 'vemrak2 screen --help' for the "
                             "options.\n");
}

// A fault that leaves no usable loader, and text that the one error line must contain.
struct MissingLoaderCase {
  std::string fault;
  std::string says;
};

void PrintTo(const MissingLoaderCase& loader, std::ostream* out) {
  *out << loader.fault;
}

// Combine crosses the 4 faults with the 5 commands, 20 runs in all, so each command is checked
// against each way of missing the loader.
class MissingLoader
    : public DeviceCommandsTest,
      public ::testing::WithParamInterface<std::tuple<MissingLoaderCase, Arguments>> {};

TEST_P(MissingLoader, FailsWithOneClearLine) {
  const auto& [loader, command] = GetParam();
  Arguments arguments = {"--simulate", "--simulate-fault", loader.fault};
  for (std::string argument : command)
    arguments.push_back(argument == "OUT" ? work_.Path("shot") : argument);
  const Outcome outcome = Run(arguments);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(LineCount(outcome.err), 1) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr(loader.says));
  // work_ stays empty: neither screen nor load leaves a file when the loader is missing.
  EXPECT_TRUE(FolderContents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MissingLoader,
    ::testing::Combine(
        ::testing::Values(
            MissingLoaderCase{"no-device", "No FTDI device found: check the USB cable"},
            MissingLoaderCase{"silent", "An FTDI device was found, but no loader answered"},
            MissingLoaderCase{"wrong-greeting",
                              "FTDI device 0 answered the greeting with 4C 00 B2 ED 47 instead "
                              "of 4C 59 B2 ED 47, so it is no loader this tool knows"},
            // Right so far, but cut short: the line, not the loader, is in doubt.
            MissingLoaderCase{"reply-cut=3",
                              "FTDI device 0 answered only 3 of the 5 bytes of the greeting (4C "
                              "59 B2, right so far); check the cable"}),
        ::testing::Values(Arguments{"info"}, Arguments{"erase"}, Arguments{"reset"},
                          Arguments{"screen", "-o", "OUT"},
                          Arguments{"load", Example("bench_test.swi")})));

TEST_F(DeviceCommandsTest, NamedDeviceThatIsMissingOrNoLoaderFails) {
  // Index 3 with one instrument attached is refused, and the message says how many are attached.
  const Outcome beyond = Simulated({"info", "--device", "3"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_THAT(beyond.err, StartsWith("There is no FTDI device 3: 1 is attached"));

  // With the foreign-device fault, device 0 exists but has no loader, so naming it fails at the
  // greeting.
  const Outcome silent =
      Simulated({"--simulate-fault", "foreign-device", "erase", "--device", "0"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_THAT(silent.err, StartsWith("FTDI device 0 did not answer the greeting as a loader"));

  // An unknown serial lists every attached device by index and names, and prints nothing on out.
  const Outcome unnamed = Simulated({"reset", "--device", "serial:FFFF"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err,
            "No FTDI device is named serial:FFFF; attached: 0 (serial:1962042A, ftdi:VEMSIM00, "
            "usb:0-1).\n");
  EXPECT_EQ(unnamed.out, "");

  // devices with no FTDI device at all exits 1, unlike devices with a silent device, which exits
  // 0.
  const Outcome none = Simulated({"--simulate-fault", "no-device", "devices"});
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.err, StartsWith("No FTDI device found"));
}

// One usage error: the arguments, the first line after "vemrak2: ", and the command whose help the
// second line names.
struct BadArguments {
  Arguments arguments;
  std::string firstLine;  // what is wrong, after "vemrak2: "
  std::string command;    // the command whose help the second line points to
};

void PrintTo(const BadArguments& bad, std::ostream* out) {
  for (const std::string& argument : bad.arguments)
    *out << argument << " ";
}

class BadDeviceArguments : public DeviceCommandsTest,
                           public ::testing::WithParamInterface<BadArguments> {};

// One line in plain words, without the parser's class names, then where to read more.
TEST_P(BadDeviceArguments, GetOneLineAHintAndStatusTwo) {
  // Every usage error gives status 2, nothing on out and exactly two err lines. The hint speaks of
  // commands for the top level and for image, which take a command, and of options otherwise.
  const Outcome outcome = Run(GetParam().arguments);
  EXPECT_EQ(outcome.status, 2);
  const bool commands = GetParam().command == "vemrak2" || GetParam().command == "vemrak2 image";
  EXPECT_EQ(outcome.err, "vemrak2: " + GetParam().firstLine + "\nRun '" + GetParam().command +
                             " --help' for the " + (commands ? "commands" : "options") + ".\n");
  EXPECT_EQ(outcome.out, "");
}

// The cases cover a fault without --simulate, and an unknown fault, whose message lists every
// known fault. They also cover a fault for instrument 2 when --simulate-instruments 2 makes only 0
// and 1, and a fault for every instrument given to one. Then come four malformed --device values,
// a missing required input or output, stray arguments, an unknown command at the top level and
// under image, and no arguments at all.
INSTANTIATE_TEST_SUITE_P(
    Devices, BadDeviceArguments,
    ::testing::Values(
        BadArguments{{"--simulate-fault", "silent", "info"},
                     "--simulate-fault requires --simulate",
                     "vemrak2 info"},
        BadArguments{{"--simulate", "--simulate-fault", "bogus", "info"},
                     "--simulate-fault: unknown fault 'bogus'; the faults are: no-device, "
                     "foreign-device, silent, silent-after=N, silent-after-bytes=N, "
                     "wrong-greeting, refuse-page=N, "
                     "corrupt-read=OFFSET, reply-cut=N, page-size=N, interrupt-after=N, "
                     "page-size-drift=N",
                     "vemrak2 info"},
        BadArguments{
            {"--simulate", "--simulate-instruments", "2", "--simulate-fault", "2:silent", "info"},
            "--simulate-fault 2:silent names instrument 2, but the instruments are 0 "
            "to 1",
            "vemrak2 info"},
        BadArguments{{"--simulate", "--simulate-fault", "1:no-device", "info"},
                     "--simulate-fault: no-device concerns every instrument: give it without "
                     "\"1:\"",
                     "vemrak2 info"},
        BadArguments{{"--simulate", "info", "--device", "-1"},
                     "--device: '-1' is no device: give an index from 0, serial:XXXX, ftdi:XXXX "
                     "or usb:BUS-PORT",
                     "vemrak2 info"},
        BadArguments{{"--simulate", "info", "--device", "x"},
                     "--device: 'x' is no device: give an index from 0, serial:XXXX, ftdi:XXXX "
                     "or usb:BUS-PORT",
                     "vemrak2 info"},
        BadArguments{{"--simulate", "info", "--device", "serial:"},
                     "--device: 'serial:' names nothing after the colon",
                     "vemrak2 info"},
        BadArguments{{"--simulate", "info", "--device", "tty:ttyUSB0"},
                     "--device: 'tty:ttyUSB0' is no device: give an index from 0, serial:XXXX, "
                     "ftdi:XXXX or usb:BUS-PORT",
                     "vemrak2 info"},
        BadArguments{
            {"--simulate", "load"}, "program files or --image is required", "vemrak2 load"},
        BadArguments{{"--simulate", "screen"}, "--output is required", "vemrak2 screen"},
        BadArguments{{"--simulate", "erase", "extra"},
                     "The following argument was not expected: extra",
                     "vemrak2 erase"},
        BadArguments{{"--simulate", "devices", "--device", "0"},
                     "The following arguments were not expected: 0 --device",
                     "vemrak2 devices"},
        BadArguments{{"bogus"}, "unknown command 'bogus'", "vemrak2"},
        BadArguments{{"image", "bogus"}, "unknown command 'bogus'", "vemrak2 image"},
        BadArguments{{}, "a command is needed", "vemrak2"}));

TEST_F(DeviceCommandsTest, VersionIsTheProjectsOwn) {
  // --version prints the tool's name and the VEMRAK_VERSION the test was built with, so the binary
  // and the build must agree.
  const Outcome outcome = Run({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, std::string("vemrak2 ") + VEMRAK_VERSION + "\n");
}

// The faults to set, the exit status expected, and the last line doctor must print.
struct DoctorCase {
  Arguments faults;
  int status;
  std::string verdict;
};

void PrintTo(const DoctorCase& c, std::ostream* out) {
  for (const std::string& fault : c.faults)
    *out << fault << " ";
}

class Doctor : public DeviceCommandsTest, public ::testing::WithParamInterface<DoctorCase> {};

// doctor prints its findings and its verdict on out, and nothing on err, even when it exits 1.
TEST_P(Doctor, EndsWithTheVerdictAndExitsZeroOnlyWhenALoaderAnswers) {
  Arguments arguments = {"--simulate"};
  for (const std::string& fault : GetParam().faults) {
    arguments.push_back("--simulate-fault");
    arguments.push_back(fault);
  }
  arguments.push_back("doctor");
  const Outcome outcome = Run(arguments);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.out << outcome.err;
  EXPECT_THAT(outcome.out, EndsWith(GetParam().verdict + "\n"));
  EXPECT_EQ(outcome.err, "");
}

// A loader at device 0, or at device 1 past a foreign device, exits 0 and names the --device to
// use. A silent device exits 1 with advice on the instrument. silent-after=1 answers the greeting
// and then falls silent, so the earlier lines hold the problems the verdict refers to.
INSTANTIATE_TEST_SUITE_P(
    Devices, Doctor,
    ::testing::Values(
        DoctorCase{
            {}, 0, "verdict: a loader can be reached on FTDI device 0 (--device serial:1962042A)"},
        DoctorCase{{"foreign-device"},
                   0,
                   "verdict: a loader can be reached on FTDI device 1 (--device serial:1962042A)"},
        DoctorCase{{"silent"},
                   1,
                   "verdict: no loader can be reached: no FTDI device answered as a "
                   "loader; check that the instrument is switched on and its loader "
                   "is running"},
        // The greeting answered, the identity not: not a loader anyone can use.
        DoctorCase{
            {"silent-after=1"}, 1, "verdict: no loader can be reached; fix the problems above"}));

// With no FTDI device at all, doctor prints nothing on out and a single line on err, and exits 1.
TEST_F(DeviceCommandsTest, DoctorWithoutAnyDeviceSaysSoInOneLine) {
  const Outcome outcome = Simulated({"--simulate-fault", "no-device", "doctor"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(LineCount(outcome.err), 1) << outcome.err;
  EXPECT_THAT(outcome.err, StartsWith("No FTDI device found"));
}

}  // namespace
}  // namespace vemrak
