/*
 * Tests TMemoryStream's writes, size changes and reads by checking its bytes and position.
 */
#include "platform/rtl/memory_stream.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace rtl {
namespace {

// Copies the stream's bytes so that whole contents compare in one expectation.
std::vector<std::uint8_t> Contents(const TMemoryStream& stream) {
  return {stream.Bytes().begin(), stream.Bytes().end()};
}

TEST(TMemoryStream, WritesAtThePositionAndGrowsPastTheEnd) {
  TMemoryStream stream;
  const std::array<std::uint8_t, 3> abc{1, 2, 3};
  stream.Write(abc.data(), abc.size());
  stream.SetPosition(1);
  stream.Write(abc.data(), 1);
  EXPECT_EQ(Contents(stream), (std::vector<std::uint8_t>{1, 1, 3}));
  EXPECT_EQ(stream.Position(), 2u);
  // Writing past the 3-byte end fills the gap with zeros: 2 bytes written at position 5 make the
  // size 7.
  stream.SetPosition(5);
  stream.Write(abc.data(), 2);
  EXPECT_EQ(Contents(stream), (std::vector<std::uint8_t>{1, 1, 3, 0, 0, 1, 2}));
}

TEST(TMemoryStream, SetSizeKeepsTheFrontAndPullsThePositionIn) {
  TMemoryStream stream;
  const std::array<std::uint8_t, 4> bytes{9, 8, 7, 6};
  stream.Write(bytes.data(), bytes.size());
  // Shrinking from 4 to 2 bytes also pulls the position back from 4 to the new end.
  stream.SetSize(2);
  EXPECT_EQ(Contents(stream), (std::vector<std::uint8_t>{9, 8}));
  EXPECT_EQ(stream.Position(), 2u);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_EQ(stream.Position(), 0u);
}

TEST(TMemoryStream, ReadStopsAtTheEnd) {
  TMemoryStream stream;
  const std::array<std::uint8_t, 3> bytes{4, 5, 6};
  stream.Write(bytes.data(), bytes.size());
  stream.SetPosition(1);
  std::array<std::uint8_t, 8> out{};
  // From position 1 of 3 bytes, a request for 8 yields 2. A read at the end then yields 0 rather
  // than failing.
  EXPECT_EQ(stream.Read(out.data(), out.size()), 2u);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 6);
  EXPECT_EQ(stream.Read(out.data(), out.size()), 0u);
}

}  // namespace
}  // namespace rtl
