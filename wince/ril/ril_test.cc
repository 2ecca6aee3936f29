// The radio library exists only with a serving cell, answers each query later
// on its own thread with the client's user data, and notifies a changed cell.
#include <doctest/doctest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ril.h"
#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_modules.h"

namespace {

// Runs the radio library against a profile that the tests rewrite while it is in use. A test
// passes the address of its Client as user data; the callbacks, which run on the library's thread,
// store what they hear there under the Client's mutex and signal the condition variable, and the
// test waits on that before it checks. The Client must stay alive until RIL_Deinitialize returns,
// since callbacks may use it until then.
const char kCell[] =
    "cell.country = 310\n"
    "cell.network = 260\n"
    "cell.area = 1234\n"
    "cell.id = 5678\n"
    "cell.signal = 17\n"
    "cell.system_type = 0x108\n"
    "cell.operator = Example Mobile\n";

struct Heard {
  DWORD code;
  HRESULT id;
  std::vector<BYTE> data;
  DWORD_PTR user_data;
  std::thread::id thread;
};

struct Client {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Heard> results;
  int notifications = 0;

  static void OnResult(DWORD code, HRESULT id, const void* data, DWORD size, DWORD_PTR user_data) {
    auto* self = reinterpret_cast<Client*>(user_data);
    std::lock_guard<std::mutex> lock(self->mutex);
    const auto* bytes = static_cast<const BYTE*>(data);
    // The bytes are copied because the library's buffer lasts only for the callback. An answer
    // without data comes as null and size 0, which gives an empty vector.
    self->results.push_back(Heard{code, id, std::vector<BYTE>(bytes, bytes + size), user_data,
                                  std::this_thread::get_id()});
    self->changed.notify_all();
  }
  static void OnNotify(DWORD code, const void*, DWORD, DWORD_PTR user_data) {
    auto* self = reinterpret_cast<Client*>(user_data);
    std::lock_guard<std::mutex> lock(self->mutex);
    if ((code & RIL_NCLASS_NETWORK) != 0) ++self->notifications;
    self->changed.notify_all();
  }
  // Waits up to 5 s of host time for cond, with the lock held.
  template <typename Cond>
  bool WaitFor(Cond cond) {
    // wait_for releases the mutex while it sleeps, so the callbacks can get in, and holds it again
    // whenever cond reads the fields.
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), cond);
  }
};

int32_t I32At(const std::vector<BYTE>& bytes, size_t at) {
  int32_t value;
  // memcpy reads the field without needing the byte buffer to be aligned for it.
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

}  // namespace

TEST_CASE("ril is on the device only when its profile gives a serving cell") {
  TestDevice device;
  CHECK(LoadLibraryW(u"ril") == nullptr);
  device.WriteProfile(kCell);
  HMODULE ril = LoadLibraryW(u"ril");
  REQUIRE(ril != nullptr);
  for (const char16_t* entry : {u"RIL_Initialize", u"RIL_Deinitialize", u"RIL_GetCellTowerInfo",
                                u"RIL_GetSignalQuality", u"RIL_GetCurrentSystemType", u"RIL_GetCurrentOperator",
                                u"RIL_DevSpecific"}) {
    CHECK((GetProcAddressW(ril, entry) != nullptr));
  }
  FreeLibrary(ril);
  // The cell is still given here, so it is the module switch alone that hides the library.
  device.WriteProfile(std::string(kCell) + "module.ril = 0\n");
  CHECK(LoadLibraryW(u"ril") == nullptr);
}

