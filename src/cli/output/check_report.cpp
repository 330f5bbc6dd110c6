/*
 * Formats the results of checking program files as compiler-style text lines and as one JSON
 * document. There is a line per file, a survey line, a line for the whole image, and a warning for
 * each pair of clashing short names. CheckJson pairs each check, by position, with the image
 * summary's per-file block length and start page. It counts errors and warnings from every
 * finding, and counts an image size problem as one more error.
 */
#include "cli/output/check_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>

#include <regex>

#include "core/image/image_format.h"
#include "core/image/image_layout.h"
#include "core/image/image_reader.h"
#include "platform/rtl/short_name.h"

namespace vemrak::cli {
namespace {

// Shares are fractions, so 0.25 prints as "25.0%".
constexpr double kPercent = 100.0;

const char* SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

// Only a count of exactly 1 stays singular: 0 gives "0 pages", 1 gives "1 page".
std::string Counted(std::int64_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", share * kPercent);
  return text;
}

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The key of each group's value list depends on its array kind. Wenner and pole-pole groups put
// the list under "a" and get no separate "a" field. Gradient groups put it under "s" and other
// kinds under "n", each beside the group's "a". For example, a dipole-dipole group with a=1 and
// values 1 to 6 gives "a": 1 and "n": [1,...,6].
QJsonObject SurveyJson(const SurveySummary& survey) {
  QJsonArray arrays;
  for (const survey::ArrayGroup& group : survey.arrays.groups) {
    QJsonArray values;
    for (const int value : group.values)
      values.append(value);
    QJsonObject object{{"array", QString::fromUtf8(survey::ArrayName(group.kind))},
                       {"name", QString::fromStdString(survey::GroupName(group))},
                       {"rows", static_cast<qint64>(group.rows)}};
    const bool byA =
        group.kind == survey::ArrayKind::kWenner || group.kind == survey::ArrayKind::kPolePole;
    if (!byA) object["a"] = group.a;
    object[byA ? "a" : group.kind == survey::ArrayKind::kGradient ? "s" : "n"] = values;
    arrays.append(object);
  }
  QJsonObject object{{"currentInjections", static_cast<qint64>(survey.currentInjections)},
                     {"arrays", arrays},
                     {"otherRows", static_cast<qint64>(survey.arrays.otherRows)},
                     {"reciprocalPairs", static_cast<qint64>(survey.reciprocalPairs)}};
  // "largestK" appears only when the survey has a value for it.
  if (survey.largestK) object["largestK"] = *survey.largestK;
  return object;
}

// Paths and messages are decoded in the local 8-bit encoding, with their length passed explicitly.
QString Text(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// "refusesLoad" here follows severity alone: every error is true and every warning is false.
QJsonObject FindingJson(const Finding& finding) {
  QJsonObject object{{"severity", SeverityName(finding.severity)},
                     {"code", Text(finding.code)},
                     {"line", static_cast<qint64>(finding.line)},
                     {"message", Text(finding.message)},
                     {"advice", Text(finding.advice)},
                     {"refusesLoad", finding.severity == Severity::kError}};
  // "more" and "lastLine" are written only when the finding stands for further lines.
  if (finding.more > 0) {
    object["more"] = static_cast<qint64>(finding.more);
    object["lastLine"] = static_cast<qint64>(finding.lastLine);
  }
  // A negative field means the finding has no column, so both field keys are left out.
  if (finding.field >= 0) {
    object["field"] = finding.field;
    object["fieldName"] = Text(finding.fieldName);
  }
  return object;
}

// Reads image.blockBytes and image.startPages at `index`, so each needs an entry for every check.
QJsonObject FileJson(const FileCheck& check, const ImageSummary& image, std::size_t index) {
  QJsonArray findings;
  for (const Finding& finding : check.findings)
    findings.append(FindingJson(finding));
  return {{"path", Text(check.path)},
          {"findings", findings},
          {"abmnSections", static_cast<qint64>(check.abmnSections)},
          {"xyzSections", static_cast<qint64>(check.xyzSections)},
          {"abmnRows", static_cast<qint64>(check.rows.abmn)},
          {"xyzRows", static_cast<qint64>(check.rows.xyz)},
          {"blockBytes", static_cast<qint64>(image.blockBytes[index])},
          {"startPage", static_cast<qint64>(image.startPages[index])},
          {"survey", SurveyJson(check.survey)}};
}

}  // namespace

// A path with no short name gives an empty string. Otherwise the name goes through the image's
// name-field encoding and back, so the result is the text the image would hold.
std::string ShownName(const std::string& path) {
  const std::string name = rtl::ShortFileName(path);
  return name.empty() ? name : NameFieldText(EncodeNameField(name));
}

std::vector<std::string> ShortNameClashes(const std::vector<std::string>& paths) {
  const std::regex ordinal("~[0-9]+");
  std::vector<std::string> shown;
  for (const std::string& path : paths)
    shown.push_back(ShownName(path));
  std::vector<std::string> lines;
  for (std::size_t j = 1; j < paths.size(); ++j)
    for (std::size_t i = 0; i < j; ++i) {
      if (shown[i] == shown[j] || shown[i].find('~') == std::string::npos ||
          std::regex_replace(shown[i], ordinal, "~") != std::regex_replace(shown[j], ordinal, "~"))
        continue;
      lines.push_back(paths[j] + ": warning[short-name]: shown on the instrument as " + shown[j] +
                      ", and " + paths[i] + " as " + shown[i] +
                      ": only the ~N part tells them apart in the field. Give the files names "
                      "that differ in their first six letters.");
    }
  return lines;
}

std::string FileSummaryLine(const FileCheck& check, std::uint64_t blockBytes,
                            std::uint64_t startPage) {
  std::string line = check.path + ": " + Counted(check.abmnSections, "\"# A B M N\" section") +
                     ", " + Counted(check.xyzSections, "\"# X Y Z\" section") + "; " +
                     Counted(check.rows.abmn, "A B M N row") + ", " +
                     Counted(check.rows.xyz, "X Y Z row") + "; block of " +
                     std::to_string(blockBytes) + " bytes from page " + std::to_string(startPage);
  // ", shown as" is added only when a short name can be had.
  if (const std::string shown = ShownName(check.path); !shown.empty())
    line += ", shown as " + shown;
  return line;
}

std::string SurveySummaryLine(const FileCheck& check) {
  const SurveySummary& survey = check.survey;
  // A file without measurements gives an empty line.
  if (survey.measurements == 0) return {};
  std::string arrays;
  // Groups are joined by commas. The "other" count comes last and only when it is above zero.
  for (const survey::ArrayGroup& group : survey.arrays.groups)
    arrays += (arrays.empty() ? "" : ", ") + survey::GroupName(group) + ": " +
              Counted(static_cast<std::int64_t>(group.rows), "row");
  if (survey.arrays.otherRows > 0)
    arrays += (arrays.empty() ? "" : ", ") + std::string("other: ") +
              Counted(static_cast<std::int64_t>(survey.arrays.otherRows), "row");
  std::string line =
      check.path + ": " +
      Counted(static_cast<std::int64_t>(survey.currentInjections), "current injection") + "; " +
      arrays + "; " + Counted(static_cast<std::int64_t>(survey.reciprocalPairs), "reciprocal pair");
  if (survey.largestK) line += "; largest |K| " + Fixed(*survey.largestK);
  return line;
}

std::string ImageSummaryLine(const ImageSummary& image) {
  return "image: " + std::to_string(image.bytes) + " bytes, " +
         Counted(static_cast<std::int64_t>(image.pages), "page") + " of " +
         std::to_string(image.pageSize) + " bytes, " + Percent(image.shareOfMemory) +
         " of the instrument's " + std::to_string(kMaxImageBytes) + " bytes";
}

// Errors and warnings are tallied by severity over every finding of every file.
std::string CheckJson(std::span<const FileCheck> checks, const ImageSummary& image) {
  QJsonArray files;
  qint64 errors = 0;
  qint64 warnings = 0;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    files.append(FileJson(checks[i], image, i));
    for (const Finding& finding : checks[i].findings)
      ++(finding.severity == Severity::kError ? errors : warnings);
  }
  QJsonObject imageObject{{"pageSize", image.pageSize},
                          {"bytes", static_cast<qint64>(image.bytes)},
                          {"pages", static_cast<qint64>(image.pages)},
                          {"shareOfMemory", image.shareOfMemory}};
  // A problem with the image's size is added to the JSON and counted as one more error.
  if (!image.limitProblem.empty()) {
    imageObject["problem"] = Text(image.limitProblem);
    ++errors;
  }
  const QJsonObject document{
      {"files", files}, {"image", imageObject}, {"errors", errors}, {"warnings", warnings}};
  // The document is printed indented.
  return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace vemrak::cli
