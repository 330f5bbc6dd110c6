/*
 * Tests the main form, TForm1, through SimulatedWindow, which joins a simulated instrument on a
 * manual clock, dialogs answered by the test and the form itself. SetUp plugs in one loader with a
 * fixed seed, and most tests call FindLoader before anything else. Each test then calls a button
 * handler or the poll's Timer1Timer directly and checks four things: the loader's command log and
 * memory, what the scripted dialogs were asked, the status line, and whether the port was left
 * open. Faults set on the loader turn a load into an error. The dialogs' callbacks run test code
 * inside a modal box, where the real poll timer could fire.
 */
#include "ui/main_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>

#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "platform/clock.h"
#include "platform/rtl/application.h"
#include "platform/rtl/temp_folder.h"
#include "sim/sim_backend.h"
#include "sim/simulated_faults.h"
#include "support/qt_application.h"
#include "ui/application.h"
#include "ui/painted_percentages.h"
#include "ui/simulated_window.h"

namespace vemrak {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Kept fixed so the simulated loader answers the same way on every run; exact texts such as the
// serial number in PollShowsTheLoader rely on that.
constexpr std::uint32_t kSeed = 11;

// Keeps only each command's code, in the order sent, so a whole exchange can be matched with
// ElementsAre. Tests that need a command's count or accepted flag index Log() themselves.
std::vector<int> Codes(const sim::SimulatedLoader& loader) {
  std::vector<int> codes;
  for (const auto& command : loader.Log())
    codes.push_back(command.code);
  return codes;
}

// Inherits SimulatedWindow so tests reach instrument, dialogs and form by name. gtest builds a new
// fixture for each test, so each test gets a fresh window, instrument and temp folder.
class MainFormTest : public ::testing::Test, protected testing::SimulatedWindow {
 protected:
  // Runs before any fixture is built, so the Qt application exists before SimulatedWindow
  // constructs the form.
  static void SetUpTestSuite() {
    vemrak::testing::EnsureApplication();
    // The window's texts as an English-speaking user reads them, whatever this machine's locale.
    InstallTranslations(QLocale(QLocale::English));
  }

  // The slot is kept because Loader(), Unplug, Replug and IsOpen all address the loader by it.
  void SetUp() override { loaderSlot = instrument.AddLoader(kSeed); }

  sim::SimulatedLoader& Loader() { return instrument.Loader(loaderSlot); }

  // A small program file: two A B M N rows and three points.
  std::string WriteProgram(const std::string& file) {
    // Binary mode writes the program's bytes with no newline translation on any platform.
    const fs::path path = dir / file;
    std::ofstream(path, std::ios::binary) << testing::kExampleProgram;
    return path.string();
  }

  // Builds the image with the same BuildMemoryImage the form uses, with a page size of 256 from
  // the lambda. std::equal against Memory().begin() reads only image.size() bytes, so only the
  // start of the loader's memory is compared.
  std::vector<std::uint8_t> ExpectedImage(const std::vector<std::string>& files) {
    rtl::TMemoryStream stream;
    BuildMemoryImage([] { return std::uint16_t{256}; }, stream, files);
    const auto bytes = stream.Bytes();
    return {bytes.begin(), bytes.end()};
  }

  // Ticks the poll once so that the loader is found, then forgets what the tick sent.
  void FindLoader() {
    // Calls the timer's slot directly instead of waiting 500 ms for the real timer. Load Files
    // becoming enabled is the sign that the poll found the loader.
    form.Timer1Timer();
    ASSERT_TRUE(form.Button3->isEnabled());
    // Clears the poll's traffic so later ElementsAre checks see only what the action under test
    // sends.
    Loader().ClearLog();
  }

