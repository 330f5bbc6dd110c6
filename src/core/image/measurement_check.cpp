/*
 * Turns the rows a program check kept into survey measurements, adds warnings about them to that
 * check's findings, and fills its survey summary. MeasurementChecker reads the check's XYZ rows
 * into electrode positions when it is built. Run then checks each ABMN row on its own, looks for
 * repeated measurements over all rows, and summarises them. Its own findings wait in found_,
 * stamped with line_, and are merged at the end of Run into the check's list, which must already
 * be sorted by line.
 */
#include "core/image/measurement_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/image/row_records.h"
#include "core/survey/electrode_geometry.h"

namespace vemrak {
namespace {

using survey::Quadripole;

// Role names by column index; a finding's field index picks its name here.
constexpr std::array<const char*, 4> kRoles{"A", "B", "M", "N"};

// One decimal place, as the messages show K and the limit: 1234.56 gives "1234.6".
std::string Metres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Electrode(const Quadripole& row, int index) {
  return std::string(kRoles[static_cast<std::size_t>(index)]) + " (" +
         std::to_string(row.Electrodes()[static_cast<std::size_t>(index)]) + ")";
}

class MeasurementChecker {
 public:
  // Only XYZ rows that converted are in xyzRows, so positions come from those alone.
  MeasurementChecker(FileCheck& check, double maxK) : check_(check), maxK_(maxK) {
    for (const XyzRow& point : check.xyzRows)
      positions_.Set(point.point, {point.x, point.y, point.z});
  }

  void Run() {
    std::vector<Quadripole> rows;
    std::vector<std::int64_t> lines;
    rows.reserve(check_.abmnRows.size());
    lines.reserve(check_.abmnRows.size());
    for (const AbmnRow& written : check_.abmnRows) {
      const auto& v = written.values;
      // A row with an electrode outside 0..kHighestElectrode is left out of every check, of the
      // repeat search and of the summary.
      if (std::any_of(v.begin(), v.end(),
                      [](std::int32_t e) { return e < 0 || e > survey::kHighestElectrode; }))
        continue;
      const Quadripole row{v[0], v[1], v[2], v[3]};
      rows.push_back(row);
      lines.push_back(written.line);
      // CheckRow's warnings take line_ as their line, so it is set before the row is checked.
      line_ = written.line;
      CheckRow(row);
    }
    // rows and lines run in parallel, so a repeat can name both its own line and the first row's
    // line.
    const std::vector<std::uint32_t> keys = CheckRepeats(rows, lines);
    Summarise(rows, keys);
    // The check's own findings are in line order already; these join them there.
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    // found_ is now sorted, and the check's findings were sorted before this call. Appending and
    // merging in place keeps both orders, and because the merge is stable a check finding stays
    // ahead of a measurement finding on the same line.
    const auto middle = static_cast<std::ptrdiff_t>(check_.findings.size());
    check_.findings.insert(check_.findings.end(), std::make_move_iterator(found_.begin()),
                           std::make_move_iterator(found_.end()));
    std::inplace_merge(check_.findings.begin(), check_.findings.begin() + middle,
                       check_.findings.end(),
                       [](const Finding& a, const Finding& b) { return a.line < b.line; });
  }

 private:
  // field is a column index 0..3, stored as column 1..4 with its role name; -1 marks the whole
  // row, with no column and no name.
  void Warn(std::string code, int field, std::string message, std::string advice) {
    found_.push_back({Severity::kWarning, std::move(code), line_, field >= 0 ? field + 1 : -1,
                      field >= 0 ? kRoles[static_cast<std::size_t>(field)] : "", std::move(message),
                      std::move(advice)});
  }

  void CheckRow(const Quadripole& row) {
    // The remote check runs on every row. The first of the next three checks that warns ends the
    // row, since K cannot be computed for an electrode used twice, one without a position, or two
    // at one position.
    CheckRemotes(row);
    if (CheckTwice(row) || CheckPoints(row) || CheckSamePosition(row)) return;
    CheckFactor(row);
  }

