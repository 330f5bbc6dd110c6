/*
 * Checks a program file's text the way the loader would read it, and records findings with a
 * severity, a code, a line and advice in a FileCheck. Checker takes the bytes once, line by line:
 * SectionTracker gives each line a role, and rows are converted with the reader's own conversions.
 * State carries across lines: the open section, a pending near-header line, the point numbers seen
 * so far and the separator findings. After the last line, Finish adds file-wide findings, sorts
 * them by line, hands the check to CheckMeasurements and then collapses runs of equal findings.
 * CheckProgramFile reads the file first and turns a read failure into a single finding.
 */
#include "core/image/program_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "core/image/header_likeness.h"
#include "core/image/line_splitter.h"
#include "core/image/measurement_check.h"
#include "core/image/program_fix.h"
#include "core/image/program_text.h"
#include "core/image/row_records.h"
#include "core/image/section_scan.h"
#include "platform/rtl/conversion.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/text_lines.h"

namespace vemrak {
namespace {

// Indices into this array are the section numbers used throughout: 0 for ABMN, 1 for XYZ.
constexpr std::array<std::string_view, 2> kHeaders{kAbmnHeader, kXyzHeader};
// The stored XYZ count keeps 8 bits, so 255 is the most it holds unchanged.
constexpr std::int64_t kMaxStoredXyzCount = 255;
constexpr std::int32_t kLowestElectrode = 1;
constexpr std::int32_t kHighestElectrode = 255;
constexpr std::int32_t kHighestPoint = 255;
// A text file has few control characters; more than one byte in this many says it is no text.
constexpr std::size_t kControlShareDivisor = 10;

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Tab, line feed, carriage return, vertical tab and form feed count as text; other bytes below
// 0x20, and DEL, count as control.
bool IsControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') || c == 0x7F;
}

std::string RowShapeAdvice(std::size_t header) {
  return header == 0 ? "A row is a label and the values A B M N, separated by single spaces."
                     : "A row is the point number and X Y Z, separated by single spaces.";
}

// Whether `line` reads as a row of the section `header` names, with its fields separated by
// any blanks: a row that a near-miss header would lose.
// A spreadsheet's separators, and how a message names them; the comma last, as files separated by
// semicolons often write decimal commas.
struct ForeignSeparator {
  char character;
  const char* plural;
};
constexpr std::array<ForeignSeparator, 3> kForeignSeparators{
    {{'\t', "tabs"}, {';', "semicolons"}, {',', "commas"}}};
// Columns aligned with several spaces, as a text editor or a fixed-width export writes them.
constexpr ForeignSeparator kAlignedColumns{' ', "several spaces (aligned columns)"};

// What mends every kind of row the format cannot read as it stands.
constexpr char kFixAdvice[] =
    "run 'vemrak2 check --fix -o FIXED.swi FILE', which writes the file mended";

// The separator that splits `line` into at least a whole row of its section, if one does.
const ForeignSeparator* SeparatorOfRow(std::string_view line, std::size_t header) {
  // A whole ABMN row is a label and four values; an XYZ row is a point and three coordinates.
  const std::size_t fieldsNeeded = header == 0 ? 5 : 4;
  // Separators are tried in order and the first that gives enough fields wins, so a semicolon row
  // with decimal commas is taken as separated by semicolons.
  for (const ForeignSeparator& separator : kForeignSeparators) {
    FieldList fields;
    LineSplitter(line, SeparatorSet{separator.character}, fields);
    if (static_cast<std::size_t>(fields.Count()) >= fieldsNeeded) return &separator;
  }
  // Words are counted only when a double space occurs somewhere, so a row separated by single
  // spaces is never called aligned. Words are runs of non-spaces.
  if (line.find("  ") != std::string_view::npos) {
    std::size_t words = 0;
    for (std::size_t pos = 0; pos < line.size();) {
      while (pos < line.size() && line[pos] == ' ')
        ++pos;
      if (pos < line.size()) ++words;
      while (pos < line.size() && line[pos] != ' ')
        ++pos;
    }
    if (words >= fieldsNeeded) return &kAlignedColumns;
  }
  return nullptr;
}

// Merges a finding into the one the line before holds alike, so that a run of equal findings on
// consecutive lines is told once, with a count.
std::vector<Finding> CollapseRuns(std::vector<Finding> findings) {
  std::vector<Finding> collapsed;
  // Open runs are keyed by everything except the line, so equal findings on different lines can
  // meet.
  std::map<std::tuple<Severity, std::string, int, std::string, std::string>, std::size_t> open;
  for (Finding& finding : findings) {
    auto key = std::make_tuple(finding.severity, finding.code, finding.field, finding.message,
                               finding.advice);
    const auto found = open.find(key);
    if (finding.line > 0 && found != open.end()) {
      Finding& run = collapsed[found->second];
      if (std::max(run.line, run.lastLine) + 1 == finding.line) {
        run.more += 1 + finding.more;
        run.lastLine = std::max(finding.line, finding.lastLine);
        continue;
      }
    }
    // Otherwise the finding starts a new run, which replaces the older one as the open run for its
    // key.
    open[std::move(key)] = collapsed.size();
    collapsed.push_back(std::move(finding));
  }
  return collapsed;
}

bool LooksLikeRow(std::string_view line, std::string_view header) {
  // Words are split on any blank, not only on the reader's single spaces.
  const std::vector<std::string_view> words = BlankWords(line);
  const bool abmn = header == kAbmnHeader;
  if (words.size() < (abmn ? 5u : 4u)) return false;
  try {
    // ABMN field 0 is the label and is not checked; the four values must be integers. XYZ needs an
    // integer point and three floats. Any conversion exception means the line is not a row.
    if (abmn) {
      for (std::size_t i = 1; i <= 4; ++i)
        rtl::StrToInt(words[i]);
    } else {
      rtl::StrToInt(words[0]);
      for (std::size_t i = 1; i <= 3; ++i)
        rtl::StrToFloat(words[i]);
    }
  } catch (const rtl::Exception&) {
    return false;
  }
  return true;
}

class Checker {
 public:
  Checker(const std::string& path, std::string_view bytes, const CheckOptions& options)
      : bytes_(bytes), options_(options), tracker_(kHeaders) {
    check_.path = path;
  }

