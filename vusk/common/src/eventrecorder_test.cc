// Usage events without a server: the message of an event byte for byte, the
// times an event is stamped with, the two counters in the preferences, and
// requests that cannot go out for want of a multiplexer.
#include "vusk/common/inc/eventrecorder.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/keft/internal/testmessages.h"
#include "testing/test_device.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/suggest_test_support.h"
#include "wince_device.h"

namespace {

// Checks the messages UserEvent builds and the bookkeeping of EventRecorder with no server behind
// it. Recorder supplies a fresh device, a frozen clock and a null multiplexer, so a started
// request fails at once and a flush leaves nothing running. Counters are compared as raw stored
// bytes, which shows damaged values as they are. The fault cases make chosen registry calls fail
// and clear the faults before reading the result.
typedef std::vector<int> Bytes;

constexpr int64_t kStartMillis = 1262304000000;

std::string EventBytes(const UserEvent& event) {
  // ToProto returns a new message that the caller has to delete.
  std::unique_ptr<UserEventProto> message(event.ToProto());
  return Serialized(*message);
}

UserEvent* Event(int32_t code, int64_t start_ms, int64_t time_ms) {
  UserEvent* event = new UserEvent(code);
  event->set_start_time(GTime::FromMillisSinceEpoch(start_ms));
  event->set_time(GTime::FromMillisSinceEpoch(time_ms));
  return event;
}

// The recorder on a fresh device, its clock frozen, no multiplexer.
struct Recorder {
  Recorder() {
    FreezeClockAt(kStartMillis);
    SetKeftServiceMux(nullptr);
  }
  // The raw bytes of a counter; {-1} when absent.
  Bytes Counter(int id) {
    GVector<uint8_t> bytes;
    // A stored byte is never negative, so {-1} cannot be mistaken for data.
    if (!prefs.Get(id, &bytes)) return {-1};
    return Bytes(bytes.begin(), bytes.end());
  }
  void Add(int count, int32_t code = kUserEventSearch) {
    for (int i = 0; i < count; ++i) recorder.AddEvent(new UserEvent(code));
  }

  // The recorder keeps pointers to the clock and the preferences, so both are declared before it
  // and outlive it.
  TestDevice device;
  WinmClock clock;
  WinmPrefStorage prefs{GetSearchPluginKey()};
  EventRecorder recorder{&clock, &prefs};
};

}  // namespace

