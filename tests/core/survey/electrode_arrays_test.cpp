/*
 * Checks three survey helpers. GenerateSequence expands a SequencePlan (array kind, electrode
 * count, spacings a, levels n, gradient s, reciprocals) into Quadripole rows of A, B, M and N,
 * with 0 where a pole array has no electrode. RecogniseArrays groups rows back into named arrays
 * and counts the rows it cannot place. ValueRanges writes the number lists that appear in group
 * names.
 */
#include "core/survey/electrode_arrays.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemrak::survey {

// Found by gtest beside Quadripole, so it stands outside the unnamed namespace.
void PrintTo(const Quadripole& q, std::ostream* out) {
  *out << "(" << q.a << " " << q.b << " " << q.m << " " << q.n << ")";
}

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using Rows = std::vector<Quadripole>;

// Fields follow SequencePlan's order: kind, electrodes, a, n, s and reciprocals, the last left off
// so a test sets it itself.
SequencePlan Plan(ArrayKind kind, int electrodes, std::vector<int> a, std::vector<int> n = {1},
                  int s = 0) {
  return {kind, electrodes, std::move(a), std::move(n), s, false};
}

struct SetCase {
  const char* name;
  SequencePlan plan;
  Rows rows;  // worked out by hand from the arrays' definitions
};

void PrintTo(const SetCase& c, std::ostream* out) {
  *out << c.name;
}

class SequenceRows : public ::testing::TestWithParam<SetCase> {};

TEST_P(SequenceRows, AreEveryRowThatFitsAndNoOther) {
  EXPECT_THAT(GenerateSequence(GetParam().plan), UnorderedElementsAreArray(GetParam().rows));
}

