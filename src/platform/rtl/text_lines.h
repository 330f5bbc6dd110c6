// Breaking single-byte text into lines, in memory or streamed from a file. A line ends at CR LF, a
// lone CR or a lone LF; the text ends at its end or at the first NUL byte; a line end at the very
// end of the text adds no empty line. A UTF-8 byte-order mark at the start of a file is no part of
// its first line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// The length of the UTF-8 byte-order mark that `text` starts with: 3, or 0 when it has none.
std::size_t ByteOrderMarkLength(std::string_view text);

// Hands out the line that starts at `pos` in the complete text `text` and moves `pos` past its
// line end. False, with `pos` unchanged, once the text has ended.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line);

// All bytes of the file, NUL bytes and all, opened as TextFileReader opens it. Throws EFOpenError
// "Cannot open file <path>" and EReadError "Cannot read file <path>".
std::string ReadWholeFile(const std::string& path);

// Reads a file piece by piece, so that a file of any length costs one piece of memory plus its
// longest line.
class TextFileReader {
 public:
  // Throws EFOpenError "Cannot open file <path>" when the file cannot be opened for reading.
  explicit TextFileReader(const std::string& path);
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // The next line, valid until the next call; false at the end of the text. Throws EReadError
  // "Cannot read file <path>" when the system fails to deliver the file's bytes.
  bool Next(std::string_view& line);

 private:
  // True once the buffer holds a whole line from `start_`, ending at `end`, or the file has been
  // read to its end.
  bool FindWholeLine(std::size_t& end);
  void ReadMore();

  std::string path_;
  int descriptor_ = -1;
  std::vector<char> buffer_;
  std::size_t start_ = 0;    // first byte not yet handed out
  std::size_t end_ = 0;      // end of the bytes read so far
  std::size_t scanned_ = 0;  // bytes from start_ already known to hold no line end
  bool atEnd_ = false;
  bool firstLine_ = true;
};

}  // namespace rtl