TEST_CASE("user events serialize their code, text, value with its list, and times as set") {
  struct Case {
    const char* name;
    int32_t code;
    const char* text;
    int32_t value;
    std::vector<int32_t> values;
    int64_t start_ms;
    int64_t time_ms;
    const char* bytes;
  };
  // A negative value keeps its list out of the message too, as the first row shows with {3, 7},
  // while a value of 0 writes both. A time or start of 0 leaves its field out. In the last row the
  // duration is 1000 - 3000 = -2000, and it is written although negative.
  const Case cases[] = {
      {"both times, no value", 4, "", -1, {3, 7}, kStartMillis - 1000, kStartMillis,
       "10 04 50 E8 07 70 80 F0 B9 B9 DE 24"},
      {"no times", 4, "", -1, {}, 0, 0, "10 04"},
      {"time without start", 56, "", -1, {}, 0, 1500, "10 38 70 DC 0B"},
      {"value 0 with its list", 9, "", 0, {3, 7}, 0, 1, "10 09 20 00 63 68 03 64 63 68 07 64 70 01"},
      {"value without list", 9, "", 5, {}, 0, 0, "10 09 20 05"},
      {"text", 41, "x", -1, {}, 0, 0, "10 29 1A 01 78"},
      {"start after time", 42, "", -1, {}, 3000, 1000, "10 2A 50 B0 F0 FF FF FF FF FF FF FF 01 70 E8 07"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    UserEvent event(c.code);
    event.set_text(GString::FromUtf8(c.text));
    event.set_value(c.value);
    for (int32_t number : c.values) event.AddValue(number);
    event.set_start_time(GTime::FromMillisSinceEpoch(c.start_ms));
    event.set_time(GTime::FromMillisSinceEpoch(c.time_ms));
    CHECK(EventBytes(event) == c.bytes);
  }
}

TEST_CASE("event recorder stamps each event with the device clock, its earlier time becoming its start") {
  Recorder r;
  UserEvent* carried = Event(56, 0, kStartMillis - 2500);
  UserEvent* fresh = new UserEvent(4);
  // The clock moves before the events are added, so the carried event lasts 2500 + 1250 = 3750 ms.
  // The fresh one has a start of 0 and gets no duration.
  WinceClockAdvance(1250);
  r.recorder.AddEvent(carried);
  r.recorder.AddEvent(fresh);
  CHECK(r.recorder.pending_count() == 2);
  // The recorder owns both events by now, but they may still be read here because it deletes
  // pending events only in a flush or in its destructor.
  CHECK(carried->start_time().ToMillisSinceEpoch() == kStartMillis - 2500);
  CHECK(carried->time().ToMillisSinceEpoch() == kStartMillis + 1250);
  CHECK(EventBytes(*carried) == "10 38 50 A6 1D 70 E2 F9 B9 B9 DE 24");
  CHECK(fresh->start_time().ToMillisSinceEpoch() == 0);
  CHECK(EventBytes(*fresh) == "10 04 70 E2 F9 B9 B9 DE 24");
}

TEST_CASE("event recorder counts events in pref 25 from scratch, and not those it drops") {
  Recorder r;
  CHECK(r.recorder.IsEnabled());
  CHECK(r.Counter(kPrefEventsRecorded) == Bytes{-1});
  r.Add(3);
  // The first event finds no counter, so 0 is stored before the count goes to 1; the next two read
  // it back and add to it.
  CHECK(r.Counter(kPrefEventsRecorded) == Bytes{3, 0, 0, 0});

  r.recorder.AddEvent(nullptr);
  r.recorder.SetEnabled(false);
  CHECK_FALSE(r.recorder.IsEnabled());
  // A disabled recorder deletes what it is given, so these two are neither queued nor counted,
  // while the three already pending stay.
  r.Add(2);
  CHECK(r.recorder.pending_count() == 3);
  CHECK(r.Counter(kPrefEventsRecorded) == Bytes{3, 0, 0, 0});
  r.recorder.SetEnabled(true);
  r.Add(1);
  CHECK(r.Counter(kPrefEventsRecorded) == Bytes{4, 0, 0, 0});
}

TEST_CASE("event recorder counters take a short stored value as absent and keep one they cannot read") {
  struct Case {
    const char* name;
    std::vector<uint8_t> stored;
    bool read_fails;
    Bytes after;
  };
  // Fewer than four bytes count as absent, so the counter starts over and ends at 1. Of a longer
  // value the first four bytes are used, and the write drops the fifth. The highest value wraps to
  // the lowest because the sum is done unsigned. When the read fails nothing is written, so the 7
  // stays.
  const Case cases[] = {
      {"absent", {}, false, {1, 0, 0, 0}},
      {"short", {7, 0, 0}, false, {1, 0, 0, 0}},
      {"four bytes", {7, 1, 0, 0}, false, {8, 1, 0, 0}},
      {"longer", {7, 0, 0, 0, 9}, false, {8, 0, 0, 0}},
      {"highest", {0xFF, 0xFF, 0xFF, 0x7F}, false, {0, 0, 0, 0x80}},
      {"unreadable", {7, 0, 0, 0}, true, {7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    Recorder r;
    r.prefs.Set(kPrefEventsRecorded, GVector<uint8_t>(static_cast<int>(c.stored.size()), c.stored.data()));
    // Armed only after the value is stored, so that it strikes the recorder's read, and cleared
    // before the check, which reads the registry too.
    if (c.read_fails) WinceFaultArm("RegQueryValueExW", 1, ERROR_ACCESS_DENIED, false);
    r.Add(1);
    WinceFaultClearAll();
    CHECK(r.Counter(kPrefEventsRecorded) == c.after);
  }
}

TEST_CASE("event recorder counters lose nothing but the one count when a registry call fails") {
  const char* calls[] = {"RegCreateKeyExW", "RegOpenKeyExW", "RegQueryValueExW", "RegSetValueExW"};
  for (const char* call : calls) {
    // A run without faults counts how often one added event makes this call, so that the loop
    // below can fail each of those calls in turn.
    int made = 0;
    {
      Recorder r;
      r.prefs.Set(kPrefEventsRecorded, GVector<uint8_t>(4, std::vector<uint8_t>{7, 0, 0, 0}.data()));
      int before = WinceFaultCount(call);
      r.Add(1);
      made = WinceFaultCount(call) - before;
    }
    for (int nth = 1; nth <= made; ++nth) {
      CAPTURE(call);
      CAPTURE(nth);
      Recorder r;
      r.prefs.Set(kPrefEventsRecorded, GVector<uint8_t>(4, std::vector<uint8_t>{7, 0, 0, 0}.data()));
      WinceFaultArm(call, nth, ERROR_ACCESS_DENIED, false);
      r.Add(1);
      WinceFaultClearAll();
      Bytes after = r.Counter(kPrefEventsRecorded);
      // Whether the count goes up depends on which call failed, and both results are accepted. A 1
      // would mean that a failed read was taken for an absent counter and the old count lost.
      CHECK((after == Bytes{7, 0, 0, 0} || after == Bytes{8, 0, 0, 0}));
      // The event is queued before the counter is touched, so a registry failure cannot lose it.
      CHECK(r.recorder.pending_count() == 1);
    }
  }
}

TEST_CASE("event recorder flushes nothing below ten events and counts requests that cannot go out") {
  Recorder r;
  r.Add(9);
  r.recorder.Flush();
  CHECK(r.recorder.pending_count() == 9);
  CHECK(r.Counter(kPrefEventRequestsDone) == Bytes{-1});

  r.Add(1);
  // Each adapter fails inside Start, and the recorder removes and counts it from there, so all ten
  // are finished when Flush returns.
  r.recorder.Flush();
  CHECK(r.recorder.pending_count() == 0);
  CHECK(r.recorder.running_count() == 0);
  CHECK(r.Counter(kPrefEventRequestsDone) == Bytes{10, 0, 0, 0});
  // With nothing pending this flush stops at the threshold check and counts nothing twice.
  r.recorder.Flush();
  CHECK(r.Counter(kPrefEventRequestsDone) == Bytes{10, 0, 0, 0});
}

TEST_CASE("user event requests report their end to the holder through the adapter") {
  TestDevice device;
  SetKeftServiceMux(nullptr);
  UserEventProto message;
  UserEventLogRequest* holder = new UserEventLogRequest(&message);
  UserEventLogRequestAdapter* adapter = holder->NewAdapter();
  CHECK(holder->adapter() == adapter);
  CHECK_FALSE(holder->busy());

  // The listener sees the holder as the adapter left it.
  struct HolderListener : RequestListener {
    void OnComplete(AsyncRequest*) override { ended = "complete"; }
    void OnFailed(AsyncRequest*) override {
      ended = "failed";
      busy = holder->busy();
      released = holder->adapter() == nullptr;
    }
    UserEventLogRequest* holder = nullptr;
    std::string ended;
    // Both flags start with the value the checks reject, so a callback that never ran cannot pass.
    bool busy = true;
    bool released = false;
  } listener;
  listener.holder = holder;
  adapter->Start(&listener);
  CHECK(listener.ended == "failed");
  // The adapter lets go of the holder before it tells the listener. EventRecorder relies on this
  // order, since it deletes the holder inside that callback.
  CHECK_FALSE(listener.busy);
  CHECK(listener.released);
  CHECK_FALSE(holder->result());
  delete holder;
}

TEST_CASE("event recorder without a clock or preferences is fatal") {
  ExpectFatal([] {
    WinmPrefStorage prefs(GetSearchPluginKey());
    EventRecorder recorder(nullptr, &prefs);
  });
  ExpectFatal([] {
    WinmClock clock;
    // The constructor body checks only the clock; null preferences are caught as the prefs_ member
    // is built from them.
    EventRecorder recorder(&clock, nullptr);
  });
}