  void CheckRemotes(const Quadripole& row) {
    if (survey::IsRemote(row.a) && survey::IsRemote(row.b))
      Warn("both-remote", 0, "both current electrodes A and B are the remote electrode (0)",
           "Put at least one current electrode on the line.");
    if (survey::IsRemote(row.m) && survey::IsRemote(row.n))
      Warn("both-remote", 2, "both potential electrodes M and N are the remote electrode (0)",
           "Put at least one potential electrode on the line.");
  }

  // Each measurement's later copies, naming the line of the first; the rows' keys, sorted and
  // each once.
  std::vector<std::uint32_t> CheckRepeats(const std::vector<Quadripole>& rows,
                                          const std::vector<std::int64_t>& lines) {
    // The key above, the row's index below: sorted, each key's rows stand in file order.
    std::vector<std::uint64_t> keyed(rows.size());
    // Example: the row at index 3 with key K becomes K << 32 | 3. Sorting then orders by key and,
    // within a key, by file order; row indices must fit in 32 bits.
    for (std::size_t i = 0; i < rows.size(); ++i)
      keyed[i] = std::uint64_t{survey::MeasurementKey(rows[i])} << 32 | i;
    std::sort(keyed.begin(), keyed.end());
    const auto key = [&](std::size_t i) { return static_cast<std::uint32_t>(keyed[i] >> 32); };
    const auto index = [&](std::size_t i) {
      return static_cast<std::size_t>(keyed[i] & 0xFFFFFFFF);
    };
    std::vector<std::uint32_t> keys;
    std::size_t first = 0;  // the first row of the current key, in file order
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      // The first entry of each key is its earliest row, so the key is recorded once and every
      // later entry with that key is a copy.
      if (i == 0 || key(i) != key(i - 1)) {
        keys.push_back(key(i));
        first = i;
        continue;
      }
      // The warning stands on the copy's line, and its message names the first row's line.
      line_ = lines[index(i)];
      Warn("repeated-measurement", -1,
           "the same measurement as on line " + std::to_string(lines[index(first)]) +
               " (A with B or M with N swapped counts as the same)",
           "Remove one of the two rows, unless the repetition is meant.");
    }
    return keys;
  }

  bool CheckTwice(const Quadripole& row) {
    const auto e = row.Electrodes();
    for (int j = 1; j < 4; ++j)
      for (int i = 0; i < j; ++i) {
        // The remote electrode 0 may fill several roles, so only equal electrodes other than 0
        // count. Only the first equal pair is warned, in the later role's column.
        if (e[static_cast<std::size_t>(i)] != e[static_cast<std::size_t>(j)] ||
            survey::IsRemote(e[static_cast<std::size_t>(i)]))
          continue;
        Warn("electrode-twice", j,
             "electrode " + std::to_string(e[static_cast<std::size_t>(j)]) + " is both " +
                 kRoles[static_cast<std::size_t>(i)] + " and " +
                 kRoles[static_cast<std::size_t>(j)],
             "Use four different electrodes (0, the remote electrode, may stand twice).");
        return true;
      }
    return false;
  }

  bool CheckPoints(const Quadripole& row) {
    // With no XYZ rows at all there is nothing to look up, and no row is warned.
    if (positions_.Empty()) return false;
    std::string missing;
    int first = -1;
    for (int i = 0; i < 4; ++i) {
      const int electrode = row.Electrodes()[static_cast<std::size_t>(i)];
      if (survey::IsRemote(electrode) || positions_.Find(electrode) != nullptr) continue;
      // All missing electrodes go into one message, in the column of the first. Example: B 7 and N
      // 9 missing give "B (7), N (9)" in column 2.
      if (first < 0) first = i;
      missing += (missing.empty() ? "" : ", ") + Electrode(row, i);
    }
    if (first < 0) return false;
    Warn("no-point", first, "no \"# X Y Z\" row gives the position of " + missing,
         "Add the point, or correct the electrode number.");
    return true;
  }

