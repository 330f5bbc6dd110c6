// What a careless user may pick as a program file, through the window's "Load Files" and through
// "vemrak2 image build": a binary file, a folder, a device, a terminal, a file that vanishes
// between the two readings, an unreadable file, a huge file, and names with spaces and bytes
// beyond ASCII. Each either builds or ends with its own message; none crashes, hangs, eats memory
// or leaves a partial image file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/image/image_layout.h"
#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "platform/clock.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"
#include "sim/sim_backend.h"
#include "support/child_process.h"
#include "support/qt_application.h"
#include "ui/main_form.h"
#include "ui/simulated_window.h"

namespace vemrak {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::uint32_t kSeed = 5;
constexpr uid_t kNobody = 65534;
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// Rows of a huge file: about 200 MB in all, far beyond what any image can hold.
constexpr std::size_t kHugeFileMegabytes = 200;
// What reading the huge file may add to the peak memory of the program that reads it.
constexpr long kReadingBudgetKilobytes = 32 * 1024;

// A program file as the user hands it over; some need something alive while they are read.
class Input {
 public:
  explicit Input(std::string path) : path_(std::move(path)) {}
  virtual ~Input() = default;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// There for the first reading only: a named pipe whose one reader gets the text, after which the
// pipe is gone before that reader even sees the text's end.
class VanishingFile final : public Input {
 public:
  VanishingFile(const std::string& path, std::string text) : Input(path), text_(std::move(text)) {
    std::signal(SIGPIPE, SIG_IGN);
    ::mkfifo(path.c_str(), 0600);
    writer_ = std::thread([this] {
      const int pipe = ::open(Path().c_str(), O_WRONLY);
      [[maybe_unused]] const ssize_t ignored = ::write(pipe, text_.data(), text_.size());
      ::unlink(Path().c_str());
      ::close(pipe);
    });
  }
  ~VanishingFile() override {
    // A reader that never came is stood in for, so that the writer ends.
    const int standIn = ::open(Path().c_str(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (standIn >= 0) ::close(standIn);
  }

 private:
  std::string text_;
  std::thread writer_;
};

// A terminal: opens at once, and a read waits for a line that never comes.
class Terminal final : public Input {
 public:
  Terminal() : Terminal(::posix_openpt(O_RDWR | O_NOCTTY)) {}
  ~Terminal() override { ::close(master_); }

 private:
  explicit Terminal(int master)
      : Input(::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : ""),
        master_(master) {}
  int master_;
};

struct BadInput {
  const char* name;
  std::function<std::unique_ptr<Input>(const testing::TempFolder&)> make;
  // What the message must hold, from the path; nothing when the files build.
  std::function<std::optional<std::string>(const std::string& path)> message;
  // The window refuses it before the port is touched, as 'vemrak2 load' does: no text, or rows
  // the reader stops at.
  bool refusedByTheLoad = false;
};

void PrintTo(const BadInput& input, std::ostream* out) {
  *out << input.name;
}

std::optional<std::string> Builds(const std::string&) {
  return std::nullopt;
}

std::optional<std::string> CannotOpen(const std::string& path) {
  return "Cannot open file " + path;
}

std::unique_ptr<Input> Written(const testing::TempFolder& folder, const std::string& file,
                               const std::string& bytes) {
  return std::make_unique<Input>(folder.Write(file, bytes));
}

std::string BinaryBytes() {
  std::string bytes =
      "\x7F"
      "ELF\x02\x01\x01";
  for (int i = 0; i < 4096; ++i)
    bytes += static_cast<char>((i * 131 + 7) % 256);
  return bytes;
}

const BadInput kBadInputs[] = {
    {"BinaryFile", [](const auto& f) { return Written(f, "program.swi", BinaryBytes()); }, Builds,
     true},
    {"BinaryRowsInASection",
     [](const auto& f) { return Written(f, "rows.swi", "# A B M N\r\n1 " + BinaryBytes()); },
     [](const std::string&) -> std::optional<std::string> {
       return std::string("is not a valid integer value");
     },
     true},
    {"Folder",
     [](const auto& f) {
       std::filesystem::create_directory(f.Path("folder.swi"));
       return std::make_unique<Input>(f.Path("folder.swi"));
     },
     CannotOpen},
    {"DevNull", [](const auto&) { return std::make_unique<Input>("/dev/null"); }, CannotOpen},
    {"DevZero", [](const auto&) { return std::make_unique<Input>("/dev/zero"); }, CannotOpen},
    {"Terminal", [](const auto&) { return std::make_unique<Terminal>(); }, CannotOpen},
    {"VanishesBetweenReadings",
     [](const auto& f) {
       return std::make_unique<VanishingFile>(f.Path("gone.swi"), testing::kExampleProgram);
     },
     CannotOpen},
    {"Missing", [](const auto& f) { return std::make_unique<Input>(f.Path("missing.swi")); },
     CannotOpen},
    {"NameWithSpaces",
     [](const auto& f) { return Written(f, "Lake shore 2021.swi", testing::kExampleProgram); },
     Builds},
    {"NameInUtf8",
     [](const auto& f) {
       return Written(f, "\xD0\xBF\xD1\x80\xD0\xBE\xD1\x84\xD0\xB8\xD0\xBB\xD1\x8C 1.swi",
                      testing::kExampleProgram);
     },
     Builds},
    {"NameInLatin1",
     [](const auto& f) { return Written(f, "\xE9t\xE9 2021.swi", testing::kExampleProgram); },
     Builds},
    {"MissingWithLatin1Name",
     [](const auto& f) { return std::make_unique<Input>(f.Path("\xE9t\xE9 absent.swi")); },
     CannotOpen},
};

// Peak memory of this process from now on, as the kernel counts it.
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = Read("VmRSS:");
  }
  long Growth() const { return Read("VmHWM:") - start_; }

