// Key kinds of the hash maps: how an entry's key is hashed and compared. An
// entry is a structure whose first member is its key, named key.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/base/public/gstring.h"

// GString keys: the store's hash, GString::Equals.
template <typename Entry>
struct GStringKeys {
  typedef GString Key;
  static const Key& KeyOf(const Entry* entry) { return entry->key; }
  static uint32_t Hash(const Key& key) { return key.Hash(); }
  static bool Equal(const Key& a, const Key& b) { return a.Equals(b); }
};

// Integer keys (timer ids) are their own hash.
inline uint32_t HashIntKey(uint32_t key) { return key; }

// One-word keys (window handles, timer ids, internet handles): the word is
// its own hash.
template <typename Entry>
struct WordKeys {
  typedef typename std::remove_cv<decltype(Entry::key)>::type Key;
  static const Key& KeyOf(const Entry* entry) { return entry->key; }
  static uint32_t Hash(const Key& key) {
    if constexpr (std::is_pointer<Key>::value) {
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    } else {
      return HashIntKey(static_cast<uint32_t>(key));
    }
  }
  static bool Equal(const Key& a, const Key& b) { return a == b; }
};

// Two 32-bit integers.
struct IntPairKey {
  int32_t first;
  int32_t second;
};

template <typename Entry>
struct IntPairKeys {
  typedef IntPairKey Key;
  static const Key& KeyOf(const Entry* entry) { return entry->key; }
  static uint32_t Hash(const Key& key) { return static_cast<uint32_t>(key.first ^ key.second); }
  static bool Equal(const Key& a, const Key& b) { return a.first == b.first && a.second == b.second; }
};