  FileCheck Run() {
    // CheckBytes runs before the UTF-16 return, so that fault is recorded.
    CheckBytes();
    // UTF-16 text read byte by byte says nothing more that would help: it is told once.
    if (IsUtf16Text(bytes_)) return std::move(check_);
    // Reading starts after any byte-order mark, which CheckBytes has already warned about.
    std::size_t pos = rtl::ByteOrderMarkLength(bytes_);
    std::string_view line;
    while (rtl::NextLine(bytes_, pos, line)) {
      ++number_;
      // lineEnd_ is the offset just past the current line's text; ReportNul compares it with the
      // stop position.
      lineEnd_ = static_cast<std::size_t>(line.data() - bytes_.data()) + line.size();
      TakeLine(line);
    }
    // A section or near header still open at the end of the file is closed as it would be at a
    // header.
    CloseSection();
    CloseNearHeader();
    // A stop before the last byte is reported as a NUL byte that ends the text.
    if (pos < bytes_.size()) ReportNul(pos);
    Finish();
    return std::move(check_);
  }

 private:
  // field -1 means the finding names no column.
  void Add(Severity severity, std::string code, std::int64_t line, std::string message,
           std::string advice, int field = -1, std::string fieldName = {}) {
    check_.findings.push_back({severity, std::move(code), line, field, std::move(fieldName),
                               std::move(message), std::move(advice)});
  }

  void Warn(std::string code, std::int64_t line, std::string message, std::string advice) {
    Add(Severity::kWarning, std::move(code), line, std::move(message), std::move(advice));
  }

  // What the reader takes without complaint but would not load as meant.
  void Fault(std::string code, std::int64_t line, std::string message, std::string advice) {
    Add(Severity::kError, std::move(code), line, std::move(message), std::move(advice));
  }

