/*
 * Recognizes near-misses of the two section headers, so that a caller can tell a line was meant as
 * one. A candidate line is split into upper-case words, with blanks and common punctuation as
 * separators, and is compared with each header's letters in two ways: its words joined from the
 * start reach exactly the letters at a word boundary, or all its words joined equal the letters
 * with one of them left out.
 */
#include "core/image/header_likeness.h"

#include <array>
#include <string>
#include <vector>

#include "core/image/section_scan.h"

namespace vemrak {
namespace {

constexpr std::array<std::string_view, 2> kHeaders{kAbmnHeader, kXyzHeader};

// The header's letters, "ABMN" or "XYZ".
std::string HeaderLetters(std::string_view header) {
  std::string letters;
  // The header's first character is skipped, and the rest, with blanks removed, gives its letters.
  for (const char c : header.substr(1))
    if (!IsBlank(c)) letters += c;
  return letters;
}

// Punctuation that people put between a header's letters ("# X,Y,Z", "# A;B;M;N").
bool IsPunctuation(char c) {
  return std::string_view(",;.:/|_-").find(c) != std::string_view::npos;
}

std::vector<std::string> UpperWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (!IsBlank(c) && !IsPunctuation(c)) {
      // Only ASCII a to z are upper-cased; other bytes are kept as they are.
      word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool BeginsWithLetters(const std::vector<std::string>& words, const std::string& letters) {
  std::string joined;
  for (const std::string& word : words) {
    joined += word;
    // Words are joined until they reach the letters' length: "XYZ (M)" matches at XYZ, while "XY1
    // Z" reaches three letters at XY1 and fails.
    if (joined == letters) return true;
    if (joined.size() >= letters.size()) return false;
  }
  return false;
}

bool LacksOneLetter(const std::vector<std::string>& words, const std::string& letters) {
  std::string joined;
  for (const std::string& word : words)
    joined += word;
  for (std::size_t i = 0; i < letters.size(); ++i)
    if (joined == letters.substr(0, i) + letters.substr(i + 1)) return true;
  return false;
}

}  // namespace

bool IsBlank(char c) {
  // Unlike the exchange readers' space test, CR and LF are not blanks here.
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::optional<std::string_view> ResembledHeader(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start]))
    ++start;
  if (start == line.size() || line[start] != '#') return std::nullopt;
  const std::vector<std::string> words = UpperWords(line.substr(start + 1));
  for (const std::string_view header : kHeaders) {
    // Only a line equal to the header byte for byte is excluded.
    if (line == header) return std::nullopt;
    const std::string letters = HeaderLetters(header);
    if (BeginsWithLetters(words, letters) || LacksOneLetter(words, letters)) return header;
  }
  return std::nullopt;
}

std::vector<std::string_view> BlankWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsBlank(line[pos]))
      ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos]))
      ++pos;
    if (pos > start) words.push_back(line.substr(start, pos - start));
  }
  return words;
}

}  // namespace vemrak
