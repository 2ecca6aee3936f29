// The radio interface library ("ril"): answers queries about the serving cell
// of the device profile on a thread of its own, and notifies its clients when
// the profile's cell changes. The device has the library only when its
// profile gives a serving cell.
//
//   cell.id = 5678          the serving cell's id (its presence gives a cell)
//   cell.country = 310      cell.network = 260      cell.area = 1234
//   cell.params = 0xF       valid tower fields (default: those given)
//   cell.signal = 20        cell.system_type = 0x8  cell.operator = Name
//   ril.silent = 1          queries return ids, answers never come
//   ril.fail = 1            queries fail with a negative result
//   ril.answer_first = 1    a query returns only once its answer is under
//                           way (or after 200 ms of host time), as a fast
//                           radio may answer before its caller stored the id
#include "ril.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

constexpr HRESULT kFailed = static_cast<HRESULT>(0x80004005);  // E_FAIL

enum class Query { kCellTower, kSignal, kSystemType, kOperator, kDevSpecific };

struct Client {
  RILRESULTCALLBACK result;
  RILNOTIFYCALLBACK notify;
  DWORD classes;
  DWORD_PTR user_data;
  std::string cell_seen;  // the profile's cell at the last notification
};

struct Answer {
  Client* client;
  HRESULT id;
  Query query;
};

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Client*> clients;
  std::deque<Answer> answers;
  Client* delivering = nullptr;  // whose callback runs now
  HRESULT last_started = 0;      // the id whose answer was last under way
  HRESULT next_id = 0;
  std::thread thread;
  bool stopping = false;
};

State& TheState() {
  static State* state = new State();
  return *state;
}

bool HasServingCell() { return WinceProfileHas("cell.id"); }

// Everything a client would be told about, to notice changes.
std::string CellFingerprint() {
  std::string print;
  for (const char* key : {"cell.id", "cell.country", "cell.network", "cell.area", "cell.params", "cell.signal",
                          "cell.system_type", "cell.operator"}) {
    print += WinceProfileString(key, "-") + "\n";
  }
  return print;
}

DWORD CellNumber(const char* key) { return static_cast<DWORD>(WinceProfileInt(key, 0)); }

std::vector<BYTE> TowerAnswer() {
  RILCELLTOWERINFO info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  DWORD given = 0;
  if (WinceProfileHas("cell.country")) given |= RIL_PARAM_CTI_MOBILECOUNTRYCODE;
  if (WinceProfileHas("cell.network")) given |= RIL_PARAM_CTI_MOBILENETWORKCODE;
  if (WinceProfileHas("cell.area")) given |= RIL_PARAM_CTI_LOCATIONAREACODE;
  if (WinceProfileHas("cell.id")) given |= RIL_PARAM_CTI_CELLID;
  info.dwParams = static_cast<DWORD>(WinceProfileInt("cell.params", given));
  info.dwMobileCountryCode = CellNumber("cell.country");
  info.dwMobileNetworkCode = CellNumber("cell.network");
  info.dwLocationAreaCode = CellNumber("cell.area");
  info.dwCellID = CellNumber("cell.id");
  const auto* bytes = reinterpret_cast<const BYTE*>(&info);
  return std::vector<BYTE>(bytes, bytes + sizeof info);
}

std::vector<BYTE> SignalAnswer() {
  RILSIGNALQUALITY quality;
  std::memset(&quality, 0, sizeof quality);
  quality.cbSize = sizeof quality;
  quality.nSignalStrength = static_cast<int>(WinceProfileInt("cell.signal", 0));
  quality.nMaxSignalStrength = 31;
  const auto* bytes = reinterpret_cast<const BYTE*>(&quality);
  return std::vector<BYTE>(bytes, bytes + sizeof quality);
}

std::vector<BYTE> SystemTypeAnswer() {
  DWORD type = static_cast<DWORD>(WinceProfileInt("cell.system_type", RIL_SYSTEMTYPE_GSM));
  const auto* bytes = reinterpret_cast<const BYTE*>(&type);
  return std::vector<BYTE>(bytes, bytes + sizeof type);
}