  void CheckBytes() {
    // Counts every control byte in the file, including any after a NUL.
    const std::size_t controls =
        static_cast<std::size_t>(std::count_if(bytes_.begin(), bytes_.end(), [](char c) {
          return IsControl(static_cast<unsigned char>(c));
        }));
    // UTF-16 text is told in place of the control share. Otherwise, more than one control byte in
    // ten makes the file no text: 5 controls in 40 bytes gives 50 > 40.
    if (IsUtf16Text(bytes_))
      Fault("utf-16", 0,
            "the file is UTF-16 text (two bytes a character, as some editors save \"Unicode\"), "
            "which the reader takes for something else",
            std::string("Save it as plain ASCII text, or ") + kFixAdvice + ".");
    else if (controls > 0 && controls * kControlShareDivisor > bytes_.size())
      Fault("not-text", 0,
            std::to_string(controls) + " of its " + std::to_string(bytes_.size()) +
                " bytes are control characters, so it is no text file",
            "Choose the .swi program file, not a memory image or other binary file.");
    if (rtl::ByteOrderMarkLength(bytes_) > 0)
      Warn("byte-order-mark", 1, "the file starts with a UTF-8 byte-order mark, which is skipped",
           "Save the file as plain ASCII text, without a byte-order mark.");
  }

  void TakeLine(std::string_view line) {
    // Only the number of lines with bytes beyond ASCII and the first such line are kept; Finish
    // reports them once.
    if (std::any_of(line.begin(), line.end(), [](char c) { return c & 0x80; })) {
      if (nonAsciiLines_ == 0) firstNonAscii_ = number_;
      ++nonAsciiLines_;
    }
    const LineRole role = tracker_.Take(line);
    // A header or a line "#" ends the open section and any pending near header before the new line
    // is taken.
    if (role == LineRole::kHeader || role == LineRole::kEnd) {
      CloseSection();
      CloseNearHeader();
    }
    // A real header line is never checked as a near header.
    if (role != LineRole::kHeader) LookForNearHeader(line, role);
    switch (role) {
      case LineRole::kHeader:
        OpenSection(*tracker_.OpenSection());
        break;
      case LineRole::kEmptyRow:
        // An empty line inside a section counts as a row, so the section is not reported empty. It
        // is an error worded as the reader's own failure.
        ++sectionRows_;
        Add(Severity::kError, "empty-line", number_, "List index out of bounds (0)",
            "Remove the empty line, or end the section before it with a line \"#\".");
        break;
      case LineRole::kRow:
        ++sectionRows_;
        CheckRow(*tracker_.OpenSection(), line);
        break;
      case LineRole::kOutside:
        // Lines outside a section after a near header are tallied as the rows that header would
        // lose. The near header's own line and empty lines are passed over, and a line that ends a
        // section ends the tally.
        if (nearHeader_ && nearHeader_->line != number_ && !line.empty()) {
          if (EndsSection(line)) {
            CloseNearHeader();
          } else if (LooksLikeRow(line, nearHeader_->header)) {
            ++nearHeader_->ignoredRows;
          } else if (const ForeignSeparator* separator =
                         SeparatorOfRow(line, nearHeader_->header == kAbmnHeader ? 0 : 1)) {
            // A whole sheet saved with semicolons: its rows are rows all the same.
            ++nearHeader_->ignoredRows;
            nearHeader_->separated = separator->plural;
          }
        }
        break;
      case LineRole::kEnd:
        break;
    }
  }

  void OpenSection(std::size_t header) {
    // section_ keeps the header index and line for the empty-section warning, and the row count
    // restarts.
    ++(header == 0 ? check_.abmnSections : check_.xyzSections);
    section_ = {header, number_};
    sectionRows_ = 0;
  }

