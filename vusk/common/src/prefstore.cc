// The typed preference encodings over a PrefStorage.
#include "vusk/common/inc/prefstore.h"

#include <cstring>

#include "common/base/public/logging.h"

PrefStorage::~PrefStorage() {}

// Goes through the whole id range, including ids that were not set. What remains of a value is up
// to the backend's Remove; in the registry it is an empty value.
void PrefStorage::Clear() {
  for (int id = 0; id <= kLastPrefId; ++id) Remove(id);
}

// A copy shares the backend pointer, so the backend must outlive all stores made from it.
PrefStore::PrefStore(const PrefStore& other) : storage_(other.storage_) { KDASSERT(storage_ != nullptr); }

PrefStore::PrefStore(PrefStorage* storage) : storage_(storage) { KDASSERT(storage_ != nullptr); }

PrefStore& PrefStore::operator=(const PrefStore& other) {
  KDASSERT(other.storage_ != nullptr);
  storage_ = other.storage_;
  return *this;
}

// Writes to out only when it returns kPresent. Surplus bytes are ignored: a 5-byte value read as
// an int yields its first 4.
PrefRead PrefStore::ReadFixed(int id, void* out, int size) {
  GVector<uint8_t> bytes;
  PrefRead read = storage_->Read(id, &bytes);
  if (read != PrefRead::kPresent) return read;
  // A short value counts as absent, not failed, so the reads with a default replace it.
  if (bytes.count() < size) return PrefRead::kAbsent;
  std::memcpy(out, bytes.data(), static_cast<size_t>(size));
  return PrefRead::kPresent;
}

void PrefStore::WriteFixed(int id, const void* value, int size) {
  // Stores the bytes as they lie in memory, so the byte order is the processor's.
  storage_->Set(id, GVector<uint8_t>(size, static_cast<const uint8_t*>(value)));
}

bool PrefStore::GetBool(int id, bool* out) {
  uint8_t byte = 0;
  if (ReadFixed(id, &byte, 1) != PrefRead::kPresent) return false;
  *out = byte != 0;
  return true;
}

void PrefStore::SetBool(int id, bool value) {
  uint8_t byte = value ? 1 : 0;
  WriteFixed(id, &byte, 1);
}

void PrefStore::GetBoolOrDefault(int id, bool default_value, bool* out) {
  uint8_t byte = 0;
  PrefRead read = ReadFixed(id, &byte, 1);
  if (read == PrefRead::kPresent) {
    *out = byte != 0;
    return;
  }
  // Only an absent value is filled in. After kFailed the caller still gets the default, but a
  // write could destroy a good value that was just unreadable for the moment.
  if (read == PrefRead::kAbsent) SetBool(id, default_value);
  *out = default_value;
}

void PrefStore::SetInt(int id, int32_t value) { WriteFixed(id, &value, 4); }

PrefRead PrefStore::GetInt(int id, int32_t* out) { return ReadFixed(id, out, 4); }

void PrefStore::GetIntOrDefault(int id, int32_t default_value, int32_t* out) {
  int32_t value = 0;
  PrefRead read = GetInt(id, &value);
  if (read == PrefRead::kPresent) {
    *out = value;
    return;
  }
  if (read == PrefRead::kAbsent) SetInt(id, default_value);
  *out = default_value;
}

bool PrefStore::GetInt64(int id, uint64_t* out) { return ReadFixed(id, out, 8) == PrefRead::kPresent; }

void PrefStore::SetInt64(int id, uint64_t value) { WriteFixed(id, &value, 8); }

void PrefStore::SetString(int id, const GString& text) {
  GVector<uint8_t> bytes;
  // Stored without a terminator; the value's size is the text's length.
  text.ToUtf8(&bytes);
  storage_->Set(id, bytes);
}

bool PrefStore::GetString(int id, GString* out) {
  KDASSERT(out != nullptr);
  GVector<uint8_t> bytes;
  if (!storage_->Get(id, &bytes)) return false;
  *out = GString::FromUtf8Bytes(bytes);
  return true;
}

void PrefStore::GetStringOrDefault(int id, const GString& default_value, GString* out) {
  KDASSERT(out != nullptr);
  GVector<uint8_t> bytes;
  PrefRead read = storage_->Read(id, &bytes);
  if (read == PrefRead::kPresent) {
    *out = GString::FromUtf8Bytes(bytes);
    return;
  }
  // An empty default is written too, but in the registry it reads as absent again, so a later call
  // stores its own default.
  if (read == PrefRead::kAbsent) SetString(id, default_value);
  *out = default_value;
}
