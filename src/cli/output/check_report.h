// What "check" (and a refused load) prints about program files: one line per finding, compiler
// style, a summary per file and for the whole image, or all of it as JSON.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/image/image_summary.h"
#include "core/image/load_screening.h"
#include "core/image/program_check.h"

namespace vemrak::cli {

// The name the instrument shows for a file: its short (8.3) name as the image stores it; empty
// when it cannot be had.
std::string ShownName(const std::string& path);

// A warning line for each pair of files whose shown names differ only in their "~N" part, so
// that in the field only that part tells them apart.
std::vector<std::string> ShortNameClashes(const std::vector<std::string>& paths);

// One line per file: its sections, rows, block length, start page and the name shown.
std::string FileSummaryLine(const FileCheck& check, std::uint64_t blockBytes,
                            std::uint64_t startPage);

// One line on the file's rows as a survey: "19 current injections; dipole-dipole a=1 n=1-6: 111
// rows, other: 3 rows; 0 reciprocal pairs; largest |K| 1055.6"; empty for a file without rows.
std::string SurveySummaryLine(const FileCheck& check);

// The image's bytes, pages and share of the instrument's memory.
std::string ImageSummaryLine(const ImageSummary& image);

// Everything as one JSON document: files with their findings and summaries, the image, and the
// counts of errors and warnings.
std::string CheckJson(std::span<const FileCheck> checks, const ImageSummary& image);

}  // namespace vemrak::cli