  void CloseSection() {
    // A section is empty only if neither rows nor empty lines followed its header.
    if (section_ && sectionRows_ == 0)
      Warn("empty-section", section_->line,
           "the section " + Quoted(kHeaders[section_->header]) + " has no rows",
           "Add its rows, or remove the header.");
    section_.reset();
  }

  void LookForNearHeader(std::string_view line, LineRole role) {
    // Only lines that resemble a header without being one are followed further.
    const std::optional<std::string_view> header = ResembledHeader(line);
    if (!header) return;
    // A new near header first closes the pending one, so each reports its own rows.
    CloseNearHeader();
    // A near header inside a section is read as one of its rows and gathers no lines under it, so
    // it is warned at once.
    if (role == LineRole::kRow) {
      Warn("near-header", number_,
           Quoted(line) + " is no section header, and it stands as a row in the section before it",
           "Write the header exactly " + Quoted(*header) +
               ": upper case, single spaces, nothing before or after it.");
      return;
    }
    nearHeader_ = NearHeader{number_, std::string(line), std::string(*header), 0, {}};
  }

  // Example: three rows under it give "so the 3 rows under it are ignored", an error.
  void CloseNearHeader() {
    if (!nearHeader_) return;
    const NearHeader& near = *nearHeader_;
    // Rows that would be lost make it an error; a comment that only resembles a header is not.
    Add(near.ignoredRows > 0 ? Severity::kError : Severity::kWarning, "near-header", near.line,
        Quoted(near.text) + " is no section header, so the " + std::to_string(near.ignoredRows) +
            " row" + (near.ignoredRows == 1 ? "" : "s") + " under it " +
            (near.ignoredRows == 1 ? "is" : "are") + " ignored" +
            (near.separated.empty() ? "" : " (their fields separated by " + near.separated + ")"),
        "Write the header exactly " + Quoted(near.header) +
            ": upper case, single spaces, nothing before or after it" +
            (near.separated.empty()
                 ? std::string(".")
                 : std::string(", and single spaces between the fields, or ") + kFixAdvice + "."));
    nearHeader_.reset();
  }

  void CheckRow(std::size_t header, std::string_view line) {
    // fields_ is split as the reader splits, and it is reused for every row.
    LineSplitter(line, kFieldSeparators, fields_);
    if (header == 0) {
      ++check_.rows.abmn;
      CheckAbmnRow(header, line);
    } else {
      ++check_.rows.xyz;
      // The 256th XYZ row is the first the stored count cannot hold; xyz-count-wraps is told on
      // its line.
      if (check_.rows.xyz == kMaxStoredXyzCount + 1) wrapLine_ = number_;
      CheckXyzRow(header, line);
    }
  }

  void WarnBlanks(std::string_view line) {
    // Only blanks other than the space are warned, since the reader splits on its own separators.
    if (std::any_of(line.begin(), line.end(), [](char c) { return IsBlank(c) && c != ' '; }))
      Warn("blank-separator", number_,
           "the row holds a tab or other blank, which the reader takes as part of a field",
           "Separate the fields by single spaces.");
  }

  // A row that fails because its fields are separated as a spreadsheet saves them: told once per
  // file and separator, with the line of the first such row and a count of the others.
  bool TakeSeparatedRow(std::size_t header, std::string_view line) {
    // A row no foreign separator explains is left to the caller's own error.
    const ForeignSeparator* separator = SeparatorOfRow(line, header);
    if (!separator) return false;
    // emplace keeps the index of the first finding for each separator character. The index stays
    // valid because findings are only appended until Finish sorts them.
    const auto [found, first] =
        separatedRows_.emplace(separator->character, check_.findings.size());
    if (!first) {
      Finding& finding = check_.findings[found->second];
      ++finding.more;
      finding.lastLine = number_;
      return true;
    }
    Add(Severity::kError, "separator", number_,
        std::string("the fields are separated by ") + separator->plural +
            "; the format needs single spaces",
        std::string("Replace the ") + separator->plural +
            " between the fields by single spaces, or " + kFixAdvice + ".");
    return true;
  }