std::vector<BYTE> OperatorAnswer() {
  RILOPERATORNAMES names;
  std::memset(&names, 0, sizeof names);
  names.cbSize = sizeof names;
  std::string name = WinceProfileString("cell.operator");
  std::strncpy(names.szLongName, name.c_str(), MAXLENGTH_OPERATOR_LONG - 1);
  const auto* bytes = reinterpret_cast<const BYTE*>(&names);
  return std::vector<BYTE>(bytes, bytes + sizeof names);
}

std::vector<BYTE> AnswerOf(Query query) {
  switch (query) {
    case Query::kCellTower:
      return TowerAnswer();
    case Query::kSignal:
      return SignalAnswer();
    case Query::kSystemType:
      return SystemTypeAnswer();
    case Query::kOperator:
      return OperatorAnswer();
    case Query::kDevSpecific:
      break;
  }
  return {};
}

// With the lock held: runs callback for client with the lock released,
// marking the client busy so that RIL_Deinitialize waits for it.
template <typename Callback>
void CallOutside(std::unique_lock<std::mutex>* lock, Client* client, Callback callback) {
  State& s = TheState();
  s.delivering = client;
  s.changed.notify_all();
  lock->unlock();
  callback();
  lock->lock();
  s.delivering = nullptr;
  s.changed.notify_all();
}

void DeliverAnswer(std::unique_lock<std::mutex>* lock, const Answer& answer) {
  TheState().last_started = answer.id;
  const bool answered = answer.query != Query::kDevSpecific;
  std::vector<BYTE> data = AnswerOf(answer.query);
  CallOutside(lock, answer.client, [&] {
    answer.client->result(answered ? RIL_RESULT_OK : RIL_RESULT_ERROR, answer.id, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size()), answer.client->user_data);
  });
}

// Notifies the clients that listen to the network class of a changed cell.
void NotifyChanges(std::unique_lock<std::mutex>* lock) {
  State& s = TheState();
  const std::string print = CellFingerprint();
  for (size_t i = 0; i < s.clients.size(); ++i) {
    Client* client = s.clients[i];
    if (client->cell_seen == print) continue;
    client->cell_seen = print;
    if ((client->classes & RIL_NCLASS_NETWORK) == 0 || client->notify == nullptr) continue;
    CallOutside(lock, client, [&] {
      client->notify(RIL_NOTIFY_REGSTATUSCHANGED, nullptr, 0, client->user_data);
    });
    // The client list may have changed meanwhile; start over next round.
    break;
  }
}

void RadioThread() {
  State& s = TheState();
  std::unique_lock<std::mutex> lock(s.mutex);
  while (!s.stopping) {
    if (!s.answers.empty()) {
      Answer answer = s.answers.front();
      s.answers.pop_front();
      DeliverAnswer(&lock, answer);
      continue;
    }
    NotifyChanges(&lock);
    // The profile is a file that any process may change: look again soon.
    s.changed.wait_for(lock, std::chrono::milliseconds(20));
  }
}

void ForgetState() {
  State& s = TheState();
  std::thread ending;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait(lock, [&] { return s.delivering == nullptr; });
    for (Client* client : s.clients) delete client;
    s.clients.clear();
    s.answers.clear();
    s.stopping = true;
    ending.swap(s.thread);
  }
  s.changed.notify_all();
  if (ending.joinable()) ending.join();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stopping = false;
}

Client* Find(HRIL ril) {
  for (Client* client : TheState().clients) {
    if (client == ril) return client;
  }
  return nullptr;
}

HRESULT Issue(HRIL ril, const char* call, Query query) {
  if (WinceFaultHit(call) != 0 || WinceProfileBool("ril.fail", false)) return kFailed;
  const bool silent = WinceProfileBool("ril.silent", false);
  const bool answer_first = WinceProfileBool("ril.answer_first", false);
  State& s = TheState();
  std::unique_lock<std::mutex> lock(s.mutex);
  Client* client = Find(ril);
  if (client == nullptr) return kFailed;
  const HRESULT id = ++s.next_id;
  if (!silent) s.answers.push_back(Answer{client, id, query});
  s.changed.notify_all();
  if (!silent && answer_first) {
    s.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return s.last_started >= id; });
  }
  return id;
}

}  // namespace

