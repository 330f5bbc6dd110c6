/*
 * Checks BuildMemoryImage, which lays program files out as an image in a stream and asks the page
 * size from a callback, and BuildImageOnly, which does the same work without a stream. The tests
 * compare built bytes with worked layouts and fix the order of the checks: page size first, then
 * every file counted, then rows converted, A B M N before X Y Z. Errors must name the file, line
 * and field. A named pipe gives a file whose rows change between counting and converting.
 */
#include "core/image/memory_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/image/program_files.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using Bytes = std::vector<std::uint8_t>;

class MemoryImageTest : public ::testing::Test {
 protected:
  // Counts the callback's calls and requires the stream to be rewound to position 0 afterwards.
  Bytes Build(const std::vector<std::string>& paths, std::uint16_t pageSize) {
    rtl::TMemoryStream stream;
    BuildMemoryImage(
        [&] {
          ++pageSizeQuestions_;
          return pageSize;
        },
        stream, paths);
    EXPECT_EQ(stream.Position(), 0u);
    return {stream.Bytes().begin(), stream.Bytes().end()};
  }

  // The message of the error that stops the build.
  std::string BuildError(const std::vector<std::string>& paths, std::uint16_t pageSize = 256) {
    // Any rtl::Exception becomes its message; a build that succeeds gives "no error".
    try {
      Build(paths, pageSize);
    } catch (const rtl::Exception& error) {
      return error.Message();
    }
    return "no error";
  }

  std::string Example() const {
    const std::string path = folder_.Write("SURVEY01.SWI", testing::kExampleProgram);
    // A fixed write time keeps the date bytes in the expected block constant.
    testing::SetLocalWriteTime(path, 2021, 3, 1, 12, 0, 0);
    return path;
  }

  testing::TempFolder folder_;
  int pageSizeQuestions_ = 0;
};

bool AllFill(const Bytes& image, std::size_t from, std::size_t to) {
  return std::all_of(image.begin() + static_cast<std::ptrdiff_t>(from),
                     image.begin() + static_cast<std::ptrdiff_t>(to),
                     [](std::uint8_t b) { return b == 0xFF; });
}