  void AddRowError(std::size_t header, const rtl::Exception& error, std::string code,
                   std::string advice) {
    const rtl::ErrorLocation& where = error.Location();
    // An EStringListError means the row has fewer fields than the reader asks for.
    if (dynamic_cast<const rtl::EStringListError*>(&error)) {
      code = "missing-field";
      advice = RowShapeAdvice(header);
    }
    Add(Severity::kError, std::move(code), number_, error.Message(), std::move(advice), where.field,
        where.fieldName);
  }

  void CheckAbmnRow(std::size_t header, std::string_view line) {
    try {
      // Converting first, as the reader does, decides whether the row loads. A failure that a
      // foreign separator explains becomes the file's one separator finding for that separator,
      // not a per-row error.
      ConvertAbmnRow(fields_);
    } catch (const rtl::Exception& error) {
      if (TakeSeparatedRow(header, line)) return;
      WarnBlanks(line);
      AddRowError(header, error, "bad-integer",
                  "Write A, B, M and N as whole numbers (decimal, or hexadecimal after \"$\" or "
                  "\"0x\").");
      return;
    }
    WarnBlanks(line);
    AbmnRow row{number_, {}};
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      // Field 0 is the label; fields 1 to 4 are A, B, M and N, which the conversion has shown to
      // parse.
      row.values[i] = rtl::StrToInt(fields_.At(static_cast<int>(i) + 1));
      CheckElectrode(row.values[i], static_cast<int>(i));
    }
    check_.abmnRows.push_back(row);
  }

  void CheckElectrode(std::int32_t value, int index) {
    const char* name = kAbmnFieldNames[static_cast<std::size_t>(index)];
    // The remote-byte warning can stand beside a range error for the same value.
    if (SharesRemoteByte(value))
      Add(Severity::kWarning, "remote-byte", number_,
          std::string(name) + " is " + std::to_string(value) +
              ", stored as the byte 0x80 that also stands for 0, the remote electrode: the "
              "instrument reads both alike",
          "Number the electrodes so that none is " + std::to_string(value) +
              ", or check that the instrument takes it as meant.",
          index + 1, name);
    // 0 is the remote electrode of pole arrays.
    if (value == survey::kRemote || (value >= kLowestElectrode && value <= kHighestElectrode))
      return;
    // AbmnByte gives the byte stored for the value; when that equals the byte for 0, the message
    // says so.
    const std::string stored = std::to_string(AbmnByte(value));
    std::string message = std::string(kAbmnFieldNames[static_cast<std::size_t>(index)]) + " is " +
                          std::to_string(value) + ", outside 0..255: it is stored as the byte " +
                          stored;
    if (AbmnByte(value) == AbmnByte(0)) message += ", as 0 (the remote electrode) is";
    // A typo that silently becomes another electrode: the load refuses it.
    Add(Severity::kError, "electrode-range", number_, message,
        "Number the electrodes from 1 to 255, 0 for the remote electrode.", index + 1,
        kAbmnFieldNames[static_cast<std::size_t>(index)]);
  }

  void CheckXyzRow(std::size_t header, std::string_view line) {
    XyzRecord record;
    try {
      record = ConvertXyzRow(fields_);
    } catch (const rtl::Exception& error) {
      if (TakeSeparatedRow(header, line)) return;
      WarnBlanks(line);
      // Field 0 or below means the point number or the row's shape failed. A coordinate field is
      // then told apart as either out of single range or unreadable.
      const int field = error.Location().field;
      if (field <= 0 || dynamic_cast<const rtl::EStringListError*>(&error))
        AddRowError(header, error, "bad-integer",
                    "Write the point number as a whole number from 0 to 255.");
      else if (BeyondSingle(fields_.At(field)))
        AddRowError(header, error, "single-range",
                    "The instrument stores singles: keep coordinates below 3.4e38 in size.");
      else
        AddRowError(header, error, "bad-number",
                    "Write a number with \".\" as the decimal point, such as 12.5 or -3e2.");
      return;
    }
    WarnBlanks(line);
    // The point number is parsed again from field 0, as only the record holds the coordinates.
    const XyzRow row{number_, rtl::StrToInt(fields_.At(0)), record.x, record.y, record.z};
    CheckPoint(row.point);
    // Each coordinate is compared with its single-precision value as written.
    for (int i = 1; i <= 3; ++i)
      CheckPrecision(fields_.At(i), i);
    check_.xyzRows.push_back(row);
  }

