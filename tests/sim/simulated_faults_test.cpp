/*
 * Tests turning fault texts into a SimulatedFaults record and attaching simulated instruments that
 * carry them. AddSimulatedFault returns an empty string when it takes a text and a reason when it
 * refuses one. ParseFaults picks, for one instrument index out of a count, the texts that apply to
 * it, and throws when a prefix names an instrument out of range. AttachSimulatedDevices builds one
 * loader per instrument on a SimBackend, and SimulatedFaultList gives the help text for all fault
 * names.
 */
#include "sim/simulated_faults.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemrak::sim {
namespace {

using ::testing::HasSubstr;

// One record collects every text; an empty return means the text was taken. The values show that
// hex is accepted and that corrupt-read given only an address gets an xorMask of 0xFF.
TEST(SimulatedFaults, EachNameSetsItsFault) {
  SimulatedFaults faults;
  for (const char* text :
       {"no-device", "foreign-device", "silent", "silent-after=7", "silent-after-bytes=600",
        "wrong-greeting", "refuse-page=3", "corrupt-read=0x7FFFF", "reply-cut=2", "page-size=0"})
    EXPECT_EQ(AddSimulatedFault(text, faults), "") << text;
  EXPECT_TRUE(faults.noDevice);
  EXPECT_TRUE(faults.foreignDevice);
  EXPECT_TRUE(faults.loader.silent);
  EXPECT_EQ(faults.loader.silentAfterRequests, 7u);
  EXPECT_EQ(faults.loader.silentAfterBytes, 600u);
  EXPECT_TRUE(faults.loader.wrongGreeting.has_value());
  EXPECT_EQ(faults.loader.refusePage, 3u);
  ASSERT_TRUE(faults.loader.corruptRead.has_value());
  EXPECT_EQ(faults.loader.corruptRead->address, 0x7FFFFu);
  EXPECT_EQ(faults.loader.corruptRead->xorMask, 0xFF);
  EXPECT_EQ(faults.loader.replyCut, 2u);
  EXPECT_EQ(faults.pageSize, 0);
}

// A default record has every flag and optional checked here off or empty.
TEST(SimulatedFaults, NothingIsSetWithoutAName) {
  const SimulatedFaults faults;
  EXPECT_FALSE(faults.noDevice || faults.foreignDevice || faults.pageSize || faults.loader.silent ||
               faults.loader.refusePage || faults.loader.corruptRead);
}

struct BadFault {
  const char* text;
  const char* says;
};

void PrintTo(const BadFault& fault, std::ostream* out) {
  *out << "'" << fault.text << "'";
}

class BadFaults : public ::testing::TestWithParam<BadFault> {};

// A refused text must leave the record as it was, checked through refusePage, which several of the
// bad texts would otherwise set.
TEST_P(BadFaults, AreRefusedWithTheReason) {
  SimulatedFaults faults;
  EXPECT_THAT(AddSimulatedFault(GetParam().text, faults), HasSubstr(GetParam().says));
  EXPECT_FALSE(faults.loader.refusePage.has_value());
}

// Numbers must be plain and in range: a sign, trailing characters or a bare 0x are refused; 65536
// is one past 16 bits and 0x80000 (524288) is one past the offset range.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadFaults,
    ::testing::Values(
        BadFault{"bogus", "unknown fault 'bogus'; the faults are: no-device"},
        BadFault{"", "unknown fault ''"}, BadFault{"silent=1", "silent takes no value"},
        BadFault{"refuse-page", "refuse-page=N needs a number from 0 to 65535"},
        BadFault{"refuse-page=", "needs a number"}, BadFault{"refuse-page=-1", "needs a number"},
        BadFault{"refuse-page=3x", "needs a number"}, BadFault{"refuse-page=0x", "needs a number"},
        BadFault{"refuse-page=65536", "from 0 to 65535"},
        BadFault{"corrupt-read=0x80000",
                 "corrupt-read=OFFSET needs a number from "
                 "0 to 524287"},
        BadFault{"page-size=70000", "from 0 to 65535"}));

// "K:FAULT" applies to instrument K only, a fault without it to every instrument.
TEST(SimulatedFaults, AnInstrumentNumberLimitsAFaultToThatInstrument) {
  // The unprefixed text reaches every instrument, "1:" only instrument 1 and "2:" only instrument
  // 2; with a count of 2 the instruments are 0 and 1, so "2:silent" throws even when parsing for
  // instrument 0.
  const std::vector<std::string> texts = {"silent-after=9", "1:refuse-page=2", "2:silent"};
  const SimulatedFaults first = ParseFaults(texts, 0, 3);
  const SimulatedFaults second = ParseFaults(texts, 1, 3);
  const SimulatedFaults third = ParseFaults(texts, 2, 3);
  EXPECT_EQ(first.loader.silentAfterRequests, 9u);
  EXPECT_EQ(second.loader.silentAfterRequests, 9u);
  EXPECT_FALSE(first.loader.refusePage.has_value());
  EXPECT_EQ(second.loader.refusePage, 2u);
  EXPECT_FALSE(second.loader.silent);
  EXPECT_TRUE(third.loader.silent);
  EXPECT_THAT([&] { ParseFaults(texts, 0, 2); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  HasSubstr("2:silent names instrument 2, but the instruments are 0 to 1")));
}

// Several instruments: each a loader with its own faults, behind a foreign device when asked.
TEST(SimulatedFaults, AttachesAnInstrumentEach) {
  // With foreign-device bus index 0 holds a silent device, and the loaders follow it, so
  // instrument 2's loader is at bus index 3; no-device attaches no loader and returns an empty
  // list.
  ManualClock clock;
  SimBackend bus(clock);
  const std::vector<SimulatedLoader*> loaders =
      AttachSimulatedDevices(bus, {"foreign-device", "2:reply-cut=1"}, 3, 7);
  ASSERT_EQ(loaders.size(), 3u);
  EXPECT_EQ(bus.Kind(0), DeviceKind::kSilent);
  EXPECT_EQ(&bus.Loader(3), loaders[2]);
  EXPECT_FALSE(loaders[1]->Faults().replyCut.has_value());
  EXPECT_EQ(loaders[2]->Faults().replyCut, 1u);
  EXPECT_TRUE(AttachSimulatedDevices(bus, {"no-device"}, 3, 7).empty());
}

// Each entry starts with two spaces, entries are joined by newlines, and the text does not end
// with one.
TEST(SimulatedFaults, ListNamesEveryFaultOnALineOfItsOwn) {
  const std::string list = SimulatedFaultList();
  EXPECT_THAT(list, HasSubstr("  refuse-page=N: the loader refuses page N"));
  EXPECT_THAT(list, HasSubstr("\n  foreign-device: "));
  EXPECT_NE(list.back(), '\n');
}

}  // namespace
}  // namespace vemrak::sim