TEST_CASE("Each query answers a positive id and its answer comes on the library's thread, byte for byte") {
  TestDevice device(kCell);
  Client client;
  HRIL ril = nullptr;
  REQUIRE(RIL_Initialize(1, &Client::OnResult, &Client::OnNotify, 0xC40000, reinterpret_cast<DWORD_PTR>(&client),
                         &ril) == 0);
  const HRESULT tower = RIL_GetCellTowerInfo(ril);
  const HRESULT signal = RIL_GetSignalQuality(ril);
  const HRESULT type = RIL_GetCurrentSystemType(ril);
  const HRESULT name = RIL_GetCurrentOperator(ril, RIL_OPFORMAT_LONG);
  CHECK(tower > 0);
  // Ids come from one rising counter, so a later query has the larger id.
  CHECK(signal > tower);
  REQUIRE(client.WaitFor([&] { return client.results.size() == 4; }));
  std::lock_guard<std::mutex> lock(client.mutex);
  for (const Heard& heard : client.results) {
    CHECK(heard.code == RIL_RESULT_OK);
    CHECK(heard.user_data == reinterpret_cast<DWORD_PTR>(&client));
    CHECK((heard.thread != std::this_thread::get_id()));
  }
  // Answers are queued and delivered in the order of the queries, so index 0 is the tower, 1 the
  // signal, 2 the system type and 3 the operator.
  const std::vector<BYTE>& cell = client.results[0].data;
  CHECK(client.results[0].id == tower);
  // The profile has no cell.params, so the mask is made from the four cell fields it does give.
  CHECK(I32At(cell, 4) == 0xF);
  CHECK(I32At(cell, 8) == 310);
  CHECK(I32At(cell, 12) == 260);
  CHECK(I32At(cell, 16) == 1234);
  CHECK(I32At(cell, 20) == 5678);
  CHECK(I32At(client.results[1].data, 8) == 17);
  CHECK(I32At(client.results[2].data, 0) == 0x108);
  CHECK(std::string(reinterpret_cast<const char*>(client.results[3].data.data() + 8)) == "Example Mobile");
  CHECK(client.results[3].id == name);
  (void)type;
  // RIL_Deinitialize waits for a running callback, and callbacks need client.mutex, which is still
  // held here. That cannot block, because all four answers have been stored and the cell does not
  // change.
  CHECK(RIL_Deinitialize(ril) == 0);
}

TEST_CASE("A changed cell notifies and the switches keep answers back or fail the queries") {
  TestDevice device(kCell);
  Client client;
  HRIL ril = nullptr;
  REQUIRE(RIL_Initialize(1, &Client::OnResult, &Client::OnNotify, 0xC40000, reinterpret_cast<DWORD_PTR>(&client),
                         &ril) == 0);
  // The added line has to override the 5678 before it. The radio thread compares the profile at
  // short intervals and remembers what it reported, so one change gives one notification.
  device.WriteProfile(std::string(kCell) + "cell.id = 9999\n");
  CHECK(client.WaitFor([&] { return client.notifications == 1; }));

  // This also puts the cell back to 5678, which may notify again; the count is not checked after
  // this point.
  device.WriteProfile(std::string(kCell) + "ril.fail = 1\n");
  CHECK(RIL_GetCellTowerInfo(ril) < 0);
  device.WriteProfile(std::string(kCell) + "ril.silent = 1\n");
  const HRESULT kept_back = RIL_GetCellTowerInfo(ril);
  // A silent query still uses up an id, but no answer is queued for it.
  CHECK(kept_back > 0);
  // Answers come in order: once a later one is heard, the first never comes.
  device.WriteProfile(kCell);
  const HRESULT answered = RIL_GetSignalQuality(ril);
  REQUIRE(client.WaitFor([&] { return !client.results.empty(); }));
  {
    // The inner scope frees the mutex before RIL_Deinitialize, which may have to wait for a
    // notification callback that needs it.
    std::lock_guard<std::mutex> lock(client.mutex);
    REQUIRE(client.results.size() == 1);
    CHECK(client.results[0].id == answered);
  }
  CHECK(RIL_Deinitialize(ril) == 0);
  // The old handle is only compared with the listed clients, not followed, so using it after the
  // client is deleted gives a plain failure.
  CHECK(RIL_GetCellTowerInfo(ril) < 0);
}