  // The row's conversion already failed for this field, so a plain parse that succeeds means the
  // number is well written but beyond what a single holds.
  static bool BeyondSingle(std::string_view field) {
    try {
      rtl::StrToFloat(field);
      return true;
    } catch (const rtl::EConvertError&) {
      return false;
    }
  }

  void CheckPoint(std::int32_t point) {
    // The point is still recorded; only its low byte is stored, so 300 becomes 44.
    if (point < 0 || point > kHighestPoint)
      Add(Severity::kWarning, "point-range", number_,
          "point number " + std::to_string(point) + " is outside 0..255 and is stored as " +
              std::to_string(point & 0xFF),
          "Number the points from 0 to 255.", 0, "point");
    // emplace keeps the first line of each point, so a repeat names the first line, not the
    // previous one.
    const auto [earlier, first] = pointLines_.emplace(point, number_);
    if (!first)
      Add(Severity::kWarning, "point-repeat", number_,
          "point number " + std::to_string(point) + " already stands on line " +
              std::to_string(earlier->second),
          "Give every point a number of its own.", 0, "point");
  }

  void CheckPrecision(std::string_view field, int index) {
    const std::string_view name = kXyzFieldNames[static_cast<std::size_t>(index)];
    // SingleMoveText gives an empty string when storing the value as a single keeps it as written.
    const std::string moved = SingleMoveText(name, field, rtl::StrToFloat(field));
    if (moved.empty()) return;
    Add(Severity::kWarning, "single-precision", number_, moved,
        "Subtract a local origin from the coordinates (local coordinates keep about 7 "
        "significant digits).",
        index, std::string(name));
  }

  void ReportNul(std::size_t pos) {
    // If the NUL follows directly on the last line read, it is on that line; otherwise it is on
    // the next. The count after it leaves out the NUL itself: 10 bytes with the NUL at offset 6
    // leave 3.
    const std::int64_t line = (number_ > 0 && lineEnd_ == pos) ? number_ : number_ + 1;
    Fault("nul-byte", line,
          "a NUL byte ends the text here; the " + std::to_string(bytes_.size() - pos - 1) +
              " bytes after it are not read",
          "Remove the NUL byte and save the file as plain text.");
  }

  // A point numbered 0 beside rows that use electrode 0: a file counted from 0, as Python's
  // arrays count, whose first electrode the instrument would take for the remote electrode.
  void WarnCountedFromZero() {
    const auto zeroPoint = pointLines_.find(0);
    if (zeroPoint == pointLines_.end()) return;
    const auto zeroRow =
        std::find_if(check_.abmnRows.begin(), check_.abmnRows.end(), [](const AbmnRow& row) {
          return std::find(row.values.begin(), row.values.end(), survey::kRemote) !=
                 row.values.end();
        });
    if (zeroRow == check_.abmnRows.end()) return;
    // The warning stands on the line of point 0 and names the first row that uses electrode 0.
    Warn("counted-from-zero", zeroPoint->second,
         "point 0 is given, and rows use electrode 0 beside the others (the first on line " +
             std::to_string(zeroRow->line) +
             "): the file seems counted from 0, and the instrument takes electrode 0 for the "
             "remote electrode, so those rows become pole measurements",
         "Number the points and electrodes from 1, keeping 0 for the remote electrode; 'vemrak2 "
         "convert --first-electrode 0' renumbers CSV rows and unified files counted from 0.");
  }