// Wenner on 7 with a = 1 gives (k, k+3, k+1, k+2) for k = 1 to 4, and a = 2 fits once, 1 to 7;
// Gradient with s = 2 puts A and B four steps apart, 1 and 5, with M and N stepping between them;
// dipole-dipole n = 3 needs six electrodes, so five give none.
INSTANTIATE_TEST_SUITE_P(
    Arrays, SequenceRows,
    ::testing::Values(
        SetCase{"Wenner",
                Plan(ArrayKind::kWenner, 7, {1, 2}),
                {{1, 4, 2, 3}, {2, 5, 3, 4}, {3, 6, 4, 5}, {4, 7, 5, 6}, {1, 7, 3, 5}}},
        SetCase{
            "Schlumberger",
            Plan(ArrayKind::kSchlumberger, 7, {1}, {1, 2}),
            {{1, 4, 2, 3}, {2, 5, 3, 4}, {3, 6, 4, 5}, {4, 7, 5, 6}, {1, 6, 3, 4}, {2, 7, 4, 5}}},
        SetCase{
            "DipoleDipole",
            Plan(ArrayKind::kDipoleDipole, 6, {1}, {1, 2, 3}),
            {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}, {1, 2, 4, 5}, {2, 3, 5, 6}, {1, 2, 5, 6}}},
        SetCase{"DipoleDipoleA2",
                Plan(ArrayKind::kDipoleDipole, 8, {2}, {1}),
                {{1, 3, 5, 7}, {2, 4, 6, 8}}},
        SetCase{"PoleDipole",
                Plan(ArrayKind::kPoleDipole, 5, {1}, {1, 2}),
                {{1, 0, 2, 3}, {2, 0, 3, 4}, {3, 0, 4, 5}, {1, 0, 3, 4}, {2, 0, 4, 5}}},
        SetCase{"PolePole",
                Plan(ArrayKind::kPolePole, 4, {1, 3}),
                {{1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}, {1, 0, 4, 0}}},
        SetCase{"Gradient",
                Plan(ArrayKind::kGradient, 6, {1}, {}, 2),
                {{1, 5, 2, 3}, {1, 5, 3, 4}, {2, 6, 3, 4}, {2, 6, 4, 5}}},
        SetCase{"NothingFits", Plan(ArrayKind::kDipoleDipole, 5, {1}, {3}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
  SequencePlan plan;
  std::size_t rows;
};

TEST(GenerateSequence, CountsOnTwentyFourElectrodes) {
  // On 24 electrodes, dipole-dipole level n has 22 - n positions, 21 + 20 + ... + 16 = 111;
  // Schlumberger n spans 2n + 1 steps, 23 - 2n positions summing to 112; gradient s = 7 has 15
  // current pairs with 7 dipoles each, 105; Wenner a has 24 - 3a, 84.
  const CountCase cases[] = {
      {Plan(ArrayKind::kDipoleDipole, 24, {1}, {1, 2, 3, 4, 5, 6}), 111},
      {Plan(ArrayKind::kSchlumberger, 24, {1}, {1, 2, 3, 4, 5, 6, 7, 8}), 112},
      {Plan(ArrayKind::kGradient, 24, {1}, {}, 7), 105},
      {Plan(ArrayKind::kWenner, 24, {1, 2, 3, 4, 5, 6, 7}), 84},
  };
  for (const CountCase& c : cases)
    EXPECT_EQ(GenerateSequence(c.plan).size(), c.rows) << ArrayName(c.plan.kind);
  // Wenner a = 8 would need 25 electrodes, so 7 is the largest; pole-pole reaches from 1 to 24.
  EXPECT_EQ(LargestSpacing(ArrayKind::kWenner, 24, 0), 7);
  EXPECT_EQ(LargestSpacing(ArrayKind::kPolePole, 24, 0), 23);
}

// One injection's rows stand together, the injections in the order they first occur; with
// reciprocals each row is followed by its reciprocal, which joins its own injection.
TEST(GenerateSequence, KeepsTheRowsOfOneCurrentPairTogether) {
  // Rows come grouped by current pair, 1-2 with both its levels before 2-3, not level by level;
  // the reciprocal swaps the pairs, 3-4 driving and 1-2 measuring.
  EXPECT_THAT(GenerateSequence(Plan(ArrayKind::kDipoleDipole, 6, {1}, {1, 2})),
              ElementsAre(Quadripole{1, 2, 3, 4}, Quadripole{1, 2, 4, 5}, Quadripole{2, 3, 4, 5},
                          Quadripole{2, 3, 5, 6}, Quadripole{3, 4, 5, 6}));
  SequencePlan plan = Plan(ArrayKind::kDipoleDipole, 5, {1}, {1});
  plan.reciprocals = true;
  EXPECT_THAT(GenerateSequence(plan),
              ElementsAre(Quadripole{1, 2, 3, 4}, Quadripole{3, 4, 1, 2}, Quadripole{2, 3, 4, 5},
                          Quadripole{4, 5, 2, 3}));
}

// Every generated program is recognised as what it is, as one group, reciprocals included.
TEST(RecogniseArrays, NamesEveryGeneratedProgram) {
  struct Case {
    SequencePlan plan;
    std::string name;
  };
  const Case cases[] = {
      {Plan(ArrayKind::kDipoleDipole, 24, {1}, {1, 2, 3, 4, 5, 6}), "dipole-dipole a=1 n=1-6"},
      {Plan(ArrayKind::kSchlumberger, 24, {2}, {1, 2, 3}), "schlumberger a=2 n=1-3"},
      {Plan(ArrayKind::kGradient, 24, {1}, {}, 7), "gradient a=1 s=7"},
      {Plan(ArrayKind::kWenner, 24, {1, 2, 3, 4, 5, 6, 7}), "wenner a=1-7"},
      {Plan(ArrayKind::kPoleDipole, 24, {1}, {1, 2, 4}), "pole-dipole a=1 n=1,2,4"},
      {Plan(ArrayKind::kPolePole, 10, {1, 2, 3}), "pole-pole a=1-3"},
  };
  for (const Case& c : cases) {
    for (const bool reciprocals : {false, true}) {
      SequencePlan plan = c.plan;
      plan.reciprocals = reciprocals;
      const Rows rows = GenerateSequence(plan);
      const ArrayCensus census = RecogniseArrays(rows);
      ASSERT_EQ(census.groups.size(), 1u) << c.name << (reciprocals ? " reciprocals: " : ": ")
                                          << GroupName(census.groups[1]);
      EXPECT_EQ(GroupName(census.groups[0]), c.name);
      EXPECT_EQ(census.groups[0].rows, rows.size());
      EXPECT_EQ(census.otherRows, 0u);
    }
  }
}

TEST(RecogniseArrays, CountsWhatItCannotName) {
  // (2, 1, 3, 4), with A and B swapped, still joins the dipole-dipole group, while (1, 5, 2, 7)
  // and (3, 1, 2, 0) fit no array and count as other rows.
  const ArrayCensus census =
      RecogniseArrays({{1, 2, 3, 4}, {2, 1, 3, 4}, {1, 5, 2, 7}, {3, 1, 2, 0}});
  ASSERT_EQ(census.groups.size(), 1u);
  EXPECT_EQ(GroupName(census.groups[0]), "dipole-dipole a=1 n=1");
  EXPECT_EQ(census.groups[0].rows, 2u);
  EXPECT_EQ(census.otherRows, 2u);
}

// Three or more consecutive values become a range; a pair of neighbours stays a list, as in 1,2,4.
TEST(ValueRanges, JoinsRuns) {
  EXPECT_EQ(ValueRanges({1, 2, 3, 4, 5, 6}), "1-6");
  EXPECT_EQ(ValueRanges({1, 3, 5}), "1,3,5");
  EXPECT_EQ(ValueRanges({1, 2, 3, 7}), "1-3,7");
  EXPECT_EQ(ValueRanges({1, 2, 4}), "1,2,4");
  EXPECT_EQ(ValueRanges({}), "");
}

}  // namespace
}  // namespace vemrak::survey