Bytes Slice(const Bytes& image, std::size_t from, std::size_t count) {
  return {image.begin() + static_cast<std::ptrdiff_t>(from),
          image.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST_F(MemoryImageTest, BuildsTheWorkedExampleByteForByte) {
  // Everything not written below stays 0xFF fill: the front at 0 and the block on page 1.
  Bytes expected(512, 0xFF);
  // Header length 10, second field 1, one file, page size 256 as 0x0100, then the directory entry:
  // start page 1 and tag 1.
  const Bytes front = {0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                       0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00};
  // The head is 0x1A, the length 0x37 = 55 (8 counts bytes + 2 × 4 + 3 × 13) and eight date bytes;
  // the name is 13 bytes ending in 0.
  const Bytes block = {
      0x1A, 0x37, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x2C, 0x47, 0x00, 0x00, 0x00, 0x3F,  // head
      'S',  'U',  'R',  'V',  'E',  'Y',  '0',  '1',  '.',  'S',  'W',  'I',  0x00,  // name
      0x08, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,                                // counts
      0x18, 0x17, 0x16, 0x15, 0x80, 0x19, 0x1A, 0x1E,                                // A B M N
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // X Y Z
      0x02, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBE,
      0x03, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F};
  std::copy(front.begin(), front.end(), expected.begin());
  std::copy(block.begin(), block.end(), expected.begin() + 256);
  EXPECT_EQ(Build({Example()}, 256), expected);
  EXPECT_EQ(pageSizeQuestions_, 1);
}

TEST_F(MemoryImageTest, LeavesAWholeEmptyPageAfterADirectoryEndingOnABoundary) {
  const std::string first = folder_.Write("A.SWI", "no sections\r\n");
  const std::string second = folder_.Write("B.SWI", "");
  // 10 header bytes + 2 × 4 directory bytes end at 18, a boundary, so page 1 (18–35) stays fill
  // and the first block starts on page 2.
  const Bytes image = Build({first, second}, 18);
  ASSERT_EQ(image.size(), 108u);
  // Two files, page size 18, then entry 0: start page 2, tag 1.
  EXPECT_EQ(Slice(image, 6, 8), (Bytes{0x02, 0x00, 0x12, 0x00, 0x02, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Slice(image, 14, 4), (Bytes{0x04, 0x00, 0x01, 0x00}));
  EXPECT_TRUE(AllFill(image, 18, 36));
  // A file without sections: head, name and the counts 8, 1, 0, 0 only.
  EXPECT_EQ(Slice(image, 36, 5), (Bytes{0x1A, 0x08, 0x00, 0x00, 0x00}));
  // Length 8 covers only the counts.
  EXPECT_EQ(Slice(image, 36 + 26, 8), (Bytes{0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(AllFill(image, 36 + 34, 72));
  EXPECT_EQ(Slice(image, 72 + 13, 6), (Bytes{'B', '.', 'S', 'W', 'I', 0}));
  EXPECT_TRUE(AllFill(image, 72 + 34, 108));
}

TEST_F(MemoryImageTest, FollowsABlockThatFillsItsPageWithAWholePageOfFill) {
  // 34 + 49 × 4 + 2 × 13 = 256 bytes fill page 1 exactly, so the next boundary is 768; 499 is
  // where the last X Y Z row starts.
  const Bytes image = Build({folder_.Write("FULL.SWI", testing::ProgramWithRows(49, 2))}, 256);
  ASSERT_EQ(image.size(), 768u);
  EXPECT_EQ(Slice(image, 499, 13),
            (Bytes{0x07, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBE}));
  EXPECT_TRUE(AllFill(image, 512, 768));
}

TEST_F(MemoryImageTest, StoresTheLowByteOfTheXyzCountButLaysOutAllRows) {
  const std::string many = folder_.Write("MANY.SWI", testing::ProgramWithRows(0, 300));
  const std::string next = folder_.Write("NEXT.SWI", testing::ProgramWithRows(1, 0));
  const Bytes image = Build({many, next}, 256);
  EXPECT_EQ(Slice(image, 256 + 1, 4), (Bytes{0x44, 0x0F, 0x00, 0x00}));  // 8 + 300 x 13
  // The count byte holds 300's low byte, 44.
  EXPECT_EQ(image[256 + 33], 44);
  EXPECT_EQ(Slice(image, 14, 2), (Bytes{17, 0}));
  // All 300 rows are still laid out: 256 + 34 + 3900 = 4190 ends on page 16, so the next block
  // starts on page 17.
  EXPECT_EQ(image[17 * 256], 0x1A);
  // The next file's A B M N row follows that block's 34 fixed bytes.
  EXPECT_EQ(Slice(image, 17 * 256 + 34, 4), (Bytes{0x18, 0x17, 0x16, 0x15}));
}

TEST_F(MemoryImageTest, BuildsAHeaderAloneForNoFiles) {
  const Bytes image = Build({}, 256);
  ASSERT_EQ(image.size(), 256u);
  EXPECT_EQ(Slice(image, 0, 10), (Bytes{0x0A, 0, 0, 0, 0x01, 0, 0x00, 0, 0x00, 0x01}));
  EXPECT_TRUE(AllFill(image, 10, 256));
}

TEST_F(MemoryImageTest, FillsTheNameAndDateFieldsFromTheFile) {
  const std::string path = folder_.Write("Profile line 12.swi", "");
  testing::SetLocalWriteTime(path, 1975, 6, 1, 12, 0, 0);
  const Bytes image = Build({path}, 256);
  // The write time set here gives eight zero date bytes, and the long name with spaces is stored
  // in the short upper-case form.
  EXPECT_EQ(Slice(image, 256 + 5, 8), Bytes(8, 0x00));
  EXPECT_EQ(Slice(image, 256 + 13, 13),
            (Bytes{'P', 'R', 'O', 'F', 'I', 'L', '~', '1', '.', 'S', 'W', 'I', 0}));
}

TEST_F(MemoryImageTest, RefusesPageSizeZeroBeforeReadingAnyFile) {
  // Page size 0 fails on division before the missing file is opened.
  EXPECT_EQ(BuildError({folder_.Path("missing.swi")}, 0), "Division by zero");
  EXPECT_EQ(pageSizeQuestions_, 1);
}

TEST_F(MemoryImageTest, CountsAllFilesBeforeConvertingAnyRow) {
  const std::string badValue = folder_.Write("BAD.SWI", "# A B M N\r\n1 x 2 3 4\r\n");
  const std::string emptyLine = folder_.Write("EMPTY.SWI", "# X Y Z\r\n1 0 0 0\r\n\r\n");
  const std::string missing = folder_.Path("missing.swi");
  // The empty line is a counting error and wins over the first file's bad value, as the missing
  // file does; alone, the bad value is reported.
  EXPECT_EQ(BuildError({badValue, emptyLine}), "List index out of bounds (0)");
  EXPECT_EQ(BuildError({badValue, missing}), "Cannot open file " + missing);
  EXPECT_EQ(BuildError({badValue}), "'x' is not a valid integer value");
}

struct LocatedCase {
  const char* name;
  std::string text;
  std::string message;
  // Line number as the reader splits lines, counting from 1.
  std::int64_t line;
  // Field index, or -1 with an empty name when the error has no field.
  int field;
  std::string fieldName;
};

void PrintTo(const LocatedCase& c, std::ostream* out) {
  *out << c.name;
}

class LocatedErrors : public MemoryImageTest, public ::testing::WithParamInterface<LocatedCase> {};

// The error keeps the window's message and carries the file, the line as the reader splits lines,
// and the field where there is one.
TEST_P(LocatedErrors, CarryFileLineAndField) {
  const LocatedCase& c = GetParam();
  const std::string path = folder_.Write("BAD.SWI", c.text);
  try {
    Build({Example(), path}, 256);
    FAIL() << "built";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), c.message);
    EXPECT_EQ(error.Location().file, path);
    EXPECT_EQ(error.Location().line, c.line);
    EXPECT_EQ(error.Location().field, c.field);
    EXPECT_EQ(error.Location().fieldName, c.fieldName);
  }
}

// A lone CR, a lone LF and CR LF each end a line, and LF CR is two line ends. A tab is not a
// separator, so "\tx" is the point field and a tab-joined row is one field. The byte order mark
// does not stop the header from being recognised, and 1e39 is refused as a floating point value.
INSTANTIATE_TEST_SUITE_P(
    Files, LocatedErrors,
    ::testing::Values(LocatedCase{"BadM", "c\r\n# A B M N\r\n1 1 2 3 4\r\n2 1 2 x 4\r\n",
                                  "'x' is not a valid integer value", 4, 3, "M"},
                      LocatedCase{"LoneCrLines", "c\r# A B M N\r1 1 2 3 4\r\r1 2 3 4 5\r",
                                  "List index out of bounds (0)", 4, -1, ""},
                      LocatedCase{"LfAfterCrLf", "# X Y Z\r\n1 0 0 0\n2 0 0 0\r\n3 0 y 0\n",
                                  "'y' is not a valid floating point value", 4, 2, "Y"},
                      LocatedCase{"LfCrIsTwoLines", "# X Y Z\n\r\n", "List index out of bounds (0)",
                                  2, -1, ""},
                      LocatedCase{"MissingN", "# A B M N\r\n1 1 2 3\r\n",
                                  "List index out of bounds (4)", 2, 4, "N"},
                      LocatedCase{"BadPoint", "# X Y Z\r\n1 0 0 0\r\n\tx 0 0 0\r\n",
                                  "'\tx' is not a valid integer value", 3, 0, "point"},
                      LocatedCase{"TabRow", "# A B M N\r\n1\t1\t2\t3\t4\r\n",
                                  "List index out of bounds (1)", 2, 1, "A"},
                      LocatedCase{"ByteOrderMark", "\xEF\xBB\xBF# X Y Z\r\n1 0 0 1e39\r\n",
                                  "'1e39' is not a valid floating point value", 2, 3, "Z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryImageTest, ConvertsAllAbmnRowsOfAFileBeforeItsXyzRows) {
  const std::string path =
      folder_.Write("ORDER.SWI", "# X Y Z\r\n1 1,5 0 0\r\n# A B M N\r\n1 1 2 3 y\r\n");
  // The A B M N row's error is reported though its section comes after the X Y Z rows.
  EXPECT_EQ(BuildError({path}), "'y' is not a valid integer value");
}

TEST_F(MemoryImageTest, BuildsAnImageOfExactlyTheLimit) {
  // 256 + 34 + 130936 × 4 = 524034 bytes, whose next boundary is exactly kMaxImageBytes.
  const Bytes image = Build({folder_.Write("FULL.SWI", testing::ProgramWithRows(130936, 0))}, 256);
  EXPECT_EQ(image.size(), kMaxImageBytes);
}

// The rows do not hold numbers: converting any of them would report that instead.
TEST_F(MemoryImageTest, RefusesAnOversizedImageBeforeConvertingARow) {
  // 131000 rows give 524290 bytes, rounded up to 524544.
  std::string text = "# A B M N\r\n";
  for (int i = 0; i < 131000; ++i)
    text += "1 x\r\n";
  const std::string path = folder_.Write("HUGE.SWI", text);
  EXPECT_THAT(BuildError({path}), ::testing::AllOf(::testing::HasSubstr("524544 bytes"),
                                                   ::testing::HasSubstr("524288 bytes")));
  EXPECT_THROW(BuildImageOnly({path}), rtl::EImageLimit);
}

// A named pipe that gives its first reader one text and every later reader another, like a file
// that is rewritten between the counting and the converting of its rows.
class ChangingFile {
 public:
  ChangingFile(std::string path, std::string first, std::string later)
      : path_(std::move(path)), first_(std::move(first)), later_(std::move(later)) {
    // A write to a pipe whose reader has already closed must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    ::mkfifo(path_.c_str(), 0600);
    writer_ = std::thread([this] { Serve(); });
  }
  ~ChangingFile() {
    stop_ = true;
    // A reader lets the writer's pending open return, so that it sees the stop.
    const int unblock = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    ::close(unblock);
  }
  ChangingFile(const ChangingFile&) = delete;
  ChangingFile& operator=(const ChangingFile&) = delete;

 private:
  void Serve() {
    for (int reader = 0;; ++reader) {
      // Opening the pipe for writing waits until a reader opens it.
      const int pipe = ::open(path_.c_str(), O_WRONLY);
      // A failed open or a set stop ends the loop; the destructor's own open arrives here after
      // the stop.
      if (pipe < 0 || stop_) {
        ::close(pipe);
        return;
      }
      // Only the first reader, the counting pass, gets first_; every later reader gets later_.
      const std::string& text = reader == 0 ? first_ : later_;
      [[maybe_unused]] const ssize_t ignored = ::write(pipe, text.data(), text.size());
      ::close(pipe);
    }
  }

  std::string path_;
  std::string first_;
  std::string later_;
  // Atomic because the destructor sets it while the writer thread reads it.
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

TEST_F(MemoryImageTest, RefusesAFileWhoseRowsChangedAfterTheyWereCounted) {
  // Both directions: more rows at conversion than were counted, and fewer.
  for (const auto& [counted, converted] : {std::pair{1, 2}, std::pair{2, 1}}) {
    const std::string path = folder_.Path("PIPE" + std::to_string(counted) + ".SWI");
    const ChangingFile file(path, testing::ProgramWithRows(counted, 0),
                            testing::ProgramWithRows(converted, 0));
    EXPECT_EQ(BuildError({path}), "File " + path + " changed while the image was built");
  }
}

TEST_F(MemoryImageTest, BuildImageOnlyReportsOnlyErrors) {
  EXPECT_NO_THROW(BuildImageOnly({Example()}));
  // A missing file surfaces as EFOpenError.
  EXPECT_THROW(BuildImageOnly({folder_.Path("missing.swi")}), rtl::EFOpenError);
}

}  // namespace
}  // namespace vemrak
