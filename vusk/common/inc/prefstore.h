// Preferences: typed values identified by integer ids, over a backend that
// stores raw bytes per id (PrefStorage), read and written through PrefStore.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// Ids of the preferences; ids 0 to kLastPrefId are the range of Clear.
enum PrefId {
  kPrefAppRequestUrl = 12,
  kPrefInventoryRefreshSeconds = 15,
  kPrefServerCookie = 19,
  kPrefCountry = 20,
  kPrefHistoryEnabled = 23,
  kPrefNextInventoryRefresh = 24,
  kPrefEventsRecorded = 25,
  kPrefEventRequestsDone = 26,
  kPrefLastLocationText = 30,
  kPrefUseMyLocation = 31,
  kPrefServerSuggestions = 33,
  kPrefUseHostedDomain = 34,
  kPrefHostedDomain = 35,
  kPrefAppOrder = 36,
  kPrefInventorySearchLocale = 38,
  kPrefInventoryUiLanguage = 39,
  kPrefVoiceLanguage = 49,
};
const int kLastPrefId = 50;

// The defaults that the readers store and use when a value is absent.
const int32_t kDefaultInventoryRefreshSeconds = 86400;
const bool kDefaultHistoryEnabled = true;
const int32_t kDefaultEventsRecorded = 0;
const int32_t kDefaultEventRequestsDone = 0;
const char kDefaultLastLocationText[] = "";
const bool kDefaultUseMyLocation = false;
const bool kDefaultServerSuggestions = true;
const bool kDefaultUseHostedDomain = false;
const char kDefaultHostedDomain[] = "";

// What a read found. A value without bytes is absent; a read that failed is
// neither, so that callers never mistake it for a missing value and replace
// what is stored.
enum class PrefRead { kAbsent, kPresent, kFailed };

class PrefStorage {
 public:
  virtual ~PrefStorage();
  // The value exists and holds at least one byte.
  virtual bool Has(int id) = 0;
  // Failures are not reported.
  virtual void Set(int id, const GVector<uint8_t>& bytes) = 0;
  // kPresent: out holds the bytes; otherwise out is unchanged.
  virtual PrefRead Read(int id, GVector<uint8_t>* out) = 0;
  // Leaves an empty value, which reads as absent.
  virtual void Remove(int id) = 0;
  // Remove of every id from 0 to kLastPrefId.
  virtual void Clear();
  // A number that changes whenever a value may have changed since it was
  // last asked for; a reader may keep what it read while it stays. This one
  // changes on every call.
  virtual uint32_t ChangeCount() { return ++asked_; }

  bool Get(int id, GVector<uint8_t>* out) { return Read(id, out) == PrefRead::kPresent; }

 private:
  uint32_t asked_ = 0;
};

// A one-pointer wrapper over a backend (not owned) with the typed encodings:
// bool 1 byte (0 or 1), integers 4 and 64-bit values 8 bytes little-endian,
// strings their UTF-8 bytes without terminator. A stored value shorter than
// its type reads as absent. The ...OrDefault reads store the default when the
// value is absent (not when the read failed) and hand it back.
class PrefStore {
 public:
  // storage must not be null.
  explicit PrefStore(PrefStorage* storage);
  PrefStore(const PrefStore& other);
  PrefStore& operator=(const PrefStore& other);

  PrefStorage* storage() const { return storage_; }

  // Whether the value exists; out receives it then.
  bool GetBool(int id, bool* out);
  void SetBool(int id, bool value);
  void GetBoolOrDefault(int id, bool default_value, bool* out);

  void SetInt(int id, int32_t value);
  // kPresent: out receives the value; otherwise out is unchanged.
  PrefRead GetInt(int id, int32_t* out);
  void GetIntOrDefault(int id, int32_t default_value, int32_t* out);

  // A cookie, or a GTime as its date word (low half) and time word.
  bool GetInt64(int id, uint64_t* out);
  void SetInt64(int id, uint64_t value);

  void SetString(int id, const GString& text);
  // out must not be null.
  bool GetString(int id, GString* out);
  void GetStringOrDefault(int id, const GString& default_value, GString* out);

 private:
  // kPresent only with at least size bytes, copied to out.
  PrefRead ReadFixed(int id, void* out, int size);
  void WriteFixed(int id, const void* value, int size);

  PrefStorage* storage_;
};