 private:
  static long Read(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
    return 0;
  }
  long start_ = 0;
};

// Writes rows to `path` until it holds about `megabytes` MB, a whole chunk at a time.
void WriteHugeProgram(const std::string& path, std::size_t megabytes) {
  std::string chunk;
  while (chunk.size() < 1024 * 1024)
    chunk += "1 1 2 3 4\r\n";
  std::ofstream file(path, std::ios::binary);
  file << "# A B M N\r\n";
  for (std::size_t i = 0; i < megabytes; ++i)
    file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

// Takes the identity of another user for as long as it lives (effective ids only).
class EffectiveUser {
 public:
  explicit EffectiveUser(uid_t user) : uid_(::geteuid()), gid_(::getegid()) {
    changed_ = ::setegid(user) == 0 && ::seteuid(user) == 0;
  }
  ~EffectiveUser() {
    [[maybe_unused]] const int uid = ::seteuid(uid_);
    [[maybe_unused]] const int gid = ::setegid(gid_);
  }
  EffectiveUser(const EffectiveUser&) = delete;
  EffectiveUser& operator=(const EffectiveUser&) = delete;
  bool Changed() const { return changed_; }

 private:
  uid_t uid_;
  gid_t gid_;
  bool changed_ = false;
};

// A file that only its owner could read, and nobody now may: as root the test reads it as the
// user nobody, since root reads every file.
std::string UnreadableFile(const testing::TempFolder& folder) {
  std::filesystem::permissions(
      folder.Root(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
  const std::string path = folder.Write("locked.swi", testing::kExampleProgram);
  std::filesystem::permissions(path, std::filesystem::perms::none);
  return path;
}

class BadInputWindowTest : public ::testing::Test, protected testing::SimulatedWindow {
 protected:
  static void SetUpTestSuite() { vemrak::testing::EnsureApplication(); }

  void SetUp() override {
    slot_ = instrument.AddLoader(kSeed);
    form.Timer1Timer();
    ASSERT_TRUE(form.Button3->isEnabled());
  }

  void Load(const std::string& path) {
    dialogs.files = {{path}};
    form.Button3Click();
  }

  // The standard error box's text for a message, as the window shows it.
  std::string OnlyError() {
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.writeErrors, 0);
    return dialogs.errors.empty() ? "" : dialogs.errors[0].first;
  }

  // The window after the operation: port closed, and the loader found by the next tick.
  void ExpectUsable() {
    EXPECT_FALSE(form.PortOpen());
    EXPECT_FALSE(instrument.IsOpen(slot_));
    form.Timer1Timer();
    EXPECT_TRUE(form.Button3->isEnabled());
  }

  testing::TempFolder folder_;
  int slot_ = 0;
};

class BadInputWindowTableTest : public BadInputWindowTest,
                                public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputWindowTableTest, BuildsOrShowsItsMessage) {
  const std::unique_ptr<Input> input = GetParam().make(folder_);
  const std::optional<std::string> message = GetParam().message(input->Path());
  const std::vector<std::uint8_t> memoryBefore = instrument.Loader(slot_).Memory();
  Load(input->Path());
  if (GetParam().refusedByTheLoad) {
    EXPECT_EQ(dialogs.refusals.size(), 1u);
    EXPECT_THAT(dialogs.errors, IsEmpty());
    EXPECT_EQ(instrument.Loader(slot_).Memory(), memoryBefore) << "a refused file wrote pages";
  } else if (message) {
    EXPECT_THAT(OnlyError(), HasSubstr(*message));
    EXPECT_EQ(instrument.Loader(slot_).Memory(), memoryBefore) << "a failed build wrote pages";
  } else {
    EXPECT_THAT(dialogs.errors, IsEmpty());
    EXPECT_EQ(dialogs.writeErrors, 0);
    rtl::TMemoryStream image;
    BuildMemoryImage([] { return sim::kDefaultPageSize; }, image, {input->Path()});
    EXPECT_TRUE(std::equal(image.Bytes().begin(), image.Bytes().end(),
                           instrument.Loader(slot_).Memory().begin()));
  }
  ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputWindowTableTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BadInputWindowTest, HugeFileIsRefusedAfterCountingInLittleMemory) {
  const std::string path = folder_.Path("huge.swi");
  WriteHugeProgram(path, kHugeFileMegabytes);
  const PeakMemory peak;
  Load(path);
  EXPECT_LT(peak.Growth(), kReadingBudgetKilobytes);
  std::filesystem::remove(path);
  EXPECT_THAT(OnlyError(), HasSubstr("more than the limit of 524288 bytes"));
  ExpectUsable();
}

TEST_F(BadInputWindowTest, FileWithoutReadPermission) {
  const std::string path = UnreadableFile(folder_);
  {
    std::optional<EffectiveUser> nobody;
    if (::geteuid() == 0) {
      nobody.emplace(kNobody);
      ASSERT_TRUE(nobody->Changed());
    }
    Load(path);
  }
  EXPECT_EQ(OnlyError(), "Cannot open file " + path + ".");
  ExpectUsable();
}

class BadInputCliTest : public ::testing::Test {
 protected:
  testing::ChildOutcome Build(const std::string& input, std::optional<uid_t> user = std::nullopt,
                              const std::string& tool = VEMRAK2_BINARY) {
    return testing::RunChild({tool, "image", "build", "-o", Output(), input}, logs_, user);
  }
  std::string Output() const { return work_.Path("image.bin"); }

  // The folder as it was before the build, less the inputs made there: no image, no scrap.
  void ExpectNothingWritten(const std::vector<std::string>& inputs) {
    for (const auto& entry : std::filesystem::directory_iterator(work_.Root())) {
      const std::string path = entry.path().string();
      EXPECT_NE(std::find(inputs.begin(), inputs.end(), path), inputs.end())
          << "left behind: " << path;
    }
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

class BadInputCliTableTest : public BadInputCliTest,
                             public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputCliTableTest, BuildsOrSaysWhyWithStatusOne) {
  const std::unique_ptr<Input> input = GetParam().make(work_);
  const std::optional<std::string> message = GetParam().message(input->Path());
  const testing::ChildOutcome outcome = Build(input->Path());
  EXPECT_FALSE(outcome.hung);
  if (message) {
    EXPECT_EQ(outcome.status, kFailure);
    EXPECT_THAT(outcome.err, HasSubstr(*message));
    ExpectNothingWritten({input->Path(), work_.Path("folder.swi")});
  } else {
    EXPECT_EQ(outcome.status, kSuccess) << outcome.err;
    EXPECT_EQ(std::filesystem::file_size(Output()) % sim::kDefaultPageSize, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputCliTableTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BadInputCliTest, HugeFileIsRefusedAfterCountingInLittleMemory) {
  const testing::ChildOutcome small = Build(work_.Write("small.swi", testing::kExampleProgram));
  ASSERT_EQ(small.status, kSuccess) << small.err;
  std::filesystem::remove(Output());
  const std::string path = work_.Path("huge.swi");
  WriteHugeProgram(path, kHugeFileMegabytes);
  const testing::ChildOutcome huge = Build(path);
  std::filesystem::remove(path);
  EXPECT_EQ(huge.status, kFailure);
  EXPECT_THAT(huge.err, HasSubstr("more than the limit of 524288 bytes"));
  EXPECT_LT(huge.peakKilobytes - small.peakKilobytes, kReadingBudgetKilobytes);
  ExpectNothingWritten({work_.Path("small.swi")});
}

// A copy of the tool in a folder that everybody may enter: the build tree may lie where the user
// nobody cannot reach it, as in a checkout under /root.
std::string ToolCopy(const testing::TempFolder& folder) {
  namespace fs = std::filesystem;
  fs::permissions(folder.Root(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  const fs::path copy = folder.Root() / "vemrak2";
  fs::copy_file(VEMRAK2_BINARY, copy);
  return copy.string();
}

TEST_F(BadInputCliTest, FileWithoutReadPermission) {
  const std::string path = UnreadableFile(work_);
  const bool root = ::geteuid() == 0;
  const testing::TempFolder tools;
  const testing::ChildOutcome outcome =
      Build(path, root ? std::optional<uid_t>(kNobody) : std::nullopt, ToolCopy(tools));
  EXPECT_EQ(outcome.status, kFailure);
  EXPECT_THAT(outcome.err, HasSubstr("Cannot open file " + path));
  ExpectNothingWritten({path});
}

}  // namespace
}  // namespace vemrak
