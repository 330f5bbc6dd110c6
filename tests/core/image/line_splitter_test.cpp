/*
 * Checks LineSplitter, which splits a line into a FieldList on each single separator, and
 * FieldList's refusal of indexes it does not hold.
 */
#include "core/image/line_splitter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"

namespace vemrak {
namespace {

std::vector<std::string> Split(std::string_view line, const SeparatorSet& separators) {
  FieldList fields;
  // The stale field shows that LineSplitter clears the list before adding fields.
  fields.Add("stale");
  LineSplitter(line, separators, fields);
  std::vector<std::string> result;
  for (int i = 0; i < fields.Count(); ++i)
    result.emplace_back(fields.At(i));
  return result;
}

struct SplitCase {
  std::string line;
  std::vector<std::string> fields;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.line);
}

class SpaceSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SpaceSplit, GivesTheFieldsBetweenSpaces) {
  EXPECT_EQ(Split(GetParam().line, kFieldSeparators), GetParam().fields);
}

// Each separator ends a field, so doubled or leading separators give empty fields, but a separator
// at the very end starts no new one: "a " is one field, "a  " two. A tab is not among
// kFieldSeparators.
INSTANTIATE_TEST_SUITE_P(
    Lines, SpaceSplit,
    ::testing::Values(SplitCase{"1 1 2 3 4", {"1", "1", "2", "3", "4"}}, SplitCase{"", {}},
                      SplitCase{" ", {""}}, SplitCase{"a ", {"a"}}, SplitCase{"a  ", {"a", ""}},
                      SplitCase{"  a", {"", "", "a"}}, SplitCase{"a  b", {"a", "", "b"}},
                      SplitCase{"a\tb c", {"a\tb", "c"}}, SplitCase{"#", {"#"}},
                      SplitCase{"# A B M N", {"#", "A", "B", "M", "N"}}));

TEST(SeparatorSet, HoldsOnlyCharactersUpTo0x7F) {
  const SeparatorSet separators{',', '\xE9', '\0'};
  EXPECT_EQ(Split("a,b\xE9"
                  "c",
                  separators),
            (std::vector<std::string>{"a",
                                      "b\xE9"
                                      "c"}));
  // The byte 0xE9 split nothing, and the null character is not held, though both were given.
  EXPECT_FALSE(separators.Contains('\0'));
}

TEST(FieldList, RefusesAMissingField) {
  FieldList fields;
  LineSplitter("a b", kFieldSeparators, fields);
  // Both -1 and 2, the count, are out of bounds, and the message names the index.
  for (const int index : {-1, 2}) {
    try {
      fields.At(index);
      FAIL() << "gave field " << index;
    } catch (const rtl::EStringListError& error) {
      EXPECT_EQ(error.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

}  // namespace
}  // namespace vemrak