  testing::TempFolder folder;
  // Declared after folder, so folder is already built when Root() is read; swapping the two
  // members would read an unconstructed folder.
  const fs::path dir = folder.Root();
  int loaderSlot = 0;
};

TEST_F(MainFormTest, StartsAsDesigned) {
  EXPECT_EQ(form.windowTitle(), "Vemrak2 protocol loader");
  // Equal minimum and maximum sizes fix the window at 329 by 150 pixels.
  EXPECT_EQ(form.minimumSize(), QSize(329, 150));
  EXPECT_EQ(form.maximumSize(), QSize(329, 150));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  for (QPushButton* button : {form.Button1, form.Button2, form.Button3})
    EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(form.Edit1->text(), "N/A");
  EXPECT_TRUE(form.Edit1->isReadOnly());
  EXPECT_EQ(form.Label4->text(), "N/A");
  EXPECT_EQ(form.CGauge1->PercentDone(), 0);
  EXPECT_EQ(form.DeviceIndex(), 0);
  EXPECT_EQ(form.Timer1->interval(), 500);
  EXPECT_TRUE(form.Timer1->isActive());
  // isVisible() is false for every widget of an unshown form, so the form is shown first; the
  // three controls must stay hidden even then.
  form.show();
  EXPECT_FALSE(form.Button4->isVisible());
  EXPECT_FALSE(form.Button5->isVisible());
  EXPECT_FALSE(form.Image1->isVisible());
}

TEST_F(MainFormTest, ControlsSitWhereDesigned) {
  struct Placed {
    QWidget* control;
    QRect geometry;
    QString text;
  };
  const Placed controls[] = {
      {form.CGauge1, {8, 8, 313, 28}, ""},
      {form.Button1, {8, 56, 75, 25}, "Reset Comm"},
      {form.Button2, {120, 56, 75, 25}, "Erase"},
      {form.Button3, {240, 56, 75, 25}, "Load Files"},
      {form.Label1, {8, 88, 21, 13}, "S/N:"},
      {form.Edit1, {32, 88, 289, 25}, "N/A"},
      {form.Label2, {8, 120, 22, 13}, "M/V:"},
      {form.Button4, {0, 0, 57, 19}, "Button4"},
      {form.Button5, {160, 120, 75, 25}, "Button5"},
      {form.Image1, {0, 129, 329, 21}, ""},
  };
  // Each geometry is in the parent's coordinates. Text is checked only on buttons and on labels
  // with non-empty text, so the gauge, Edit1 and Image1 entries are checked by position alone.
  for (const Placed& placed : controls) {
    EXPECT_EQ(placed.control->geometry(), placed.geometry) << placed.text.toStdString();
    if (auto* button = qobject_cast<QPushButton*>(placed.control)) {
      EXPECT_EQ(button->text(), placed.text);
    }
    if (auto* label = qobject_cast<QLabel*>(placed.control); label && !placed.text.isEmpty()) {
      EXPECT_EQ(label->text(), placed.text);
    }
  }
  // Only Label4's position is fixed, since its text changes with what the poll finds.
  EXPECT_EQ(form.Label4->pos(), QPoint(32, 120));
}

TEST_F(MainFormTest, TabOrderFollowsTheDesign) {
  std::vector<QWidget*> order;
  QWidget* widget = form.Button1;
  // The focus chain is circular, so walking from Button1 back to Button1 visits every widget once.
  // Only widgets that take Tab focus are kept, which leaves out labels; the hidden Button4 and
  // Button5 still hold their places.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != form.Button1);
  EXPECT_THAT(order, ElementsAre(form.Button1, form.Button2, form.Button3, form.Button4, form.Edit1,
                                 form.Button5));
}

TEST_F(MainFormTest, PollShowsTheLoader) {
  // The version is expected back as four hex digits, 0x0210.
  Loader().SetVersion(0x0210);
  form.Timer1Timer();
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_EQ(form.Label4->text(), "0x0210");
  EXPECT_EQ(form.Edit1->text(), "1962042A");
  // After the unplug, the next tick must disable the buttons and bring both fields back to N/A.
  instrument.Unplug(loaderSlot);
  form.Timer1Timer();
  EXPECT_FALSE(form.Button2->isEnabled());
  EXPECT_EQ(form.Label4->text(), "N/A");
  EXPECT_EQ(form.Edit1->text(), "N/A");
}

TEST_F(MainFormTest, GoodLoadFillsTheGaugeAndTheMemory) {
  FindLoader();
  dialogs.files = {{WriteProgram("SURVEY01.SWI"), WriteProgram("SURVEY02.SWI")}};
  form.Button3Click();
  EXPECT_EQ(dialogs.writeErrors, 0);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(form.CGauge1->PercentDone(), 100);
  const auto image = ExpectedImage(*dialogs.files);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Loader().Memory().begin()));
  // The commands at indexes 4 and 6 carry a page count of image size divided by 256; a 1024-byte
  // image would give 4.
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21, 0x21, 0x21, 0x85, 0x21, 0x83, 0xEE));
  EXPECT_EQ(Loader().Log()[4].count, image.size() / 256);
  EXPECT_EQ(Loader().Log()[6].count, image.size() / 256);
  // After a good load the port must be closed both on the form's side and on the instrument's
  // side.
  EXPECT_FALSE(form.PortOpen());
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
}