  void Finish() {
    if (nonAsciiLines_ > 0)
      Warn("non-ascii", firstNonAscii_,
           "bytes beyond ASCII on " + std::to_string(nonAsciiLines_) + " line" +
               (nonAsciiLines_ == 1 ? "" : "s") + ", the first here",
           "Keep headers and rows to ASCII; the reader takes bytes as they are.");
    // The warning stands on the first row the count cannot hold; 300 rows store 44.
    if (check_.rows.xyz > kMaxStoredXyzCount)
      Warn("xyz-count-wraps", wrapLine_,
           std::to_string(check_.rows.xyz) +
               " \"# X Y Z\" rows, more than 255: the stored count keeps only its low 8 bits (" +
               std::to_string(check_.rows.xyz & 0xFF) + ")",
           "Split the points over files of at most 255 \"# X Y Z\" rows each.");
    WarnCountedFromZero();
    // no-section and no-rows never both appear, since rows are only counted inside sections.
    if (check_.abmnSections + check_.xyzSections == 0)
      Fault("no-section", 0,
            "no line is exactly \"# A B M N\" or \"# X Y Z\", so the file gives a block with no "
            "rows",
            "Add the section headers, each on a line of its own, exactly as written here.");
    else if (check_.rows.abmn + check_.rows.xyz == 0)
      Fault("no-rows", 0,
            "the sections hold no row, so the file gives a block with no rows, and a load "
            "replaces the instrument's programs with it",
            "Add the rows under their headers, with no line \"#\" between a header and its "
            "rows.");
    std::stable_sort(check_.findings.begin(), check_.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    CheckMeasurements(check_, options_.maxK);
    // Collapsing comes last, so measurement warnings on consecutive lines collapse as well.
    check_.findings = CollapseRuns(std::move(check_.findings));
  }

  struct OpenedSection {
    std::size_t header = 0;
    std::int64_t line = 0;
  };
  struct NearHeader {
    std::int64_t line = 0;
    std::string text;
    std::string header;
    std::int64_t ignoredRows = 0;
    std::string separated;  // how the fields of rows under it are separated, if not by spaces
  };

  // A view only: the caller's bytes must outlive the Checker.
  std::string_view bytes_;
  CheckOptions options_;
  SectionTracker tracker_;
  FileCheck check_;
  FieldList fields_;
  std::int64_t number_ = 0;
  std::size_t lineEnd_ = 0;
  std::optional<OpenedSection> section_;
  std::int64_t sectionRows_ = 0;
  std::optional<NearHeader> nearHeader_;
  // Point number to the first line it stands on.
  std::map<std::int32_t, std::int64_t> pointLines_;
  std::map<char, std::size_t> separatedRows_;  // separator, index of its finding
  std::int64_t nonAsciiLines_ = 0;
  std::int64_t firstNonAscii_ = 0;
  std::int64_t wrapLine_ = 0;
};

}  // namespace

bool FileCheck::HasErrors() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Severity::kError; });
}

// The codes of rows the reader itself cannot take, plus an unreadable file; only findings of error
// severity count.
bool IsReaderError(const Finding& finding) {
  constexpr std::string_view kReaderCodes[] = {"bad-integer",   "bad-number", "single-range",
                                               "missing-field", "empty-line", "cannot-read",
                                               "separator"};
  return finding.severity == Severity::kError &&
         std::find(std::begin(kReaderCodes), std::end(kReaderCodes), finding.code) !=
             std::end(kReaderCodes);
}

FileCheck CheckProgramText(const std::string& path, std::string_view bytes,
                           const CheckOptions& options) {
  return Checker(path, bytes, options).Run();
}

FileCheck CheckProgramFile(const std::string& path, const CheckOptions& options) {
  std::string bytes;
  try {
    bytes = rtl::ReadWholeFile(path);
  } catch (const rtl::Exception& error) {
    FileCheck check;
    check.path = path;
    check.findings.push_back({Severity::kError,
                              "cannot-read",
                              0,
                              -1,
                              {},
                              error.Message(),
                              "Check the file's name and that you may read it."});
    return check;
  }
  return CheckProgramText(path, bytes, options);
}

}  // namespace vemrak
