/*
 * Builds the rows of standard arrays and reads arbitrary rows back as arrays. Generation applies
 * each array's formula, can put each row's reciprocal after it, and then regroups the rows by
 * current pair through PairKey. Recognition first finds gradient injections across all rows with
 * GradientPairs. Each row is then matched, in canonical form, against fixed patterns, as it stands
 * or as its reciprocal. A last pass turns Wenner rows into Schlumberger n = 1 where Schlumberger
 * rows of that length exist. The census groups the results, and ValueRanges and GroupName write
 * them as text.
 */
#include "core/survey/electrode_arrays.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

namespace vemrak::survey {
namespace {

// kArrays pairs each kind with its name; ArrayName, ArrayNamed and ArrayNames scan it in order.
struct NamedArray {
  ArrayKind kind;
  std::string_view name;
};

constexpr std::array kArrays{
    NamedArray{ArrayKind::kWenner, "wenner"},
    NamedArray{ArrayKind::kSchlumberger, "schlumberger"},
    NamedArray{ArrayKind::kDipoleDipole, "dipole-dipole"},
    NamedArray{ArrayKind::kPoleDipole, "pole-dipole"},
    NamedArray{ArrayKind::kPolePole, "pole-pole"},
    NamedArray{ArrayKind::kGradient, "gradient"},
};

// The current pair of a row, the same for either polarity.
int PairKey(int first, int second) {
  // (3, 5) and (5, 3) both give 3 * (kHighestElectrode + 1) + 5. For electrodes
  // 0..kHighestElectrode the key stays below the size of the GradientPairs table.
  return std::min(first, second) * (kHighestElectrode + 1) + std::max(first, second);
}

// The row with each dipole in ascending order and a remote electrode second.
Quadripole Canonical(const Quadripole& row) {
  // A remote electrode goes second whatever its number, so the patterns below only need to test b
  // and n for remote.
  const auto order = [](int first, int second) {
    if (IsRemote(first)) return std::pair{second, first};
    if (IsRemote(second)) return std::pair{first, second};
    return std::pair{std::min(first, second), std::max(first, second)};
  };
  const auto [a, b] = order(row.a, row.b);
  const auto [m, n] = order(row.m, row.n);
  return {a, b, m, n};
}

// Whether `distance` is a whole number of steps `d`, at least `least` of them; the number.
std::optional<int> Steps(int distance, int d, int least) {
  // Steps(6, 2, 1) gives 3 and Steps(5, 2, 1) gives nothing; a negative distance gives a count
  // below any positive `least` and is refused.
  if (d <= 0 || distance % d != 0 || distance / d < least) return std::nullopt;
  return distance / d;
}

// A canonical row read as one of the arrays whose patterns it matches as it stands.
std::optional<RecognisedRow> MatchPattern(const Quadripole& c) {
  // After Canonical, a remote a means both current electrodes are remote, which no array has.
  if (IsRemote(c.a)) return std::nullopt;
  if (IsRemote(c.b)) {
    if (IsRemote(c.m)) return std::nullopt;
    if (IsRemote(c.n))
      return c.m == c.a
                 ? std::nullopt
                 : std::optional(RecognisedRow{ArrayKind::kPolePole, std::abs(c.m - c.a), 0});
    const int d = c.n - c.m;
    // The gap runs from A to the nearer potential electrode on either side: A = 9, M = 5, N = 7
    // gives d = 2, gap 2 and n = 1.
    const int gap = c.m > c.a ? c.m - c.a : c.a - c.n;
    if (const auto n = Steps(gap, d, 1)) return RecognisedRow{ArrayKind::kPoleDipole, d, *n};
    return std::nullopt;
  }
  if (IsRemote(c.m) || IsRemote(c.n)) return std::nullopt;
  const int d = c.n - c.m;
  // Dipole-dipole has a current dipole of length d and the potential dipole after it; (1, 2, 4, 5)
  // gives d = 1, gap 2, n = 2.
  if (c.b - c.a == d && c.m >= c.b) {
    if (const auto n = Steps(c.m - c.b, d, 1))
      return RecognisedRow{ArrayKind::kDipoleDipole, d, *n};
    return std::nullopt;
  }
  // The potential dipole sits centred inside the current pair: (1, 4, 2, 3) has one step and is
  // Wenner a = 1, and (1, 6, 3, 4) has two and is Schlumberger a = 1, n = 2.
  if (c.a < c.m && c.n < c.b && c.m - c.a == c.b - c.n) {
    if (const auto n = Steps(c.m - c.a, d, 1))
      return *n == 1 ? RecognisedRow{ArrayKind::kWenner, d, 0}
                     : RecognisedRow{ArrayKind::kSchlumberger, d, *n};
  }
  return std::nullopt;
}

// Potential dipoles of one length between the current electrodes, on the steps of that length.
std::optional<RecognisedRow> InsideDipole(const Quadripole& c) {
  if (IsRemote(c.a) || IsRemote(c.b) || IsRemote(c.m) || IsRemote(c.n)) return std::nullopt;
  if (!(c.a < c.m && c.n < c.b)) return std::nullopt;
  // The potential dipole must lie on the grid of its own length counted from A, and B at least
  // three such steps out. (1, 10, 4, 5) gives d = 1 and 9 steps, so level 7, the s of a generated
  // gradient row.
  const int d = c.n - c.m;
  if (!Steps(c.m - c.a, d, 1)) return std::nullopt;
  const auto steps = Steps(c.b - c.a, d, 3);
  if (!steps) return std::nullopt;
  return RecognisedRow{ArrayKind::kGradient, d, *steps - 2};
}

std::optional<RecognisedRow> Recognise(const Quadripole& row) {
  if (auto found = MatchPattern(Canonical(row))) return found;
  // (4, 5, 1, 2) matches nothing as it stands, but its reciprocal (1, 2, 4, 5) is dipole-dipole a
  // = 1, n = 2.
  return MatchPattern(Canonical(row.Reciprocal()));
}

// The gradient injections: current pairs with two or more potential dipoles inside them, all on
// steps of one length.
// The gradient injections found, by PairKey.
class GradientPairs {
 public:
  // slot_ maps each PairKey to an index in tallies, given when the pair's first inside row is
  // seen; PairKey ignores polarity, so either order of A and B counts toward one pair.
  explicit GradientPairs(const std::vector<Quadripole>& rows) : slot_(kPairs, kNone) {
    struct Tally {
      RecognisedRow shape;
      int rows = 0;
      bool mixed = false;
    };
    std::vector<Tally> tallies;
    for (const Quadripole& row : rows) {
      const auto inside = InsideDipole(Canonical(row));
      if (!inside) continue;
      std::int32_t& at = slot_[static_cast<std::size_t>(PairKey(row.a, row.b))];
      if (at == kNone) {
        at = static_cast<std::int32_t>(tallies.size());
        tallies.push_back({*inside, 0, false});
      }
      Tally& tally = tallies[static_cast<std::size_t>(at)];
      // One row of another length or level spoils the pair: on pair (1, 10), rows of d = 1 (level
      // 7) and d = 3 (level 1) make it mixed.
      tally.mixed = tally.mixed || tally.shape.a != inside->a || tally.shape.level != inside->level;
      ++tally.rows;
    }
    // A lone Wenner or Schlumberger row is itself an inside dipole, so a single row never makes a
    // gradient injection.
    for (const Tally& tally : tallies)
      shapes_.push_back(tally.rows >= 2 && !tally.mixed ? std::optional(tally.shape)
                                                        : std::nullopt);
  }