TEST_F(MainFormTest, GaugeFillsOnceForTheWriteAndOnceForTheReadBack) {
  FindLoader();
  form.show();
  // Lets the form's first paints happen before the recorder is installed, so seen holds only
  // paints made during the load.
  QCoreApplication::processEvents();
  testing::PaintedPercentages painted(*form.CGauge1);
  // 200 rows give an image of many pages, so the gauge has several steps to show.
  dialogs.files = {{folder.Write("BIG.SWI", testing::ProgramWithRows(200, 50))}};
  form.Button3Click();
  ASSERT_EQ(dialogs.writeErrors, 0);
  // Two identical climbs from 0% to 100%, page by page: one for the write, one for the read-back.
  const auto& seen = painted.seen;
  // An odd count could not split into two equal climbs.
  ASSERT_EQ(seen.size() % 2, 0u) << ::testing::PrintToString(seen);
  const std::vector<int> write(seen.begin(), seen.begin() + std::ssize(seen) / 2);
  const std::vector<int> readBack(seen.begin() + std::ssize(seen) / 2, seen.end());
  EXPECT_EQ(write, readBack);
  ASSERT_GT(write.size(), 3u) << "the gauge must move with each page";
  EXPECT_EQ(write.front(), 0);
  EXPECT_EQ(write.back(), 100);
  // greater_equal finds the first pair where a value is not below the one before. Reaching end()
  // means the climb rose strictly: {0, 25, 50, 100} passes, {0, 50, 50, 100} fails.
  EXPECT_EQ(std::adjacent_find(write.begin(), write.end(), std::greater_equal<>()), write.end())
      << ::testing::PrintToString(write);
}

