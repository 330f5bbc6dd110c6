// Checking a program file completely: every error the reader would stop at, each bad row on its
// own, and what the reader accepts but a user almost certainly did not mean.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/row_counts.h"
#include "core/survey/electrode_arrays.h"

namespace vemrak {

enum class Severity { kError, kWarning };

struct Finding {
  Severity severity = Severity::kError;
  std::string code;       // short and stable, for scripts
  std::int64_t line = 0;  // counted from 1; 0 for the file as a whole
  int field = -1;         // counted from 0; -1 when the finding is about no one field
  std::string fieldName;
  std::string message;  // for an error, the reader's own message
  std::string advice;   // what to do about it
  // Later rows with the same finding, told once here: how many, and the line of the last.
  std::int64_t more = 0;
  std::int64_t lastLine = 0;
};

// Whether the reader itself stops at `finding` (the window's error box and the builder's
// error); the check's other errors are files the reader takes but that would not load as meant.
bool IsReaderError(const Finding& finding);

// One "# A B M N" row as written, with its line.
struct AbmnRow {
  std::int64_t line = 0;
  std::array<std::int32_t, 4> values{};
};

// One "# X Y Z" row as written, with its line.
struct XyzRow {
  std::int64_t line = 0;
  std::int32_t point = 0;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The geometric factor (in the coordinates' unit, metres) beyond which a measurement is warned
// about: the voltage it gives is too small to read.
inline constexpr double kDefaultMaxK = 100000.0;

struct CheckOptions {
  double maxK = kDefaultMaxK;
};

// The rows read as the measurements of a survey.
struct SurveySummary {
  std::size_t measurements = 0;       // A B M N rows with electrodes 0..255
  std::size_t currentInjections = 0;  // distinct current pairs, either polarity
  survey::ArrayCensus arrays;
  std::size_t reciprocalPairs = 0;
  std::optional<double> largestK;  // the largest |K| of the rows whose factor is finite
};

struct FileCheck {
  std::string path;
  std::vector<Finding> findings;  // in line order
  std::int64_t abmnSections = 0;
  std::int64_t xyzSections = 0;
  RowCounts rows;                 // as the reader counts them, bad rows included
  std::vector<AbmnRow> abmnRows;  // the rows that convert
  std::vector<XyzRow> xyzRows;    // the rows that convert
  SurveySummary survey;
  // Errors are what a load refuses (unless forced); warnings never stop it.
  bool HasErrors() const;
};

// Checks the bytes of a program file; `path` only names it.
FileCheck CheckProgramText(const std::string& path, std::string_view bytes,
                           const CheckOptions& options = {});

// Reads the file and checks it; a file that cannot be read gives one error finding.
FileCheck CheckProgramFile(const std::string& path, const CheckOptions& options = {});

}  // namespace vemrak
