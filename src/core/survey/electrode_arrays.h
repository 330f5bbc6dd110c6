// The standard electrode arrays of resistivity surveys on a line of electrodes numbered 1..E in
// order: generating their rows, and recognising them in a program's rows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/survey/quadripole.h"

namespace vemrak::survey {

enum class ArrayKind { kWenner, kSchlumberger, kDipoleDipole, kPoleDipole, kPolePole, kGradient };

// "wenner", "dipole-dipole", ...
std::string_view ArrayName(ArrayKind kind);
std::optional<ArrayKind> ArrayNamed(std::string_view name);
// Every name, in the order of the enumeration.
std::vector<std::string_view> ArrayNames();

// With `a` the dipole length in electrode steps, `n` the level and `s` the number of potential
// dipoles of a gradient injection, the rows for every first electrode i whose electrodes are all
// at most `electrodes`:
//   wenner (i, i+3a, i+a, i+2a); schlumberger (i, i+(2n+1)a, i+na, i+(n+1)a);
//   dipole-dipole (i, i+a, i+(n+1)a, i+(n+2)a); pole-dipole (i, 0, i+na, i+(n+1)a);
//   pole-pole (i, 0, i+a, 0); gradient (i, i+(s+2)a, i+ka, i+(k+1)a) for k = 1..s.
// `n` is ignored by wenner, pole-pole and gradient, `s` by all but gradient. With `reciprocals`
// every row is followed by (M, N, A, B). The rows of one current pair stand together: the pairs
// in the order they first occur (by a, then n, then i), each pair's rows in that order too.
struct SequencePlan {
  ArrayKind kind = ArrayKind::kDipoleDipole;
  int electrodes = 0;
  std::vector<int> a;
  std::vector<int> n;
  int s = 0;
  bool reciprocals = false;
};

std::vector<Quadripole> GenerateSequence(const SequencePlan& plan);

// The largest dipole length `a` for which `kind` has a row on `electrodes` electrodes (with the
// smallest n, and s for a gradient); 0 when there is none.
int LargestSpacing(ArrayKind kind, int electrodes, int s);

// What a row is, read as one of the arrays above (or the reciprocal of one); the level is 0 for
// the arrays without one, `s` is set for a gradient.
struct RecognisedRow {
  ArrayKind kind = ArrayKind::kWenner;
  int a = 0;
  int level = 0;
};

// One group of a program's rows of one array and dipole length, with their levels.
struct ArrayGroup {
  ArrayKind kind = ArrayKind::kWenner;
  int a = 0;                // 0 for wenner and pole-pole: their rows are counted by a instead
  std::vector<int> values;  // the levels n (or a, or s for a gradient), ascending, each once
  std::size_t rows = 0;
};

struct ArrayCensus {
  std::vector<ArrayGroup> groups;  // in the order the first row of each appears
  std::size_t otherRows = 0;
};

// Recognises each row: within one current pair, two or more potential dipoles of equal length
// between the current electrodes are a gradient injection; otherwise a row is the array whose
// pattern it matches, as it stands or as its reciprocal. A Wenner row is Schlumberger's n = 1
// where the program has Schlumberger rows of its dipole length. Nothing for a row of none.
std::vector<std::optional<RecognisedRow>> RecogniseRows(const std::vector<Quadripole>& rows);

// The rows recognised, counted by array and dipole length.
ArrayCensus RecogniseArrays(const std::vector<Quadripole>& rows);

// "1-6", "1,3,5", "1-3,7", "1,2,4": ascending values, runs of three or more joined.
std::string ValueRanges(const std::vector<int>& values);

// "dipole-dipole a=1 n=1-6", "wenner a=1-7", "gradient a=1 s=7".
std::string GroupName(const ArrayGroup& group);

}  // namespace vemrak::survey