// The poll runs inside the file dialog; when it finds the loader gone, the load uses no device.
// Clicks on Erase and a Space on it (the keyboard's click), made while the load holds the port:
// the events wait in the queue, as the load processes none.
class ClicksOnErase final : public QObject {
 public:
  ClicksOnErase(TForm1& form, int atPercent) : form_(form), atPercent_(atPercent) {
    // The gauge is watched because its paints are the only events known to occur while a load
    // runs.
    form.CGauge1->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Fires only once, on the first paint at or past atPercent.
    if (event->type() == QEvent::Paint && !clicked && form_.CGauge1->PercentDone() >= atPercent_) {
      clicked = true;
      // Records whether the wait cursor was set at that moment, since it is gone by the time the
      // load returns.
      busyCursor = QApplication::overrideCursor() != nullptr &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      // The centre is in Button2's own coordinates; mapToGlobal gives the matching screen position
      // for the event.
      const QPointF centre = QRectF(form_.Button2->rect()).center();
      // postEvent queues the events instead of delivering them, so they reach Button2 only when
      // some event loop runs. Qt takes ownership of the heap-allocated events.
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            form_.Button2, new QMouseEvent(type, centre, form_.Button2->mapToGlobal(centre),
                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(form_.Button2,
                                    new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
    }
    // Defers to the base filter, which does not consume the paint, so the gauge still draws.
    return QObject::eventFilter(watched, event);
  }

  bool clicked = false;
  bool busyCursor = false;

 private:
  TForm1& form_;
  int atPercent_;
};

// An Erase clicked at 30% of a load is dropped, not run after the load: the image just loaded
// stays, and the cursor showed the window busy meanwhile. Without a load, the click erases.
TEST_F(MainFormTest, ClickOnEraseDuringALoadIsDropped) {
  FindLoader();
  form.show();
  QCoreApplication::processEvents();
  dialogs.files = {{folder.Write("BIG.SWI", testing::ProgramWithRows(200, 50))}};
  ClicksOnErase clicks(form, 30);
  form.Button3Click();
  // Delivers the queued clicks and key presses now that the load is over; an Erase run at this
  // point would show up in the log checked below.
  QCoreApplication::processEvents();
  ASSERT_TRUE(clicks.clicked);
  EXPECT_TRUE(clicks.busyCursor);
  // The wait cursor must be removed once the load ends.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const auto image = ExpectedImage(*dialogs.files);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Loader().Memory().begin()));
  EXPECT_THAT(Codes(Loader()), ::testing::Not(::testing::Contains(sim::kEraseMemoryCode)));

  // With no load running, a tick and then a real click do erase. This shows that the earlier
  // clicks were dropped because of the load.
  form.Timer1Timer();
  form.Button2->click();
  EXPECT_EQ(Loader().Memory()[0], sim::kMemoryFill);
}

TEST_F(MainFormTest, LoaderGoneWhileTheFileDialogIsOpenOpensNothing) {
  FindLoader();
  dialogs.files = {{WriteProgram("A.SWI")}};
  // Inside the dialog the loader vanishes and the poll forgets it, with index -1. The loader is
  // then replugged and the traffic cleared, so the form must not open the device it has just
  // forgotten.
  dialogs.insideFileDialog = [&] {
    instrument.Unplug(loaderSlot);
    form.Timer1Timer();
    EXPECT_EQ(form.DeviceIndex(), -1);
    instrument.Replug(loaderSlot);
    instrument.ClearTraffic();
  };
  form.Button3Click();
  EXPECT_TRUE(Loader().Log().empty());
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
  EXPECT_FALSE(form.PortOpen());
}

// name becomes the instance's test-name suffix. set changes the loader's faults before the load.
struct FaultCase {
  const char* name;
  std::function<void(sim::LoaderFaults&)> set;
};

class LoadFaultTest : public MainFormTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LoadFaultTest, OneWriteErrorBoxThenResetAndClose) {
  FindLoader();
  dialogs.files = {{WriteProgram("A.SWI")}};
  // Set after FindLoader, so the poll's tick runs without the fault.
  GetParam().set(Loader().Faults());
  form.Button3Click();
  EXPECT_EQ(dialogs.writeErrors, 1);
  EXPECT_TRUE(dialogs.errors.empty());
  // The box keeps its words; the command line's explanation stands behind it, and the status
  // line says the load failed.
  ASSERT_EQ(dialogs.writeErrorDetails.size(), 1u);
  EXPECT_THAT(dialogs.writeErrorDetails[0], ::testing::StartsWith("Load failed"));
  EXPECT_THAT(form.StatusText().toStdString(), ::testing::StartsWith("Load failed"));
  // Even after a failure, the last command must be 0xEE, and the loader must accept it.
  EXPECT_EQ(Codes(Loader()).back(), 0xEE);
  EXPECT_TRUE(Loader().Log().back().accepted);
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LoadFaultTest,
    ::testing::Values(FaultCase{"RefusedFirstPage", [](sim::LoaderFaults& f) { f.refusePage = 0; }},
                      FaultCase{"RefusedSecondPage",
                                [](sim::LoaderFaults& f) { f.refusePage = 1; }},
                      FaultCase{"CorruptedReadBack",
                                [](sim::LoaderFaults& f) {
                                  f.corruptRead = sim::ReadCorruption{300, 0x01};
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The first load leaves the same image in memory. The second load's refused page must still count
// as an error, even though memory would compare equal.
TEST_F(MainFormTest, RefusedPageIsAnErrorEvenWhenTheMemoryAlreadyHoldsTheImage) {
  FindLoader();
  dialogs.files = {{WriteProgram("A.SWI")}};
  form.Button3Click();
  ASSERT_EQ(dialogs.writeErrors, 0);
  Loader().Faults().refusePage = 1;
  form.Button3Click();
  EXPECT_EQ(dialogs.writeErrors, 1);
}

TEST_F(MainFormTest, PollInsideTheWriteErrorBoxLeavesTheOperationAlone) {
  FindLoader();
  dialogs.files = {{WriteProgram("A.SWI")}};
  Loader().Faults().refusePage = 0;
  // Runs while the box is up and the port is still held. Traffic is cleared first, so any traffic
  // the two poll ticks send is the only traffic counted.
  dialogs.insideWriteError = [&] {
    ASSERT_TRUE(form.PortOpen());
    instrument.ClearTraffic();
    form.Timer1Timer();
    form.Timer1Timer();
    EXPECT_TRUE(instrument.Traffic().empty());
    EXPECT_TRUE(form.PortOpen());
    EXPECT_TRUE(instrument.IsOpen(loaderSlot));
  };
  form.Button3Click();
  EXPECT_EQ(dialogs.writeErrors, 1);
  EXPECT_EQ(Codes(Loader()).back(), 0xEE);
  EXPECT_TRUE(Loader().Log().back().accepted) << "the reset must still carry the session's key";
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
  EXPECT_FALSE(form.PortOpen());
}

// dialogs.files is left empty, so AskProgramFiles returns nullopt, as a cancelled dialog would.
TEST_F(MainFormTest, CancelledDialogSendsNothing) {
  FindLoader();
  instrument.ClearTraffic();
  form.Button3Click();
  EXPECT_EQ(dialogs.fileDialogs, 1);
  EXPECT_TRUE(instrument.Traffic().empty());
}

TEST_F(MainFormTest, BuildErrorClosesThePortAndWritesNothing) {
  FindLoader();
  const std::string missing = (dir / "missing.swi").string();
  dialogs.files = {{missing}};
  const auto memoryBefore = Loader().Memory();
  form.Button3Click();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  // The caption is the application title taken from the executable's path.
  EXPECT_EQ(dialogs.errors[0].first, "Cannot open file " + missing + ".");
  EXPECT_EQ(dialogs.errors[0].second,
            rtl::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  EXPECT_FALSE(form.PortOpen());
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
  EXPECT_EQ(Loader().Memory(), memoryBefore);
  // Two commands go out before the missing file stops the build, so the port was already open; it
  // must be closed again.
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x21));
  // A failed build must leave the poll able to find the loader again.
  form.Timer1Timer();
  EXPECT_TRUE(form.Button3->isEnabled());
}

TEST_F(MainFormTest, ZeroPageSizeIsDivisionByZero) {
  FindLoader();
  // A page size of 0 must end the load in a "Division by zero." box, not in a crash.
  Loader().SetPageSize(0);
  dialogs.files = {{WriteProgram("A.SWI")}};
  form.Button3Click();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0].first, "Division by zero.");
  EXPECT_FALSE(form.PortOpen());
}

// The page size that never came is not 0: the load goes on, fails, and says so in its box.
TEST_F(MainFormTest, LoaderSilentOnceTheSessionIsOpenGivesTheWriteErrorBox) {
  FindLoader();
  Loader().Faults().silentAfterRequests = 6;  // the poll's five requests, then the session
  dialogs.files = {{WriteProgram("A.SWI")}};
  form.Button3Click();
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(dialogs.writeErrors, 1);
  EXPECT_FALSE(form.PortOpen());
}

// What the demo window does with "--simulate-fault corrupt-read=100".
TEST(DemoFaultTest, CorruptReadBackGivesTheWriteErrorBox) {
  testing::EnsureApplication();
  testing::SimulatedWindow window;
  // A plain TEST with its own window. The fault spec is passed exactly as the command line would
  // give it, for 1 device with the same seed.
  sim::AttachSimulatedDevices(window.instrument, {"corrupt-read=100"}, 1, kSeed);
  window.form.Timer1Timer();
  ASSERT_TRUE(window.form.Button3->isEnabled());
  const testing::TempFolder folder;
  window.dialogs.files = {{folder.Write("A.SWI", testing::kExampleProgram)}};
  window.form.Button3Click();
  EXPECT_EQ(window.dialogs.writeErrors, 1);
  EXPECT_TRUE(window.dialogs.errors.empty());
}

TEST_F(MainFormTest, EraseSendsSessionEraseClose) {
  FindLoader();
  // Sets a byte away from the fill value, so the erase has something visible to undo.
  Loader().Memory()[1000] = 0x12;
  form.Button2Click();
  EXPECT_THAT(Codes(Loader()), ElementsAre(0xAA, 0x3A, 0x02));
  EXPECT_EQ(Loader().Memory()[1000], 0xFF);
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
}

TEST_F(MainFormTest, ResetCommGreetsFirst) {
  FindLoader();
  form.Button1Click();
  EXPECT_THAT(Codes(Loader()), ElementsAre(0x4C, 0xAA, 0xEE));
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
}

TEST_F(MainFormTest, ResetCommWithoutGreetingSendsNothingMore) {
  FindLoader();
  // With a wrong greeting, the exchange must stop after the first command.
  Loader().Faults().wrongGreeting = sim::GreetingFault{1, 0x00};
  form.Button1Click();
  EXPECT_THAT(Codes(Loader()), ElementsAre(0x4C));
  EXPECT_FALSE(instrument.IsOpen(loaderSlot));
}

TEST_F(MainFormTest, CaptureKeepsThePictureAndSavesABitmap) {
  FindLoader();
  dialogs.pictureName = (dir / "shot").string();
  form.Button5Click();
  // Capture keeps a 1420 by 780 picture. The file name gets a .bmp extension, and Image1 stays
  // hidden.
  EXPECT_EQ(form.Image1Picture().size(), QSize(1420, 780));
  EXPECT_THAT(Codes(Loader()), ElementsAre(0x4C, 0xAA, 0x05, 0x02));
  EXPECT_TRUE(fs::exists(dir / "shot.bmp"));
  EXPECT_FALSE(form.Image1->isVisible());
  // The second capture offers the name saved the first time; the first capture offered an empty
  // name.
  form.Button5Click();
  EXPECT_THAT(dialogs.offeredPictureNames, ElementsAre("", (dir / "shot.bmp").string()));
}

TEST_F(MainFormTest, TestPatternReplacesThePicture) {
  // No FindLoader here: the test pattern needs no loader, and no traffic may go out.
  form.Button6Click();
  EXPECT_EQ(form.Image1Picture().size(), QSize(384, 192));
  EXPECT_TRUE(instrument.Traffic().empty());
}

// The window refuses what 'vemrak2 load' refuses, through the same checks, before the port is
// touched: a header in lower case leaves a block without rows, a tab-separated file stops the
// reader. Cancel sends nothing and says so; "Load anyway" loads as the seed did.
struct RefusedFile {
  const char* what;
  std::string text;
  std::string finding;  // as the refusal box names it: ":LINE: error[CODE]"
};

class RefusedFileTest : public MainFormTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFileTest, CancelSendsNothingAndSaysSo) {
  FindLoader();
  const fs::path path = dir / "BAD.SWI";
  std::ofstream(path, std::ios::binary) << GetParam().text;
  dialogs.files = {{path.string()}};
  // Cleared after FindLoader, so any traffic at all means the refused file reached the port.
  instrument.ClearTraffic();
  form.Button3Click();
  ASSERT_EQ(dialogs.refusals.size(), 1u);
  EXPECT_THAT(dialogs.refusals[0],
              ::testing::HasSubstr("1 file of 1 would not load as meant; nothing has been sent"));
  EXPECT_THAT(dialogs.refusals[0], ::testing::HasSubstr(path.string() + GetParam().finding));
  EXPECT_TRUE(instrument.Traffic().empty());
  // The status line must report the refusal even after Cancel.
  EXPECT_EQ(form.StatusText(), "Nothing loaded: 1 file would not load as meant");
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedFile{"LowerCaseHeader", "# a b m n\r\n1 1 2 3 4\r\n", ":1: error[near-header]"},
        RefusedFile{"TabSeparated", "# A B M N\r\n1\t1\t2\t3\t4\r\n", ":2: error[separator]"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainFormTest, LoadAnywayLoadsARefusedFile) {
  FindLoader();
  const fs::path path = dir / "LOWER.SWI";
  std::ofstream(path, std::ios::binary) << "# a b m n\r\n1 1 2 3 4\r\n";
  dialogs.files = {{path.string()}};
  // The refusal box still appears once, and answering it with "Load anyway" goes on to load.
  dialogs.loadAnyway = true;
  form.Button3Click();
  EXPECT_EQ(dialogs.refusals.size(), 1u);
  EXPECT_EQ(dialogs.writeErrors, 0);
  // The loaded memory must equal a plain BuildMemoryImage of the same file, so the checks must not
  // alter what gets built.
  const auto image = ExpectedImage(*dialogs.files);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Loader().Memory().begin()));
  EXPECT_THAT(form.StatusText().toStdString(),
              ::testing::StartsWith("Loaded and verified 1 file: LOWER.SWI — "));
}

