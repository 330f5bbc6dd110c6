#include "platform/rtl/text_lines.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/errors.h"

namespace rtl {
namespace {

constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr auto kEndsLine = [] {
  std::array<bool, 256> table{};
  table['\r'] = table['\n'] = table['\0'] = true;
  return table;
}();

bool EndsLine(char c) {
  return kEndsLine[static_cast<unsigned char>(c)];
}

// The first CR, LF or NUL at or after `from`, or the end of the text.
std::size_t FindLineEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && !EndsLine(text[from]))
    ++from;
  return from;
}

// Moves past the line end at `end`: CR, LF or CR LF. A NUL stays, as it ends the text.
std::size_t SkipLineEnd(std::string_view text, std::size_t end) {
  if (end < text.size() && text[end] == '\r') ++end;
  if (end < text.size() && text[end] == '\n') ++end;
  return end;
}

// Only files and pipes hold text. A folder opens on this system but reads as nothing; a device
// may block the opening or the reading for ever (a terminal, a serial port) or pass for an empty
// file (/dev/null, /dev/zero).
bool HoldsText(const struct stat& status) {
  return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode);
}

int OpenForReading(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !HoldsText(status))
    throw EFOpenError("Cannot open file " + path);
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) throw EFOpenError("Cannot open file " + path);
  if (::fstat(descriptor, &status) != 0 || !HoldsText(status)) {
    ::close(descriptor);
    throw EFOpenError("Cannot open file " + path);
  }
  return descriptor;
}

}  // namespace

std::size_t ByteOrderMarkLength(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size() || text[pos] == '\0') return false;
  const std::size_t end = FindLineEnd(text, pos);
  line = text.substr(pos, end - pos);
  pos = SkipLineEnd(text, end);
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  const int descriptor = OpenForReading(path);
  std::string bytes;
  std::array<char, kReadPiece> piece;
  for (;;) {
    const ssize_t count = ::read(descriptor, piece.data(), piece.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(descriptor);
      throw EReadError("Cannot read file " + path);
    }
    if (count == 0) break;
    bytes.append(piece.data(), static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return bytes;
}

TextFileReader::TextFileReader(const std::string& path)
    : path_(path), descriptor_(OpenForReading(path)), buffer_(kReadPiece) {}

TextFileReader::~TextFileReader() {
  ::close(descriptor_);
}

bool TextFileReader::Next(std::string_view& line) {
  std::size_t end = 0;
  while (!FindWholeLine(end))
    ReadMore();
  const std::string_view text(buffer_.data(), end_);
  if (start_ >= end_ || text[start_] == '\0') return false;
  line = text.substr(start_, end - start_);
  // The mark holds no line end, so a file that starts with it has it whole in its first line.
  if (firstLine_) line.remove_prefix(ByteOrderMarkLength(line));
  firstLine_ = false;
  start_ = SkipLineEnd(text, end);
  scanned_ = 0;
  return true;
}

bool TextFileReader::FindWholeLine(std::size_t& end) {
  const std::string_view text(buffer_.data(), end_);
  end = FindLineEnd(text, start_ + scanned_);
  // A CR needs the byte after it, which may be the LF of the same line end.
  if (end < end_ && (text[end] != '\r' || end + 1 < end_)) return true;
  scanned_ = end - start_;
  return atEnd_;
}

void TextFileReader::ReadMore() {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  ssize_t count = 0;
  do {
    count = ::read(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
  } while (count < 0 && errno == EINTR);
  if (count < 0) throw EReadError("Cannot read file " + path_);
  if (count == 0) atEnd_ = true;
  end_ += static_cast<std::size_t>(count);
}

}  // namespace rtl
