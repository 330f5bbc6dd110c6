/*
 * Drives MemoryProgramming against a simulated loader once under each missing-reply policy. Each
 * test checks the request codes the loader logged, the outcome fields, and that the port ends
 * closed. Fault settings on the loader make it fall silent after a number of answered requests or
 * give a changing page size. Under kStop the tool withholds later requests; under kCarryOn it
 * still sends them.
 */
#include "core/programming/memory_programming.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "platform/clock.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/temp_folder.h"
#include "sim/sim_backend.h"

namespace vemrak {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::uint32_t kSeed = 3;

// Codes of the requests the loader received, in order.
std::vector<int> Codes(const sim::SimulatedLoader& loader) {
  std::vector<int> codes;
  for (const auto& command : loader.Log())
    codes.push_back(command.code);
  return codes;
}

class MemoryProgrammingTest : public ::testing::TestWithParam<MissingReplyPolicy> {
 protected:
  void SetUp() override {
    slot_ = instrument.AddLoader(kSeed);
    // The policy comes from the test parameter, so every test runs once per policy.
    commands.SetMissingReplyPolicy(GetParam());
    // The single program file is written to a temporary folder that belongs to this fixture.
    files = {work.Write("SURVEY01.SWI", testing::kExampleProgram)};
  }

  sim::SimulatedLoader& Loader() { return instrument.Loader(slot_); }
  // kStop withholds requests after a missing reply, so several expectations branch on this.
  bool Stops() const { return GetParam() == MissingReplyPolicy::kStop; }

  // Members are built in declaration order, so the clock exists before the backend takes it and
  // the backend exists before the scope binds it.
  ManualClock clock;
  sim::SimBackend instrument{clock};
  ft::ScopedBackend scope{instrument};
  DeviceLink link;
  LoaderCommands commands{link};
  MemoryProgramming programming{link, commands};
  LoadObserver observer;
  testing::TempFolder work;
  std::vector<std::string> files;
  int slot_ = 0;
};

TEST_P(MemoryProgrammingTest, ResetGreetsOpensAndResets) {
  const CommandOutcome outcome = programming.ResetCommunication(0);
  EXPECT_TRUE(outcome.reached);
  EXPECT_TRUE(outcome.sent);
  // The loader must log exactly these three requests, in this order.
  EXPECT_THAT(Codes(Loader()), ElementsAre(0x4C, 0xAA, 0xEE));
  EXPECT_FALSE(link.PortOpen());
}

TEST_P(MemoryProgrammingTest, EraseSendsNoGreetingAndClosesItsSession) {
  // Memory is zeroed first, so the later count of 0xFF bytes proves that the erase filled every
  // byte.
  std::fill(Loader().Memory().begin(), Loader().Memory().end(), 0x00);
  const CommandOutcome outcome = programming.Erase(0);
  EXPECT_TRUE(outcome.sent);
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x3A, 0x02));
  EXPECT_EQ(std::count(Loader().Memory().begin(), Loader().Memory().end(), 0xFF),
            std::ssize(Loader().Memory()));
  // A clean erase leaves no missing reply recorded.
  EXPECT_FALSE(commands.FirstMissingReply().has_value());
}

// Device indices 5 and -1 do not open, so the loader's log stays empty and the load reports
// kPortNotOpened.
TEST_P(MemoryProgrammingTest, OperationsOnADeviceThatDoesNotOpenSendNothing) {
  EXPECT_FALSE(programming.ResetCommunication(5).reached);
  EXPECT_FALSE(programming.Erase(-1).reached);
  EXPECT_EQ(programming.LoadFiles(-1, files, observer).status, LoadOutcome::Status::kPortNotOpened);
  EXPECT_TRUE(Loader().Log().empty());
}

TEST_P(MemoryProgrammingTest, LoadWritesReadsBackAndResets) {
  const LoadOutcome outcome = programming.LoadFiles(0, files, observer);
  EXPECT_EQ(outcome.status, LoadOutcome::Status::kVerified);
  EXPECT_EQ(outcome.pagesAcknowledged, outcome.pageCount);
  EXPECT_EQ(outcome.pagesReadBack, outcome.pageCount);
  EXPECT_FALSE(outcome.missingReply.has_value());
  // A clean load logs this full sequence; the silence tests below count their answered requests
  // along it.
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21, 0x21, 0x21, 0x85, 0x21, 0x83, 0xEE));
  EXPECT_FALSE(link.PortOpen());
}

TEST_P(MemoryProgrammingTest, EraseWhoseSessionGetsNoReplyIsSentOnlyWhenCarryingOn) {
  // With 0, the loader answers nothing, so the first request, the session opening, is the one
  // recorded as missing.
  Loader().Faults().silentAfterRequests = 0;
  const CommandOutcome outcome = programming.Erase(0);
  EXPECT_TRUE(outcome.reached);
  // The erase itself goes out only when the policy carries on past the missing reply.
  EXPECT_EQ(outcome.sent, !Stops());
  ASSERT_TRUE(commands.FirstMissingReply().has_value());
  EXPECT_EQ(commands.FirstMissingReply()->request, LoaderRequest::kOpenSession);
}

TEST_P(MemoryProgrammingTest, ResetWhoseSessionGetsNoReplyIsSentOnlyWhenCarryingOn) {
  Loader().Faults().silentAfterRequests = 1;  // answers the greeting only
  EXPECT_EQ(programming.ResetCommunication(0).sent, !Stops());
}

