// The cell-tower reader over the stand-in's radio: what it reads, when it
// tells a listener, re-issuing unanswered commands, and the one live reader.
#include "common/location/winm/public/winmcellidinfo.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/internal/fatal_test_helper.h"
#include "common/concurrent/winm/internal/thread_test_support.h"
#include "common/location/winm/internal/location_test_support.h"

namespace {

// Tests change a value by appending a second line for the same key and expect the later line to
// win. The frozen clock moves only when a test advances it.
const char kCell[] =
    "clock.frozen = 1\n"
    "cell.country = 310\n"
    "cell.network = 260\n"
    "cell.area = 1234\n"
    "cell.id = 5678\n"
    "cell.signal = 17\n"
    "cell.system_type = 0x108\n"
    "cell.operator = Example Mobile\n";

constexpr int64_t kInterval = 10000;

// Turns the operator name into a std::string so that it can be compared with a literal.
std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(bytes.begin(), bytes.end());
}

class Cell {
 public:
  explicit Cell(const std::string& profile) : ui_(profile), provider_(ui_.runner(), false, kInterval) {}
  UiThread& ui() { return ui_; }
  CellIdProvider& provider() { return provider_; }
  CellInfo Info() {
    // Asking through the provider works with and without a reader, so tests can call this before
    // EnsureStarted too.
    CellInfo info;
    provider_.GetInfo(&info);
    return info;
  }
  // Drives the clock (the reader re-queries after each interval) until the
  // cell reads as given.
  bool ReachesCell(int32_t cell_id, int32_t signal = -2) {
    return DriveClockUntil(
        &ui_,
        [&] {
          // One copy serves both comparisons, so they judge the same state. The default of -2
          // means any signal, since -1 is already the reading for an unknown signal.
          CellInfo info = Info();
          return info.cell_id == cell_id && (signal == -2 || info.signal_strength == signal);
        },
        500);
  }

 private:
  // Declared before provider_, because the provider takes its runner and because members are
  // destroyed in reverse: the reader is joined and its tasks removed while the runner still
  // exists.
  UiThread ui_;
  CellIdProvider provider_;
};

struct RecordingCallback : CellListenerCallback {
  explicit RecordingCallback(CellIdProvider* provider) : provider(provider) {}
  // Reads the cell at the time of delivery, so heard_cell_id is what the reader held then, not
  // necessarily the change that caused the post. It does not call Request again, so one
  // registration can raise calls only to 1.
  void OnCellChanged(CellListener*) override {
    ++calls;
    CellInfo info;
    provider->GetInfo(&info);
    heard_cell_id = info.cell_id;
    thread = GetCurrentThreadId();
  }
  CellIdProvider* provider;
  int calls = 0;
  int32_t heard_cell_id = 0;
  DWORD thread = 0;
};

}  // namespace

TEST_CASE("The reader reads the serving cell, its operator, signal and radio type") {
  Cell cell(kCell);
  REQUIRE(cell.provider().has_radio());
  CHECK(cell.Info().status == kCellInfoUnavailable);
  cell.provider().EnsureStarted();
  // Status, radio type, operator and signal come from separate answers that may arrive in any
  // order, so the wait covers the four of them before the values are checked.
  REQUIRE(cell.ui().PumpUntilInHostTime([&] {
    CellInfo info = cell.Info();
    return info.status == kCellInfoComplete && info.radio_type != kCellRadioUnknown && !info.operator_name.IsEmpty() &&
           info.signal_strength != -1;
  }));
  CellInfo info = cell.Info();
  CHECK(info.mobile_country_code == 310);
  CHECK(info.mobile_network_code == 260);
  CHECK(info.location_area_code == 1234);
  CHECK(info.cell_id == 5678);
  CHECK(info.signal_strength == 17);
  CHECK(info.radio_type == kCellRadioGsm);
  CHECK(Utf8(info.operator_name) == "Example Mobile");
  CHECK(info.reserved == -1);
  CHECK(info.update_time > 0);
}