  bool CheckSamePosition(const Quadripole& row) {
    const auto e = row.Electrodes();
    for (int j = 1; j < 4; ++j)
      for (int i = 0; i < j; ++i) {
        const survey::Position* p = positions_.Find(e[static_cast<std::size_t>(i)]);
        const survey::Position* q = positions_.Find(e[static_cast<std::size_t>(j)]);
        // A pair is skipped when either electrode has no position, as with remote 0; a distance
        // below kSamePositionDistance counts as one position.
        if (p == nullptr || q == nullptr ||
            survey::Distance(*p, *q) >= survey::kSamePositionDistance)
          continue;
        Warn("same-position", j,
             Electrode(row, i) + " and " + Electrode(row, j) +
                 " stand at one position (within 1 mm), so the geometric factor is infinite",
             "Correct the points' coordinates, or the row's electrode numbers.");
        return true;
      }
    return false;
  }

  void CheckFactor(const Quadripole& row) {
    // A doubly remote pair already has its own warning, and no factor is computed for it.
    const bool bothRemote = (survey::IsRemote(row.a) && survey::IsRemote(row.b)) ||
                            (survey::IsRemote(row.m) && survey::IsRemote(row.n));
    if (positions_.Empty() || bothRemote || !HasAllPositions(row)) return;
    // An empty result means the terms cancel; that case is also told as large-k.
    const std::optional<double> k = survey::GeometricFactor(row, positions_);
    if (!k) {
      Warn("large-k", -1,
           "the terms of the geometric factor cancel, so K is infinite and the voltage is 0",
           "Choose potential electrodes that are not symmetric to the current electrodes.");
      return;
    }
    // largest_ keeps the largest |K| of every computed factor, warned or not, and stays empty when
    // no factor is computed.
    largest_ = std::max(largest_.value_or(0.0), std::fabs(*k));
    if (std::fabs(*k) <= maxK_) return;
    Warn("large-k", -1,
         "the geometric factor K is " + Metres(*k) + ", beyond " + Metres(maxK_) +
             ": the voltage it measures is too small to read",
         "Use electrodes closer together or a lower level, or raise --max-k.");
  }

  bool HasAllPositions(const Quadripole& row) const {
    const auto e = row.Electrodes();
    return std::all_of(e.begin(), e.end(),
                       [&](int k) { return survey::IsRemote(k) || positions_.Find(k) != nullptr; });
  }

  void Summarise(const std::vector<Quadripole>& rows, const std::vector<std::uint32_t>& keys) {
    SurveySummary& summary = check_.survey;
    summary.measurements = rows.size();
    // One bit for each current pair, either polarity.
    std::vector<bool> pairs(std::size_t{1} << 16);
    for (const Quadripole& row : rows) {
      // The key of {a, b, 0, 0} shifted right by 16 is a 16-bit index, so the 65536 bits cover
      // every current pair. The key treats A and B swapped as the same pair, so each pair counts
      // once.
      const std::uint32_t key = survey::MeasurementKey({row.a, row.b, 0, 0}) >> 16;
      if (!pairs[key]) ++summary.currentInjections;
      pairs[key] = true;
    }
    // keys holds each measurement once and is sorted, so a reciprocal can be found by binary
    // search. Each key's four bytes are unpacked back into A, B, M and N.
    for (const std::uint32_t key : keys) {
      const Quadripole row{static_cast<int>(key >> 24), static_cast<int>(key >> 16 & 0xFF),
                           static_cast<int>(key >> 8 & 0xFF), static_cast<int>(key & 0xFF)};
      const std::uint32_t reciprocal = survey::MeasurementKey(row.Reciprocal());
      // Counting only when key < reciprocal counts each pair once, and a row that is its own
      // reciprocal never counts.
      if (key < reciprocal && std::binary_search(keys.begin(), keys.end(), reciprocal))
        ++summary.reciprocalPairs;
    }
    summary.arrays = survey::RecogniseArrays(rows);
    summary.largestK = largest_;
  }

  FileCheck& check_;
  double maxK_;
  survey::ElectrodePositions positions_;
  // Line of the row being checked; Warn stamps it on each finding.
  std::int64_t line_ = 0;
  std::vector<Finding> found_;
  std::optional<double> largest_;
};

}  // namespace

void CheckMeasurements(FileCheck& check, double maxK) {
  MeasurementChecker(check, maxK).Run();
}

}  // namespace vemrak
