// The device clock: one per device, in a small shared file mapped by every
// process of the device. Readers use a sequence counter; writers also hold a
// file lock, so changes from several processes never interleave.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"

namespace {

// Gives each device its own tick and UTC time, built from the host's clocks plus shared offsets,
// or from two stored values while the clock is frozen. Map opens the shared file on first use and
// the first process fills it from the profile. Readers take a consistent snapshot through Read;
// changes go through Update, which raises the generation and then calls the listeners. A reset
// drops the mapping, and the next use maps the file again.
constexpr uint64_t kClockMagic = 0x57434c4f434b3031ull;  // "WCLOCK01"

// The layout of the shared file. Every process of a device maps it, so all of them must agree on
// the order and size of the fields.
struct SharedClock {
  uint64_t magic;
  uint64_t seq;  // odd while a writer is inside
  int64_t frozen;
  int64_t utc_offset_us;
  int64_t tick_offset_us;
  int64_t frozen_utc_us;
  int64_t frozen_tick_us;
  uint64_t generation;
};

struct Values {
  int64_t frozen, utc_offset_us, tick_offset_us, frozen_utc_us, frozen_tick_us;
  uint64_t generation;
};

std::mutex g_mutex;
// g_clock and g_fd are set and cleared together under g_mutex.
SharedClock* g_clock = nullptr;
int g_fd = -1;

std::mutex g_listener_mutex;
// Never destroyed: threads still waiting while the process exits read it.
auto& g_listeners = *new std::map<int, std::pair<void (*)(void*), void*>>();
int g_next_listener = 1;

int64_t HostMicros(clockid_t id) {
  struct timespec ts;
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

template <typename T>
T Load(const T* p) {
  return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
template <typename T>
void Store(T* p, T v) {
  __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

SharedClock* Map() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_clock != nullptr) return g_clock;
  std::string path = WinceStatePath("clock");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "wince: cannot open the device clock %s\n", path.c_str());
    _exit(2);
  }
  // The lock covers sizing and first filling, so a second process waits here and then finds the
  // magic already set.
  flock(fd, LOCK_EX);
  // ftruncate fills new space with zeros, so a fresh file has no magic and is initialised below.
  if (lseek(fd, 0, SEEK_END) < static_cast<off_t>(sizeof(SharedClock))) {
    if (ftruncate(fd, sizeof(SharedClock)) != 0) {
      std::fprintf(stderr, "wince: cannot size the device clock\n");
      _exit(2);
    }
  }
  void* mem = mmap(nullptr, sizeof(SharedClock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mem == MAP_FAILED) {
    std::fprintf(stderr, "wince: cannot map the device clock\n");
    _exit(2);
  }
  SharedClock* c = static_cast<SharedClock*>(mem);
  if (c->magic != kClockMagic) {
    // First process of the device: start from the profile.
    c->seq = 0;
    c->utc_offset_us = 0;
    c->tick_offset_us = 0;
    c->frozen = WinceProfileBool("clock.frozen", false) ? 1 : 0;
    int64_t utc_ms = WinceProfileInt("clock.utc_ms", -1);
    int64_t host_utc = HostMicros(CLOCK_REALTIME);
    int64_t host_tick = HostMicros(CLOCK_MONOTONIC);
    if (utc_ms >= 0) c->utc_offset_us = utc_ms * 1000 - host_utc;
    // The frozen values are filled in even for a running clock, so that a device whose profile
    // starts it frozen has a time to show.
    c->frozen_utc_us = host_utc + c->utc_offset_us;
    c->frozen_tick_us = host_tick;
    c->generation = 0;
    // Written last: a process that dies before this point leaves the magic unset, and the next one
    // starts the filling again.
    Store(&c->magic, kClockMagic);
  }
  flock(fd, LOCK_UN);
  g_fd = fd;
  g_clock = c;
  return c;
}

Values Read() {
  SharedClock* c = Map();
  for (;;) {
    uint64_t s1 = Load(&c->seq);
    if (s1 & 1) {
      sched_yield();
      continue;
    }
    Values v{Load(&c->frozen),        Load(&c->utc_offset_us),  Load(&c->tick_offset_us),
             Load(&c->frozen_utc_us), Load(&c->frozen_tick_us), Load(&c->generation)};
    // The snapshot counts only if no writer came in between. If seq was 4 at the start and is 6
    // now, the fields may be mixed and the loop reads again.
    if (Load(&c->seq) == s1) return v;
  }
}

void NotifyListeners() {
  std::map<int, std::pair<void (*)(void*), void*>> copy;
  {
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    copy = g_listeners;
  }
  // The callbacks run on a copy and without the mutex, so a listener can add or remove listeners
  // without a deadlock.
  for (auto& entry : copy) entry.second.first(entry.second.second);
}

// Runs change on a copy of the shared values under the file lock and the
// sequence count; the fields are written back atomically, since readers of
// other threads load them while the sequence is odd.
template <typename Change>
void Update(Change change) {
  SharedClock* c = Map();
  flock(g_fd, LOCK_EX);
  // The count goes from even to odd, say 4 to 5, and to 6 after the last field. Readers spin or
  // retry in between, so change should stay short and must not read the clock through Read.
  Store(&c->seq, Load(&c->seq) + 1);
  // magic, seq and generation stay zero in this copy and are not written back; a change can alter
  // only the five fields copied below.
  SharedClock next = {};
  next.frozen = Load(&c->frozen);
  next.utc_offset_us = Load(&c->utc_offset_us);
  next.tick_offset_us = Load(&c->tick_offset_us);
  next.frozen_utc_us = Load(&c->frozen_utc_us);
  next.frozen_tick_us = Load(&c->frozen_tick_us);
  change(&next);
  Store(&c->frozen, next.frozen);
  Store(&c->utc_offset_us, next.utc_offset_us);
  Store(&c->tick_offset_us, next.tick_offset_us);
  Store(&c->frozen_utc_us, next.frozen_utc_us);
  Store(&c->frozen_tick_us, next.frozen_tick_us);
  Store(&c->generation, Load(&c->generation) + 1);
  Store(&c->seq, Load(&c->seq) + 1);
  flock(g_fd, LOCK_UN);
  // Comes after the unlock, so a listener already sees the new time and may itself change the
  // clock.
  NotifyListeners();
}

void ResetClock() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_clock != nullptr) munmap(g_clock, sizeof(SharedClock));
  if (g_fd >= 0) close(g_fd);
  g_clock = nullptr;
  g_fd = -1;
}