// A loader that falls silent once the session is open: the tool writes nothing; the window
// builds on the missing page size, which is never 0, and so reports the failed write.
TEST_P(MemoryProgrammingTest, SilenceAfterTheSessionFailsTheLoadWithoutDividingByZero) {
  Loader().Faults().silentAfterRequests = 1;
  const LoadOutcome outcome = programming.LoadFiles(0, files, observer);
  EXPECT_EQ(outcome.status, LoadOutcome::Status::kFailed);
  ASSERT_TRUE(outcome.missingReply.has_value());
  EXPECT_EQ(outcome.missingReply->request, LoaderRequest::kGetPageSize);
  EXPECT_EQ(outcome.pagesAcknowledged, 0);
  // Under kStop the load ends while building. Under kCarryOn it goes on with kMissingPageSize, and
  // the comparison then reports a difference.
  if (Stops()) {
    EXPECT_EQ(outcome.phase, LoadPhase::kBuild);
  } else {
    EXPECT_EQ(outcome.pageSize, kMissingPageSize);
    EXPECT_TRUE(outcome.difference.differs);
  }
  EXPECT_FALSE(link.PortOpen());
}

TEST_P(MemoryProgrammingTest, SilenceDuringTheReadBackComparesOnlyWhatArrived) {
  // Session, three page sizes, the write: the loader hangs when asked for the read-back.
  Loader().Faults().silentAfterRequests = 6;
  const LoadOutcome outcome = programming.LoadFiles(0, files, observer);
  EXPECT_EQ(outcome.status, LoadOutcome::Status::kFailed);
  // Every page was acknowledged, so only the read-back failed.
  EXPECT_EQ(outcome.pagesAcknowledged, outcome.pageCount);
  EXPECT_EQ(outcome.pagesReadBack, 0);
  ASSERT_TRUE(outcome.missingReply.has_value());
  // The window sees the bytes that never came as differing; the tool compares none of them.
  EXPECT_EQ(outcome.difference.differs, !Stops());
}

// Counts the write-error boxes the window would show.
class CountingObserver final : public LoadObserver {
 public:
  void OnWriteError(const LoadOutcome&) override { ++writeErrors; }
  int writeErrors = 0;
};

// A loader whose page size changes between the load's requests (the build's, the load's own, the
// write's, the read-back's): the load moves no page at the other size and is never verified, by
// files or by a prebuilt image.
TEST_P(MemoryProgrammingTest, PageSizeThatChangesFailsTheLoadBeforeItsTransfer) {
  // answers are the page sizes the loader gives to successive page-size requests; askedBy is the
  // request that received the changed one; codes is the expected log.
  struct Case {
    std::deque<std::uint16_t> answers;
    LoaderRequest askedBy;
    std::vector<int> codes;
  };
  // The answer 251 comes at the second, third or fourth page-size request, so each case's log
  // stops right after the request that saw it, followed by the same final code that a clean load
  // ends with.
  const Case cases[] = {
      {{256, 251}, LoaderRequest::kGetPageSize, {0xAA, 0x21, 0x21, 0xEE}},
      {{256, 256, 251}, LoaderRequest::kWritePages, {0xAA, 0x21, 0x21, 0x21, 0xEE}},
      {{256, 256, 256, 251}, LoaderRequest::kReadPages, {0xAA, 0x21, 0x21, 0x21, 0x85, 0x21, 0xEE}},
  };
  rtl::TMemoryStream built;
  // The prebuilt image always uses 256-byte pages, whatever the loader answers, so LoadImage is
  // given 256 to match.
  BuildMemoryImage([] { return std::uint16_t{256}; }, built, files);
  const std::vector<std::uint8_t> image(built.Bytes().begin(), built.Bytes().end());
  for (const Case& c : cases) {
    for (const bool prebuilt : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.codes) + (prebuilt ? " prebuilt" : " files"));
      // Memory, page size, scripted answers, log and recorded missing reply are reset on each
      // pass, because the fixture's loader and commands are shared by all six runs.
      std::fill(Loader().Memory().begin(), Loader().Memory().end(), 0xFF);
      Loader().SetPageSize(256);
      Loader().Faults().pageSizeAnswers = c.answers;
      Loader().ClearLog();
      commands.ForgetMissingReply();
      CountingObserver boxes;
      const LoadOutcome outcome = prebuilt ? programming.LoadImage(0, image, 256, boxes)
                                           : programming.LoadFiles(0, files, boxes);
      EXPECT_EQ(outcome.status, LoadOutcome::Status::kFailed);
      EXPECT_EQ(boxes.writeErrors, 1);
      ASSERT_TRUE(outcome.pageSizeChange.has_value());
      EXPECT_EQ(outcome.pageSizeChange->askedBy, c.askedBy);
      EXPECT_EQ(outcome.pageSizeChange->counted, 256);
      EXPECT_EQ(outcome.pageSizeChange->answered, 251);
      EXPECT_EQ(outcome.pageSize, 256);
      EXPECT_FALSE(outcome.difference.differs);
      EXPECT_THAT(Codes(Loader()), ElementsAreArray(c.codes));
      // Whatever was written went in pages of 256 bytes: the image itself, or nothing.
      const bool wrote = c.askedBy == LoaderRequest::kReadPages;
      EXPECT_EQ(std::equal(image.begin(), image.end(), Loader().Memory().begin()), wrote);
      EXPECT_FALSE(link.PortOpen());
    }
  }
}

// Names each instance after its policy so failures show which policy ran.
INSTANTIATE_TEST_SUITE_P(Policies, MemoryProgrammingTest,
                         ::testing::Values(MissingReplyPolicy::kCarryOn, MissingReplyPolicy::kStop),
                         [](const auto& info) {
                           return info.param == MissingReplyPolicy::kStop ? std::string("Stop")
                                                                          : std::string("CarryOn");
                         });

}  // namespace
}  // namespace vemrak
