// The factory's data connection follows the device's Connection Manager:
// serialised set-up within 5 attempts and 60 s of device time, the kind and
// proxy it reports, its notifications, and the table of WinInet handles.
#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/net/http/winm/internal/http_test_support.h"
#include "common/net/http/winm/public/networkstate.h"
#include "server/stand_in_server.h"
#include "testing/child_process.h"
#include "wince_device.h"

using ombrix::server::StandInServer;
using ombrix::server::TextReply;

namespace {

// Drives WinmHttpFactory on a test device whose profile lines choose the connection kinds,
// failures, delays and proxy. Setups counts the set-up calls, which tells how many attempts a
// result took. Requests start through StartGet with their results in an Exchange, and the tests
// pump the UI thread until the listener has heard the end. Tests of timing freeze the device clock
// and move it by hand, while the limits that stop a hung pump run on host time.
int Setups() { return WinceFaultCount("ConnMgrEstablishConnectionSync"); }

// Waits briefly, in host time, for the n-th set-up call to have begun.
void AwaitSetupsInHostTime(int n) {
  // The set-up begins on another thread, so its count is polled. REQUIRE ends the test if the
  // count is not reached, before the clock is moved too early.
  for (int i = 0; i < 5000 && Setups() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  REQUIRE(Setups() >= n);
}

// Manual reset: once signalled it stays so, and a cancel ends later waits as well as the current
// one.
struct Event {
  explicit Event(bool signalled) : handle(CreateEventW(nullptr, TRUE, signalled, nullptr)) {}
  ~Event() { CloseHandle(handle); }
  HANDLE handle;
};

// StartGet hands pointers to all three members to the request, so an Exchange must stay in place
// until its request has ended or been released.
struct Exchange {
  GVector<uint8_t> response;
  HttpResponseInfo info;
  RecordingListener listener;
};

std::string Text(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

// Only the tests that give up a request early use the returned pointer, to call Release; the
// others wait for the listener.
HttpRequest* StartGet(UiThread* ui, const std::string& url, Exchange* x) {
  HttpRequest* request = ui->factory()->CreateGet(GString::FromUtf8(url.c_str()), &x->response, &x->info);
  request->Start(&x->listener);
  return request;
}

// With the device clock frozen, runs the UI thread and moves the clock over
// each pause between set-up attempts as soon as it begins, until done holds.
bool PumpOverPausesUntil(UiThread* ui, const std::function<bool()>& done) {
  // The clock is moved on each turn before done is asked, so a pause that begins between two turns
  // is skipped on the next. Otherwise the frozen clock would keep the set-up in its first pause
  // until the host-time limit.
  return ui->PumpUntilInHostTime([&] {
    WinceClockAdvanceToNextWait();
    return done();
  });
}

// Connect on a thread of its own, with the frozen clock moved over its pauses.
bool ConnectOverPauses(UiThread* ui, HANDLE cancel) {
  // Connect blocks its caller during the pauses while this thread has to move the clock, hence a
  // second thread. Both threads use finished, so it is atomic; connected is read only after the
  // join.
  std::atomic<bool> finished{false};
  bool connected = false;
  std::thread connecting([&] {
    connected = ui->factory()->Connect(cancel);
    finished = true;
  });
  bool ended = PumpOverPausesUntil(ui, [&] { return finished.load(); });
  // Joined ahead of the REQUIRE, which throws on failure: destroying a thread that is still
  // joinable would terminate the process.
  connecting.join();
  REQUIRE(ended);
  return connected;
}

}  // namespace

TEST_CASE("the connection kind: desktop beats wifi, and wifi beats cellular") {
  struct Case {
    const char* kinds;
    int32_t kind;
  };
  // Both orders of a pair are listed because the result must not depend on the order of the
  // entries: wifi replaces cellular, cellular only fills in an unknown kind, and desktop ends the
  // walk.
  const Case cases[] = {
      {"cellular", kConnectionKindCellular},
      {"cellular, wifi", kConnectionKindWifi},
      {"wifi, cellular", kConnectionKindWifi},
      {"wifi, desktop", kConnectionKindDesktop},
      {"desktop, wifi", kConnectionKindDesktop},
  };
  for (const Case& c : cases) {
    CAPTURE(c.kinds);
    UiThread ui(std::string("connmgr.kinds = ") + c.kinds + "\n");
    CHECK(ui.factory()->GetConnectionKind() == kConnectionKindUnknown);
    Event cancel(false);
    REQUIRE(ui.factory()->Connect(cancel.handle));
    CHECK(ui.factory()->GetConnectionKind() == c.kind);
    CHECK(ui.factory()->ever_connected());
  }
}

TEST_CASE("the proxy comes from the connection, and requests go through it") {
  StandInServer server;
  REQUIRE(server.Start());
  server.SetReply("GET", "/p", TextReply(200, "text/plain", "via proxy"));
  UiThread ui("connmgr.proxy = 127.0.0.1:" + std::to_string(server.port()) + "\n");
  Exchange x;
  StartGet(&ui, "http://elsewhere.test/p", &x);
  REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
  CHECK(x.listener.events.back() == "complete");
  CHECK(Text(ui.factory()->proxy()) == "127.0.0.1:" + std::to_string(server.port()));
  REQUIRE(server.Requests().size() == 1);
  // A request sent through a proxy names the whole URL as its target, where a direct one would
  // name just the path. rfind from position 0 tests for the prefix alone.
  CHECK(server.Requests()[0].target.rfind("http://elsewhere.test", 0) == 0);
}

TEST_CASE("with the cancel event already signalled, the second attempt never starts") {
  UiThread ui("connmgr.fail_first = 100\n");
  Event cancel(true);
  // Establish looks at cancel only in the pause before a retry, so the first attempt is still
  // made; the wait then returns at once and the count stays 1.
  CHECK_FALSE(ui.factory()->Connect(cancel.handle));
  CHECK(Setups() == 1);
  CHECK_FALSE(ui.factory()->ever_connected());
}

TEST_CASE("a connection that keeps failing is tried five times, 2000 ms of device time apart") {
  UiThread ui("connmgr.fail_first = 100\nclock.frozen = 1\n");
  Event cancel(false);
  int64_t start = WinceClockTickMicros();
  CHECK_FALSE(ConnectOverPauses(&ui, cancel.handle));
  CHECK(Setups() == 5);
  // Five attempts have four pauses between them, 8000 ms in all. With the clock frozen the failing
  // attempts add nothing.
  CHECK(WinceClockTickMicros() - start == 4 * 2000 * 1000);
}

TEST_CASE("a cancel during the pause between attempts ends the set-up before the next attempt") {
  UiThread ui("connmgr.fail_first = 100\nclock.frozen = 1\n");
  Event cancel(false);
  std::atomic<bool> finished{false};
  // Starts as true, so the check at the end passes only if Connect really returned false.
  bool connected = true;
  std::thread connecting([&] {
    connected = ui.factory()->Connect(cancel.handle);
    finished = true;
  });
  // The pause must have begun before the clock moves, so that the 1999 ms fall inside it and leave
  // 1 ms of the 2000. Then the cancel, not the clock, ends the wait.
  REQUIRE(ui.PumpUntilInHostTime([] { return WinceClockNextWaitMicros() >= 0; }));
  WinceClockAdvance(1999);
  CHECK_FALSE(finished);
  SetEvent(cancel.handle);
  connecting.join();
  CHECK_FALSE(connected);
  CHECK(Setups() == 1);
}

TEST_CASE("connection set-up ends when 60000 ms of device time are spent") {
  UiThread ui("connmgr.fail_first = 100\nconnmgr.delay_ms = 25000\n");
  WinceClockFreeze(true);
  Event cancel(false);
  bool connected = true;
  std::thread connecting([&] { connected = ui.factory()->Connect(cancel.handle); });
  // 25000 + 2000 + 25000 + 2000 leave 6000 ms for the third attempt, which
  // takes them all; no fourth attempt fits.
  for (int n = 1; n <= 3; ++n) {
    if (n > 1) {
      REQUIRE(ui.PumpUntilInHostTime([] { return WinceClockNextWaitMicros() >= 0; }));
      CHECK(WinceClockNextWaitMicros() - WinceClockTickMicros() == 2000 * 1000);
      REQUIRE(WinceClockAdvanceToNextWait());
    }
    // The attempt must be running before the clock moves; otherwise its start could be read after
    // the jump and the 25000 ms would not come off the budget.
    AwaitSetupsInHostTime(n);
    WinceClockAdvance(25000);
  }
  // With nothing left after the third attempt, taking off 2000 ms for the next pause makes the
  // budget negative. Establish stops before waiting, so the join needs no further move of the
  // clock.
  connecting.join();
  CHECK_FALSE(connected);
  CHECK(Setups() == 3);
  WinceClockFreeze(false);
}

TEST_CASE("a device without a connection fails the request as never connected") {
  UiThread ui("connmgr.connected = 0\nclock.frozen = 1\n");
  Exchange x;
  StartGet(&ui, "http://127.0.0.1:9/x", &x);
  REQUIRE(PumpOverPausesUntil(&ui, [&] { return x.listener.Ended(); }));
  CHECK(x.listener.events == std::vector<std::string>{"failed"});
  CHECK(Text(x.info.error_message).rfind("connectError [", 0) == 0);
  CHECK(x.info.never_connected);
  // The waiting request is woken only after Establish has used up its attempts, so it fails after
  // five calls, not one.
  CHECK(Setups() == 5);
}

TEST_CASE("after N failed set-ups the next succeeds, and requests share the connection") {
  StandInServer server;
  REQUIRE(server.Start());
  server.SetReply("GET", "/x", TextReply(200, "text/plain", "x"));
  UiThread ui("connmgr.fail_first = 2\nphone.roaming = 1\nclock.frozen = 1\n");
  Exchange first;
  StartGet(&ui, server.BaseUrl() + "/x", &first);
  REQUIRE(PumpOverPausesUntil(&ui, [&] { return first.listener.Ended(); }));
  CHECK(first.listener.events.back() == "complete");
  CHECK(Setups() == 3);
  Exchange second;
  StartGet(&ui, server.BaseUrl() + "/x", &second);
  REQUIRE(ui.PumpUntilInHostTime([&] { return second.listener.Ended(); }));
  CHECK(second.listener.events.back() == "complete");
  // AwaitConnection finds the connection still reported as connected and starts no set-up, so the
  // count stays at two failures and one success. No pause arises either, which is why the second
  // request needs no clock moves.
  CHECK(Setups() == 3);
  // Roaming does not stop the connection; the phone status says it.
  CHECK((ConnectivityState().ReadStatus() & kPhoneStatusRoaming) != 0);
  CHECK(ConnectivityState().HasDataConnection());
}

TEST_CASE("a connection the Connection Manager no longer reports connected is set up again") {
  StandInServer server;
  REQUIRE(server.Start());
  server.SetReply("GET", "/x", TextReply(200, "text/plain", "x"));
  UiThread ui;
  for (int round = 0; round < 2; ++round) {
    // In the second round the status query does not report a connection, so AwaitConnection
    // releases the one it holds and sets up another: one call per round.
    if (round == 1) WinceFaultArm("ConnMgrConnectionStatus", 1, ERROR_GEN_FAILURE, false);
    Exchange x;
    StartGet(&ui, server.BaseUrl() + "/x", &x);
    REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
    CHECK(x.listener.events.back() == "complete");
  }
  CHECK(Setups() == 2);
}

TEST_CASE("set-up is serialised, its status reaches the UI thread, and waiting requests can go at once") {
  StandInServer server;
  REQUIRE(server.Start());
  server.SetReply("GET", "/x", TextReply(200, "text/plain", "x"));
  UiThread ui("connmgr.delay_ms = 30000\n");
  // The 30000 ms delay cannot run out on a frozen clock, so the set-up stays in progress while the
  // three requests gather behind it.
  WinceClockFreeze(true);
  Exchange a;
  Exchange b;
  Exchange c;
  StartGet(&ui, server.BaseUrl() + "/x", &a);
  StartGet(&ui, server.BaseUrl() + "/x", &b);
  HttpRequest* leaving = StartGet(&ui, server.BaseUrl() + "/x", &c);
  AwaitSetupsInHostTime(1);
  // The state changes only when a Connection Manager message is handled on this thread, so it has
  // to be pumped for, here and at the end.
  REQUIRE(ui.PumpUntilInHostTime([&] { return ui.factory()->GetConnectionState() == kConnectionWaiting; }));
  // Deleting a request whose worker waits for the set-up neither blocks the
  // UI thread nor waits for the set-up.
  auto start = std::chrono::steady_clock::now();
  leaving->Release();
  CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
  WinceClockAdvance(30000);
  REQUIRE(ui.PumpUntilInHostTime([&] { return a.listener.Ended() && b.listener.Ended(); }));
  CHECK(a.listener.events.back() == "complete");
  CHECK(b.listener.events.back() == "complete");
  // Released before the set-up ended, so its listener must hear nothing, not even a failure.
  CHECK(c.listener.events.empty());
  CHECK(Setups() == 1);
  // The final status is neither 0 nor waiting, which OnConnMgrMessage turns into none.
  REQUIRE(ui.PumpUntilInHostTime([&] { return ui.factory()->GetConnectionState() == kConnectionNone; }));
  WinceClockFreeze(false);
}

TEST_CASE("the Connection Manager's notifications set the connection state") {
  TestDevice device;
  WinmMessageAllocator allocator;
  WinmMainThreadRunner runner(&allocator);
  WinmHttpFactory factory(&allocator, &runner);
  // Relies on the runner, built before the factory, having taken the first message number.
  const UINT id = WinmMessageAllocator::kFirstMessage + 1;
  CHECK(factory.OnConnMgrMessage(nullptr, id, 0, 0) == 1);
  CHECK(factory.GetConnectionState() == kConnectionRequested);
  CHECK(factory.HandleMessage(nullptr, id, CONNMGR_STATUS_WAITINGCONNECTION, 0) == 1);
  CHECK(factory.GetConnectionState() == kConnectionWaiting);
  CHECK(factory.OnConnMgrMessage(nullptr, id, CONNMGR_STATUS_CONNECTED, 0) == 1);
  CHECK(factory.GetConnectionState() == kConnectionNone);
  // A wparam of 0 would mean requested, but under a foreign message number it is answered with 0
  // and changes nothing.
  CHECK(factory.OnConnMgrMessage(nullptr, id + 1, 0, 0) == 0);
  CHECK(factory.GetConnectionState() == kConnectionNone);
}

TEST_CASE("the handle table refuses null and doubled handles, and only their thread unregisters them") {
  TestDevice device;
  WinmMessageAllocator allocator;
  WinmMainThreadRunner runner(&allocator);
  WinmHttpFactory factory(nullptr, &runner);
  // The addresses of two locals stand for handles: the table compares them and does not open or
  // close them.
  int a = 0;
  int b = 0;
  CHECK_FALSE(factory.RegisterHandle(nullptr));
  CHECK(factory.RegisterHandle(&a));
  CHECK_FALSE(factory.RegisterHandle(&a));
  // The null handle was refused without being counted, so only the doubled one shows here.
  CHECK(factory.rejected_registrations() == 1);
  CHECK(factory.RegisterHandle(&b));
  factory.UnregisterHandle(&a);
  CHECK(factory.RegisterHandle(&a));
  factory.UnregisterHandle(&a);
  // The failed KDASSERT ends the process, so the call runs in a child. The parent's table keeps b,
  // which its own thread unregisters at the end.
  ChildResult other = RunInChild([&] {
    std::thread t([&] { factory.UnregisterHandle(&b); });
    t.join();
  });
  CHECK(other.exited);
  CHECK(other.exit_code == 1);
  // a was unregistered above, so this is the case of a handle the table does not know.
  ChildResult unknown = RunInChild([&] { factory.UnregisterHandle(&a); });
  CHECK(unknown.exit_code == 1);
  factory.UnregisterHandle(&b);
}

TEST_CASE("a factory needs the main-thread runner") {
  TestDevice device;
  ChildResult result = RunInChild([] { WinmHttpFactory factory(nullptr, nullptr); });
  CHECK(result.exited);
  CHECK(result.exit_code == 1);
}

TEST_CASE("destroying the factory does not wait for a set-up the device clock never ends") {
  UiThread ui("connmgr.delay_ms = 60000\n");
  WinceClockFreeze(true);
  Exchange x;
  HttpRequest* request = StartGet(&ui, "http://127.0.0.1:9/x", &x);
  AwaitSetupsInHostTime(1);
  // The request holds a pointer to the factory, so it is released first.
  request->Release();
  auto start = std::chrono::steady_clock::now();
  // setting_up_ is still true, so the destructor skips its wait for the connection thread. Waiting
  // would hang, as only this thread moves the clock. The connection thread keeps its own share of
  // the Connector and can go on without the factory.
  ui.DestroyFactory();
  auto took = std::chrono::steady_clock::now() - start;
  CHECK(took < std::chrono::seconds(3));
  // The set-up left behind ends with the delay, lets go of what it got, and
  // its thread ends: nothing of it outlives the test's device.
  WinceClockAdvance(60000);
  CHECK(ui.PumpUntilInHostTime([] { return WinceRunningThreads() == 0; }));
  WinceClockFreeze(false);
  CHECK(x.listener.events.empty());
}

namespace {

// A Connection Manager whose detailed status says it wrote fewer bytes than
// the buffer holds, or links its entry to memory outside the buffer.
DWORD g_status_size = 0;
// Global, so that the link to it is still valid when DetermineKind walks the list after
// LinkOutside has returned.
CONNMGR_CONNECTION_DETAILED_STATUS g_outside = {};

// Marked as connected because DetermineKind skips other entries, and a wrongly read one would then
// go unnoticed.
void FillEntry(CONNMGR_CONNECTION_DETAILED_STATUS* entry, DWORD type, DWORD subtype) {
  entry->dwType = type;
  entry->dwSubtype = subtype;
  entry->dwConnectionStatus = CONNMGR_STATUS_CONNECTED;
}

HRESULT ShortStatus(CONNMGR_CONNECTION_DETAILED_STATUS* status, DWORD* size) {
  // DetermineKind calls twice: a null buffer asks for the size, and any result other than this
  // error makes it give up before it reads an entry.
  if (status == nullptr) {
    *size = sizeof *status;
    return CONNMGR_E_INSUFFICIENT_BUFFER;
  }
  // A wifi entry is left in the buffer, but the answer disowns it.
  FillEntry(status, CM_CONNTYPE_NIC, CM_CONNSUBTYPE_NIC_WIFI);
  status->pNext = nullptr;
  *size = g_status_size;
  return S_OK;
}

HRESULT LinkOutside(CONNMGR_CONNECTION_DETAILED_STATUS* status, DWORD* size) {
  if (status == nullptr) {
    *size = sizeof *status;
    return CONNMGR_E_INSUFFICIENT_BUFFER;
  }
  FillEntry(status, CM_CONNTYPE_CELLULAR, 0);
  FillEntry(&g_outside, CM_CONNTYPE_PC, CM_CONNSUBTYPE_PC_DESKTOPPASSTHROUGH);
  status->pNext = &g_outside;
  *size = sizeof *status;
  return S_OK;
}

}  // namespace

TEST_CASE("a detailed status shorter than one entry, or linked outside its buffer, is not read past what it wrote") {
  // Both sizes divide down to 0 whole entries, so not even the first may be read; a kind of wifi
  // would show that it was.
  for (DWORD size : {DWORD{0}, DWORD{sizeof(CONNMGR_CONNECTION_DETAILED_STATUS) - 1}}) {
    CAPTURE(size);
    UiThread ui;
    g_status_size = size;
    // Replaced after the constructor has bound the library and before Connect uses it. Each
    // UiThread has a factory with a table of its own, so the change ends with it.
    ui.factory()->library()->conn_mgr_query_detailed_status = &ShortStatus;
    Event cancel(false);
    REQUIRE(ui.factory()->Connect(cancel.handle));
    CHECK(ui.factory()->GetConnectionKind() == kConnectionKindUnknown);
  }
  UiThread ui;
  ui.factory()->library()->conn_mgr_query_detailed_status = &LinkOutside;
  Event cancel(false);
  REQUIRE(ui.factory()->Connect(cancel.handle));
  // The one entry inside the buffer is cellular. Following its link would reach the desktop entry,
  // which beats cellular, so this kind shows that the walk stopped at the link.
  CHECK(ui.factory()->GetConnectionKind() == kConnectionKindCellular);
}