// A good load says which files, and when; Erase and Reset Comm say what they did.
TEST_F(MainFormTest, StatusLineSaysWhatHappened) {
  FindLoader();
  dialogs.files = {{WriteProgram("SURVEY01.SWI"), WriteProgram("SURVEY02.SWI")}};
  form.Button3Click();
  EXPECT_TRUE(dialogs.refusals.empty());
  // The regex expects an HH:MM time, then a one-character warning count, with "warning" or
  // "warnings".
  EXPECT_THAT(
      form.StatusText().toStdString(),
      ::testing::MatchesRegex("Loaded and verified 2 files: SURVEY01.SWI, SURVEY02.SWI "
                              "— [0-9][0-9]:[0-9][0-9] \\(. warnings?: 'vemrak2 check'\\)"));
  form.Button2Click();
  EXPECT_EQ(form.StatusText(), "Erased");
  form.Button1Click();
  EXPECT_EQ(form.StatusText(), "Communication reset");
}

// The Russian translation of the window's new texts, chosen by the locale.
TEST_F(MainFormTest, StatusLineSpeaksTheLocalesLanguage) {
  InstallTranslations(QLocale(QLocale::Russian));
  FindLoader();
  form.Button2Click();
  const QString erased = form.StatusText();
  // English is reinstalled before the check, so the tests that follow keep the suite's English
  // whatever this one finds.
  InstallTranslations(QLocale(QLocale::English));
  EXPECT_EQ(erased, QString::fromUtf8("Память стёрта"));
}

// Some seconds without a loader, the status says where to look; a loader that comes ends it.
TEST_F(MainFormTest, NoLoaderForSomeSecondsPointsToTheDoctor) {
  instrument.Unplug(loaderSlot);
  // Five ticks without a loader leave the status empty; the hint must appear on the sixth.
  for (int tick = 0; tick < 5; ++tick)
    form.Timer1Timer();
  EXPECT_EQ(form.StatusText(), "");
  form.Timer1Timer();
  EXPECT_EQ(form.StatusText(), "No loader answers — run 'vemrak2 doctor'");
  // A loader found on the next tick must clear the hint at once.
  instrument.Replug(loaderSlot);
  form.Timer1Timer();
  EXPECT_EQ(form.StatusText(), "");
}

}  // namespace
}  // namespace vemrak
