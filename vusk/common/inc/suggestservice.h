// Suggestions and their data kinds, the stored item form shared by the
// history and the suggest cache, and the interfaces of the suggest service,
// its providers and its listeners.
#pragma once

#include <cstdint>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gtime.h"
#include "common/base/public/gvector.h"

// Kind codes of suggestion data, as stored.
constexpr int32_t kSuggestionPlaceholder = 1;  // the suggestion box's empty row; never stored
constexpr int32_t kSuggestionQuery = 2;
constexpr int32_t kSuggestionNav = 4;
constexpr int32_t kSuggestionFixedText = 8;
constexpr int32_t kSuggestionBrnq = 16;
constexpr int32_t kSuggestionLocalAd = 32;
constexpr int32_t kSuggestionZorap = 64;

// The dates that sign each class's data form: 20090320 and 20090424.
constexpr uint32_t kTextDataSignature = 20090320;
constexpr uint32_t kServerDataSignature = 20090424;

// The payload of a suggestion: a kind code and one or two strings.
class SuggestionData {
 public:
  SuggestionData(int32_t kind, const GString& text) : kind_(kind), text_(text) {}
  virtual ~SuggestionData();

  // A new object of the same class, kind and strings.
  virtual SuggestionData* Clone() const = 0;
  // Whether the suggestion is not to be shown for a lower-case query.
  virtual bool ExcludedBy(const GString& query) const = 0;
  bool IsEmpty() const { return text_.IsEmpty(); }
  const GString& GetText() const { return text_; }
  // Only with data of the same kind (fatal otherwise).
  virtual int Compare(const SuggestionData& other) const;
  virtual int CompareIgnoreCase(const SuggestionData& other) const;
  // The data form: signature, then the strings.
  virtual void Write(DataWriter* writer) const;
  // False, with the strings unchanged and nothing more read, when the
  // signature is not this class's.
  virtual bool Read(DataReader* reader);
  virtual const GString& GetKey() const { return text_; }

  int32_t kind() const { return kind_; }

 protected:
  virtual uint32_t Signature() const = 0;
  // The text of the warning logged for a foreign signature.
  virtual const char* SignatureWarning() const = 0;
  // Plain (false) or locale-aware (true) case-insensitive comparison.
  virtual bool ComparesByLocale() const = 0;

  int32_t kind_;
  GString text_;
};

// Kinds 1, 2 and 8: one text.
class TextSuggestionData : public SuggestionData {
 public:
  TextSuggestionData(int32_t kind, const GString& text) : SuggestionData(kind, text) {}
  SuggestionData* Clone() const override;
  bool ExcludedBy(const GString& query) const override;

 protected:
  uint32_t Signature() const override { return kTextDataSignature; }
  const char* SignatureWarning() const override;
  bool ComparesByLocale() const override { return false; }
};

// Kind 4: an address (the first string) and the title shown for it.
class NavSuggestionData : public SuggestionData {
 public:
  NavSuggestionData(const GString& address, const GString& title)
      : SuggestionData(kSuggestionNav, address), title_(title) {}
  SuggestionData* Clone() const override;
  bool ExcludedBy(const GString& query) const override;
  // The title first, then the address.
  int Compare(const SuggestionData& other) const override;
  int CompareIgnoreCase(const SuggestionData& other) const override;
  void Write(DataWriter* writer) const override;
  bool Read(DataReader* reader) override;
  const GString& GetKey() const override { return title_; }

  const GString& address() const { return text_; }
  const GString& title() const { return title_; }

 protected:
  uint32_t Signature() const override { return kTextDataSignature; }
  const char* SignatureWarning() const override;
  bool ComparesByLocale() const override { return true; }

 private:
  GString title_;
};

// Kind 16: a listing from the server, never shown for a typed query.
class BrnqSuggestionData : public SuggestionData {
 public:
  explicit BrnqSuggestionData(const GString& text) : SuggestionData(kSuggestionBrnq, text) {}
  SuggestionData* Clone() const override;
  bool ExcludedBy(const GString&) const override { return true; }

 protected:
  uint32_t Signature() const override { return kServerDataSignature; }
  const char* SignatureWarning() const override;
  bool ComparesByLocale() const override { return true; }
};

// Kind 32: a local advertisement from the server, shown for every query.
class LocalAdSuggestionData : public SuggestionData {
 public:
  explicit LocalAdSuggestionData(const GString& text) : SuggestionData(kSuggestionLocalAd, text) {}
  SuggestionData* Clone() const override;
  bool ExcludedBy(const GString&) const override { return false; }

 protected:
  uint32_t Signature() const override { return kServerDataSignature; }
  const char* SignatureWarning() const override;
  bool ComparesByLocale() const override { return true; }
};