struct RegisterReset {
  RegisterReset() { WinceAddResetHook(&ResetClock); }
} g_register_reset;

}  // namespace

int64_t WinceClockTickMicros() {
  Values v = Read();
  return v.frozen ? v.frozen_tick_us : HostMicros(CLOCK_MONOTONIC) + v.tick_offset_us;
}

int64_t WinceClockUtcMicros() {
  Values v = Read();
  return v.frozen ? v.frozen_utc_us : HostMicros(CLOCK_REALTIME) + v.utc_offset_us;
}

void WinceClockAdvance(int64_t ms) {
  // Device time is not moved backwards here; zero or less returns without a new generation or a
  // notification.
  if (ms <= 0) return;
  Update([ms](SharedClock* c) {
    int64_t d = ms * 1000;
    if (c->frozen) {
      c->frozen_utc_us += d;
      c->frozen_tick_us += d;
    } else {
      c->utc_offset_us += d;
      c->tick_offset_us += d;
    }
  });
}

void WinceClockSetUtc(int64_t utc_ms) {
  // Only UTC jumps. The tick stays as it is, so waits measured in ticks are not shortened or
  // stretched.
  Update([utc_ms](SharedClock* c) {
    if (c->frozen) {
      c->frozen_utc_us = utc_ms * 1000;
    } else {
      c->utc_offset_us = utc_ms * 1000 - HostMicros(CLOCK_REALTIME);
    }
  });
}

void WinceClockFreeze(bool frozen) {
  Update([frozen](SharedClock* c) {
    // Nothing to convert when the state already fits, though Update still raises the generation
    // and notifies.
    if ((c->frozen != 0) == frozen) return;
    int64_t host_utc = HostMicros(CLOCK_REALTIME);
    int64_t host_tick = HostMicros(CLOCK_MONOTONIC);
    if (frozen) {
      c->frozen_utc_us = host_utc + c->utc_offset_us;
      c->frozen_tick_us = host_tick + c->tick_offset_us;
      c->frozen = 1;
    } else {
      // The offsets are recomputed so that time goes on from where it stood. With a frozen tick of
      // 5000000 and a host tick of 9000000, the offset becomes -4000000 and the next reading
      // starts at 5000000.
      c->utc_offset_us = c->frozen_utc_us - host_utc;
      c->tick_offset_us = c->frozen_tick_us - host_tick;
      c->frozen = 0;
    }
  });
}

uint64_t WinceClockGeneration() { return Read().generation; }

int WinceClockAddListener(void (*callback)(void* context), void* context) {
  std::lock_guard<std::mutex> lock(g_listener_mutex);
  int id = g_next_listener++;
  g_listeners[id] = {callback, context};
  return id;
}

void WinceClockRemoveListener(int id) {
  std::lock_guard<std::mutex> lock(g_listener_mutex);
  g_listeners.erase(id);
}