  // The injection's shape when the pair of `row` is a gradient injection.
  std::optional<RecognisedRow> Of(const Quadripole& row) const {
    const std::int32_t at = slot_[static_cast<std::size_t>(PairKey(row.a, row.b))];
    // A pair never seen yields kNone, while a pair seen but refused holds nothing in shapes_; both
    // read as no gradient.
    return at == kNone ? std::nullopt : shapes_[static_cast<std::size_t>(at)];
  }

 private:
  static constexpr std::size_t kPairs = (kHighestElectrode + 1) * (kHighestElectrode + 1);
  static constexpr std::int32_t kNone = -1;
  std::vector<std::int32_t> slot_;
  std::vector<std::optional<RecognisedRow>> shapes_;
};

}  // namespace

std::string_view ArrayName(ArrayKind kind) {
  for (const NamedArray& array : kArrays)
    if (array.kind == kind) return array.name;
  return {};
}

std::optional<ArrayKind> ArrayNamed(std::string_view name) {
  for (const NamedArray& array : kArrays)
    if (array.name == name) return array.kind;
  return std::nullopt;
}

std::vector<std::string_view> ArrayNames() {
  std::vector<std::string_view> names;
  for (const NamedArray& array : kArrays)
    names.push_back(array.name);
  return names;
}

// The smallest row spans span * a steps within E - 1, so Wenner on 24 electrodes allows a = 23 / 3
// = 7, and a gradient with s = 7 allows 23 / 9 = 2.
int LargestSpacing(ArrayKind kind, int electrodes, int s) {
  // The span of the smallest row of each array, in dipole lengths.
  int span = 3;
  if (kind == ArrayKind::kPoleDipole) span = 2;
  if (kind == ArrayKind::kPolePole) span = 1;
  if (kind == ArrayKind::kGradient) span = s + 2;
  return span <= 0 || electrodes < 2 ? 0 : (electrodes - 1) / span;
}

std::vector<Quadripole> GenerateSequence(const SequencePlan& plan) {
  std::vector<Quadripole> raw;
  const int last = plan.electrodes;
  // `reach` is the row's highest electrode above i.
  const auto each = [&](int reach, auto&& row) {
    // i runs while the highest electrode i + reach stays within E; Wenner a = 2 on 10 electrodes
    // has reach 6, so i goes from 1 to 4.
    for (int i = 1; i + reach <= last; ++i)
      row(i);
  };
  for (const int a : plan.a) {
    if (a <= 0) continue;
    switch (plan.kind) {
      case ArrayKind::kWenner:
        each(3 * a, [&](int i) { raw.push_back({i, i + 3 * a, i + a, i + 2 * a}); });
        break;
      case ArrayKind::kPolePole:
        each(a, [&](int i) { raw.push_back({i, kRemote, i + a, kRemote}); });
        break;
      case ArrayKind::kGradient:
        if (plan.s <= 0) break;
        each((plan.s + 2) * a, [&](int i) {
          for (int k = 1; k <= plan.s; ++k)
            raw.push_back({i, i + (plan.s + 2) * a, i + k * a, i + (k + 1) * a});
        });
        break;
      default:
        // Schlumberger, dipole-dipole and pole-dipole loop n inside a, so rows come by a, then n,
        // then i.
        for (const int n : plan.n) {
          if (n <= 0) continue;
          if (plan.kind == ArrayKind::kSchlumberger)
            each((2 * n + 1) * a, [&](int i) {
              raw.push_back({i, i + (2 * n + 1) * a, i + n * a, i + (n + 1) * a});
            });
          if (plan.kind == ArrayKind::kDipoleDipole)
            each((n + 2) * a, [&](int i) {
              raw.push_back({i, i + a, i + (n + 1) * a, i + (n + 2) * a});
            });
          if (plan.kind == ArrayKind::kPoleDipole)
            each((n + 1) * a, [&](int i) {
              raw.push_back({i, kRemote, i + n * a, i + (n + 1) * a});
            });
        }
    }
  }
  // The reciprocal has another current pair, so the regrouping below moves it into an injection of
  // its own.
  if (plan.reciprocals) {
    std::vector<Quadripole> both;
    both.reserve(2 * raw.size());
    for (const Quadripole& row : raw) {
      both.push_back(row);
      both.push_back(row.Reciprocal());
    }
    raw = std::move(both);
  }
  // One injection's rows together, the injections in the order they first occur.
  std::unordered_map<int, std::size_t> slot;
  std::vector<std::vector<Quadripole>> injections;
  for (const Quadripole& row : raw) {
    // emplace keeps the first index of a repeated pair. Dipole-dipole rows (1, 2, 3, 4) and (1, 2,
    // 4, 5) are generated apart, for n = 1 and n = 2, but end up adjacent.
    const auto [at, added] = slot.emplace(PairKey(row.a, row.b), injections.size());
    if (added) injections.emplace_back();
    injections[at->second].push_back(row);
  }
  std::vector<Quadripole> rows;
  rows.reserve(raw.size());
  for (const auto& injection : injections)
    rows.insert(rows.end(), injection.begin(), injection.end());
  return rows;
}

std::vector<std::optional<RecognisedRow>> RecogniseRows(const std::vector<Quadripole>& rows) {
  const GradientPairs gradients(rows);
  std::vector<std::optional<RecognisedRow>> found;
  found.reserve(rows.size());
  // A row of a gradient injection, as it stands or as its reciprocal.
  const auto gradientRow = [&](const Quadripole& row) -> std::optional<RecognisedRow> {
    const std::optional<RecognisedRow> gradient = gradients.Of(row);
    // A row on a gradient pair that is not itself inside the current electrodes falls through to
    // pattern matching.
    if (!gradient || !InsideDipole(Canonical(row))) return std::nullopt;
    return gradient;
  };
  // Dipole lengths of Schlumberger rows beyond n = 1: a Wenner row of that length is their n = 1.
  std::vector<bool> schlumberger(kHighestElectrode + 1);
  for (const Quadripole& row : rows) {
    std::optional<RecognisedRow> recognised = gradientRow(row);
    // A gradient row written as (M, N, A, B) is found through its reciprocal on pair (A, B).
    if (!recognised) recognised = gradientRow(row.Reciprocal());
    found.push_back(recognised ? recognised : Recognise(row));
    if (found.back() && found.back()->kind == ArrayKind::kSchlumberger)
      schlumberger[static_cast<std::size_t>(found.back()->a)] = true;
  }
  // This is a second pass because a Wenner row may come before the Schlumberger rows of its
  // length. With Wenner a = 1 and Schlumberger a = 1, n = 2, the Wenner row becomes Schlumberger a
  // = 1, n = 1.
  for (std::optional<RecognisedRow>& row : found)
    if (row && row->kind == ArrayKind::kWenner && schlumberger[static_cast<std::size_t>(row->a)])
      *row = {ArrayKind::kSchlumberger, row->a, 1};
  return found;
}

ArrayCensus RecogniseArrays(const std::vector<Quadripole>& rows) {
  ArrayCensus census;
  // The map only gives indices into census.groups, so the groups keep first-seen order and not key
  // order.
  std::map<std::pair<ArrayKind, int>, std::size_t> group;
  for (const std::optional<RecognisedRow>& row : RecogniseRows(rows)) {
    if (!row) {
      ++census.otherRows;
      continue;
    }
    // Wenner and pole-pole rows differ only in a; they are counted by it.
    const bool byA = row->kind == ArrayKind::kWenner || row->kind == ArrayKind::kPolePole;
    const std::pair key{row->kind, byA ? 0 : row->a};
    const auto [at, added] = group.emplace(key, census.groups.size());
    if (added) census.groups.push_back({row->kind, key.second, {}, 0});
    ArrayGroup& counted = census.groups[at->second];
    ++counted.rows;
    // Values are gathered with repeats and made unique after the loop, while rows counts every
    // row.
    counted.values.push_back(byA ? row->a : row->level);
  }
  for (ArrayGroup& counted : census.groups) {
    std::sort(counted.values.begin(), counted.values.end());
    counted.values.erase(std::unique(counted.values.begin(), counted.values.end()),
                         counted.values.end());
  }
  return census;
}

// {1, 2, 3, 7} gives "1-3,7", and {1, 2, 4} gives "1,2,4" because a run of two is reset. An empty
// list gives an empty string.
std::string ValueRanges(const std::vector<int>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    while (j + 1 < values.size() && values[j + 1] == values[j] + 1)
      ++j;
    // A run of three or more is a range; two neighbours stay two values.
    if (j < i + 2) j = i;
    if (!text.empty()) text += ",";
    text += std::to_string(values[i]);
    if (j > i) text += "-" + std::to_string(values[j]);
    i = j + 1;
  }
  return text;
}

std::string GroupName(const ArrayGroup& group) {
  const std::string name(ArrayName(group.kind));
  const std::string values = ValueRanges(group.values);
  switch (group.kind) {
    case ArrayKind::kWenner:
    case ArrayKind::kPolePole:
      return name + " a=" + values;
    case ArrayKind::kGradient:
      // Gradient values are the s levels, printed after the group's single dipole length.
      return name + " a=" + std::to_string(group.a) + " s=" + values;
    default:
      return name + " a=" + std::to_string(group.a) + " n=" + values;
  }
}

}  // namespace vemrak::survey