extern "C" HRESULT RIL_Initialize(DWORD port, RILRESULTCALLBACK result, RILNOTIFYCALLBACK notify, DWORD classes,
                                  DWORD_PTR user_data, HRIL* ril) {
  if (WinceFaultHit("RIL_Initialize") != 0 || port != 1 || result == nullptr || ril == nullptr) return kFailed;
  auto* client = new Client{result, notify, classes, user_data, CellFingerprint()};
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.clients.push_back(client);
  if (!s.thread.joinable()) s.thread = std::thread(&RadioThread);
  *ril = client;
  return 0;
}

extern "C" HRESULT RIL_Deinitialize(HRIL ril) {
  State& s = TheState();
  std::thread ending;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    Client* client = Find(ril);
    if (client == nullptr) return kFailed;
    s.changed.wait(lock, [&] { return s.delivering != client; });
    for (auto it = s.answers.begin(); it != s.answers.end();) {
      it = it->client == client ? s.answers.erase(it) : it + 1;
    }
    for (auto it = s.clients.begin(); it != s.clients.end(); ++it) {
      if (*it == client) {
        s.clients.erase(it);
        break;
      }
    }
    delete client;
    if (s.clients.empty()) {
      s.stopping = true;
      ending.swap(s.thread);
    }
  }
  s.changed.notify_all();
  if (ending.joinable()) ending.join();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.clients.empty() && !s.thread.joinable()) s.stopping = false;
  return 0;
}

extern "C" HRESULT RIL_GetCellTowerInfo(HRIL ril) { return Issue(ril, "RIL_GetCellTowerInfo", Query::kCellTower); }
extern "C" HRESULT RIL_GetSignalQuality(HRIL ril) { return Issue(ril, "RIL_GetSignalQuality", Query::kSignal); }
extern "C" HRESULT RIL_GetCurrentSystemType(HRIL ril) {
  return Issue(ril, "RIL_GetCurrentSystemType", Query::kSystemType);
}
extern "C" HRESULT RIL_GetCurrentOperator(HRIL ril, DWORD format) {
  if (format != RIL_OPFORMAT_LONG) return kFailed;
  return Issue(ril, "RIL_GetCurrentOperator", Query::kOperator);
}
// This radio knows no device-specific command: the answer is an error.
extern "C" HRESULT RIL_DevSpecific(HRIL ril, const BYTE* params, DWORD size) {
  if (params == nullptr || size == 0) return kFailed;
  return Issue(ril, "RIL_DevSpecific", Query::kDevSpecific);
}

namespace {
const WinceExport kExports[] = {
    {"RIL_Initialize", 0, reinterpret_cast<void*>(&RIL_Initialize)},
    {"RIL_Deinitialize", 0, reinterpret_cast<void*>(&RIL_Deinitialize)},
    {"RIL_GetCellTowerInfo", 0, reinterpret_cast<void*>(&RIL_GetCellTowerInfo)},
    {"RIL_GetSignalQuality", 0, reinterpret_cast<void*>(&RIL_GetSignalQuality)},
    {"RIL_GetCurrentSystemType", 0, reinterpret_cast<void*>(&RIL_GetCurrentSystemType)},
    {"RIL_GetCurrentOperator", 0, reinterpret_cast<void*>(&RIL_GetCurrentOperator)},
    {"RIL_DevSpecific", 0, reinterpret_cast<void*>(&RIL_DevSpecific)},
};
struct Register {
  Register() {
    WinceRegisterBuiltinModule("ril", kExports, sizeof kExports / sizeof kExports[0]);
    WinceSetBuiltinModulePresence("ril", &HasServingCell);
    WinceAddResetHook(&ForgetState);
  }
} g_register;
}  // namespace