TEST_CASE("An area code above 65535 reads as unknown and leaves the cell partial") {
  Cell cell(std::string(kCell) + "cell.area = 70000\n");
  cell.provider().EnsureStarted();
  // Cell id and area code come in the same tower answer and are merged under one lock, so once the
  // id shows, the area code can be checked without another wait.
  REQUIRE(cell.ui().PumpUntilInHostTime([&] { return cell.Info().cell_id == 5678; }));
  CHECK(cell.Info().location_area_code == -1);
  CHECK(cell.Info().status == kCellInfoPartial);
}

TEST_CASE("A listener hears the next change of the cell once, and a change of signal alone tells nobody") {
  Cell cell(kCell);
  cell.provider().EnsureStarted();
  // Waiting for the signal as well as the id makes sure that both of these answers are in before
  // the listener is registered.
  REQUIRE(cell.ReachesCell(5678, 17));
  // Lets deliveries posted by the first answers run while no callback is pending, so that they are
  // dropped and cannot use up the request below.
  cell.ui().PumpForHostTime(20);
  RecordingCallback callback(&cell.provider());
  cell.provider().GetListener()->Request(&callback);

  // Only the signal differs, 25 instead of 17, so SameCell still holds and nothing should be
  // posted.
  cell.ui().device().WriteProfile(std::string(kCell) + "cell.signal = 25\n");
  REQUIRE(cell.ReachesCell(5678, 25));
  // The signal stays at 25, which leaves the id as the only difference from the previous profile.
  cell.ui().device().WriteProfile(std::string(kCell) + "cell.signal = 25\ncell.id = 9999\n");
  REQUIRE(DriveClockUntil(&cell.ui(), [&] { return callback.calls > 0; }, 500));
  // Had the signal posted a delivery, the callback would have heard 5678.
  CHECK(callback.heard_cell_id == 9999);
  // The delivery runs on the thread that pumps the messages, here the test's own, not on the
  // radio's.
  CHECK(callback.thread == GetCurrentThreadId());

  // A further real change after the callback was used up: the reader takes it in, but nobody is
  // registered to hear it.
  cell.ui().device().WriteProfile(std::string(kCell) + "cell.id = 4242\n");
  REQUIRE(cell.ReachesCell(4242));
  // Gives a wrongly kept callback the chance to be called before the count is checked.
  cell.ui().PumpForHostTime(20);
  CHECK(callback.calls == 1);
}

TEST_CASE("A command unanswered for 61 s is issued again") {
  Cell cell(std::string(kCell) + "ril.silent = 1\n");
  cell.provider().EnsureStarted();
  // The tower query is issued earlier in the same round, so once this count is 1 the next check
  // needs no wait of its own.
  REQUIRE(EventuallyInHostTime([] { return WinceFaultCount("RIL_GetSignalQuality") == 1; }));
  CHECK(WinceFaultCount("RIL_GetCellTowerInfo") == 1);
  // 61000 is past the 60000 that the reader waits before it issues an unanswered command again.
  WinceClockAdvance(61000);
  // A changed cell wakes the reader, which finds its commands overdue.
  cell.ui().device().WriteProfile(std::string(kCell) + "ril.silent = 1\ncell.signal = 3\n");
  // The system type is the last command of a round, so the counts checked below are already final
  // for the second round.
  REQUIRE(EventuallyInHostTime([] { return WinceFaultCount("RIL_GetCurrentSystemType") == 2; }));
  CHECK(WinceFaultCount("RIL_GetCellTowerInfo") == 2);
  CHECK(WinceFaultCount("RIL_GetCurrentOperator") == 2);
  // The fixture passes false for the device-specific setting, so that entry is not called.
  CHECK(WinceFaultCount("RIL_DevSpecific") == 0);
}