// Kind 64: a local business search; its query text is matched as stored.
class ZorapSuggestionData : public SuggestionData {
 public:
  explicit ZorapSuggestionData(const GString& query) : SuggestionData(kSuggestionZorap, query) {}
  SuggestionData* Clone() const override;
  bool ExcludedBy(const GString& query) const override;

 protected:
  uint32_t Signature() const override { return kServerDataSignature; }
  const char* SignatureWarning() const override;
  bool ComparesByLocale() const override { return true; }
};

// The item form: the kind code, then the data form.
void WriteSuggestionItem(const SuggestionData& data, DataWriter* writer);
// A new data object read from an item, or null (and nothing read after the
// kind code) for a kind that is never stored. reader must not be null.
SuggestionData* ReadSuggestionData(DataReader* reader);

class SuggestProvider;

// One scored entry of a suggestion list; a copy clones the data.
class Suggestion {
 public:
  Suggestion() = default;
  // A text data of that kind.
  Suggestion(int32_t kind, const GString& text, double score, const GString& tag, SuggestProvider* provider);
  Suggestion(const Suggestion& other);
  Suggestion& operator=(const Suggestion& other);
  ~Suggestion();

  // Every field, with a clone of data (which may be null).
  void Set(double score, const GString& tag, SuggestProvider* provider, int32_t aux_number, const GString& aux_text,
           int32_t cache_flag, const SuggestionData* data);
  // Fatal without data.
  int32_t GetType() const;
  // The text of kinds 2, 8 and 64; empty (and reported) for the others.
  GString GetText() const;
  // The smaller kind first, then the data's Compare.
  int Compare(const Suggestion& other) const;
  bool ExcludedBy(const GString& query) const { return data_->ExcludedBy(query); }

  double score() const { return score_; }
  const GString& tag() const { return tag_; }
  SuggestProvider* provider() const { return provider_; }
  int32_t aux_number() const { return aux_number_; }
  const GString& aux_text() const { return aux_text_; }
  int32_t cache_flag() const { return cache_flag_; }
  // Null only for a default-constructed suggestion.
  const SuggestionData* data() const { return data_; }

 private:
  double score_ = 0.0;
  GString tag_;
  SuggestProvider* provider_ = nullptr;
  int32_t aux_number_ = 0;
  GString aux_text_;
  int32_t cache_flag_ = 0;
  SuggestionData* data_ = nullptr;
};

// Suggestions held by value (each owned by the vector).
class SuggestionVector {
 public:
  SuggestionVector() = default;
  SuggestionVector(const SuggestionVector& other);
  SuggestionVector& operator=(const SuggestionVector& other);
  ~SuggestionVector() { Free(); }

  int count() const { return items_.count(); }
  bool IsEmpty() const { return items_.IsEmpty(); }
  Suggestion& operator[](int index) const { return *items_[index]; }
  void Append(const Suggestion& suggestion) { Insert(count(), suggestion); }
  // index in 0..count.
  void Insert(int index, const Suggestion& suggestion);
  void Erase(int index);
  // Destroys the elements; count 0.
  void Clear();
  // Destroys the elements and releases the storage.
  void Free();

 private:
  GVector<Suggestion*> items_;
};

// Where providers hand their answers.
class SuggestProviderListener {
 public:
  virtual ~SuggestProviderListener();
  // The query argument is not used by the service.
  virtual void OnProviderResults(const GString& query, const SuggestionVector& results, SuggestProvider* provider) = 0;
};

class SuggestProvider {
 public:
  virtual ~SuggestProvider();
  // Answers through the provider listener, at once or later.
  virtual void Query(const GString& query, const GTime& now) = 0;
  virtual void ClearData() = 0;
  virtual void Suspend() = 0;
  virtual void SetLimit(int count) = 0;
};

class SuggestServiceListener {
 public:
  virtual ~SuggestServiceListener();
  // previous_query: the service's query before the change.
  virtual void OnCleared(const GString& previous_query) = 0;
  // The de-duplicated list, valid during the call only.
  virtual void OnResults(const SuggestionVector& results) = 0;
};

class SuggestService {
 public:
  virtual ~SuggestService();
  virtual void ClearResults() = 0;
  virtual void QueryChanged(const GString& text) = 0;
  // Fatal for null.
  virtual void AddProvider(SuggestProvider* provider) = 0;
  virtual void AddListener(SuggestServiceListener* listener) = 0;
  virtual void RemoveListener(SuggestServiceListener* listener) = 0;
  virtual void ClearProviderData() = 0;
  virtual void SuspendProviders() = 0;
  virtual void SetLimit(int count) = 0;
  virtual void ClearCache() = 0;
};