TEST_CASE("An answer that arrives before its command id was stored is not lost") {
  Cell cell(std::string(kCell) + "ril.answer_first = 1\n");
  cell.provider().EnsureStarted();
  // The first round of answers, without any re-issue (the clock stands).
  REQUIRE(cell.ui().PumpUntilInHostTime([&] {
    CellInfo info = cell.Info();
    return info.status == kCellInfoComplete && info.signal_strength == 17 && info.radio_type == kCellRadioGsm;
  }));
  // One call comes from the first round. An answer then wakes the reader, which may issue a second
  // one before it pauses for the interval, and with the clock standing that pause does not end.
  CHECK(WinceFaultCount("RIL_GetCellTowerInfo") <= 2);
}

TEST_CASE("Without ril there is no reader: status unavailable and a listener that does nothing") {
  Cell cell("clock.frozen = 1\n");
  CHECK_FALSE(cell.provider().has_radio());
  CHECK(cell.Info().status == kCellInfoUnavailable);
  CHECK(cell.Info().cell_id == -1);
  CellListener* listener = cell.provider().GetListener();
  REQUIRE(listener != nullptr);
  RecordingCallback callback(&cell.provider());
  listener->Request(&callback);
  listener->Request(&callback);
  listener->Cancel();
  // Switching on returns early, so it does not reach the missing library.
  cell.provider().SetActive(true);
  CHECK(cell.Info().status == kCellInfoUnavailable);
}

TEST_CASE("Switching the source off deletes the reader and switching it on does not start one") {
  Cell cell(kCell);
  cell.provider().EnsureStarted();
  REQUIRE(cell.ui().PumpUntilInHostTime([&] { return cell.Info().cell_id == 5678; }));
  // On a running reader this changes nothing, and the cell already read stays.
  cell.provider().SetActive(true);
  CHECK(cell.Info().cell_id == 5678);
  cell.provider().SetActive(false);
  cell.provider().SetActive(true);
  // The old reading is gone with its reader: GetInfo hands out a fresh record again.
  CHECK(cell.Info().status == kCellInfoUnavailable);
  // A new reader after the first was deleted works.
  cell.provider().EnsureStarted();
  REQUIRE(cell.ui().PumpUntilInHostTime([&] { return cell.Info().cell_id == 5678; }));
}

TEST_CASE("A second live reader is fatal") {
  // The readers are built by hand, since a provider keeps at most one. The first claims the live
  // slot, and the second fails in its constructor.
  std::string text = ExpectFatal([] {
    WinceWriteProfile(kCell);
    WinmMessageAllocator allocator;
    WinmMainThreadRunner runner(&allocator);
    HMODULE ril = LoadLibraryW(u"ril");
    WinmCellIdInfo first(&runner, ril, false, kInterval);
    WinmCellIdInfo second(&runner, ril, false, kInterval);
  });
  // The message must name the reader's own source file, so that a fatal error raised elsewhere in
  // the set-up does not pass for the expected one.
  CHECK(text.find("winmcellidinfo.cc:") != std::string::npos);
}

TEST_CASE("Requesting twice or cancelling with nothing pending is fatal") {
  for (bool request_twice : {true, false}) {
    CAPTURE(request_twice);
    std::string text = ExpectFatal([request_twice] {
      WinceWriteProfile(kCell);
      WinmMessageAllocator allocator;
      WinmMainThreadRunner runner(&allocator);
      WinmCellIdInfo reader(&runner, LoadLibraryW(u"ril"), false, kInterval);
      // The null provider is harmless as long as OnCellChanged does not run: no messages are
      // pumped here.
      RecordingCallback callback(nullptr);
      if (request_twice) {
        reader.Request(&callback);
        reader.Request(&callback);
      } else {
        // Nothing was requested, so the assertion in Cancel fires.
        reader.Cancel();
      }
    });
    CHECK(text.find("winmcellidinfo.cc:") != std::string::npos);
  }
}
