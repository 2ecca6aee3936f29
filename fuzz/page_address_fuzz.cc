// Fuzz target for the readers of addresses and launch specs that come from
// the server or the resource modules: every input, as UTF-8 text, is parsed
// as a launch spec, tested as a page address from a reply and cut as a
// results address, each against an oracle.
#include <cstddef>
#include <cstdint>

#include "common/base/public/makerhosts.h"
#include "vusk/winm/common/searchurlbuilder.h"
#include "vusk/winm/common/winmtools.h"

namespace {

// Texts with NUL units are read, not compared: string searches end at them.
bool HasNulUnit(const GString& text) {
  for (int i = 0; i < text.Length(); ++i) {
    if (text.CharAt(i) == 0) return true;
  }
  return false;
}

GString Quoted(const GString& text) {
  GString quoted = GString::FromUtf8("'");
  quoted.Append(GString::ReplaceAll(text, GString::FromUtf8("'"), GString::FromUtf8("\\'")));
  quoted.AppendUtf8("'");
  return quoted;
}

// Entries come in pairs of known kinds, and writing them as a spec again
// parses to the same entries.
void ReadLaunchSpec(const GString& spec) {
  GVector<int32_t> kinds;
  GVector<GString> values;
  ParseLaunchSpec(spec, &kinds, &values);
  if (kinds.count() != values.count()) __builtin_trap();
  if (kinds.IsEmpty() || HasNulUnit(spec)) return;
  GString again;
  for (int i = 0; i < kinds.count(); ++i) {
    if (kinds[i] != kLaunchSpecPath && kinds[i] != kLaunchSpecRegistryKey) __builtin_trap();
    // A value ending in a backslash would escape its closing quote.
    if (!values[i].IsEmpty() && values[i].CharAt(values[i].Length() - 1) == u'\\') return;
    if (i > 0) again.AppendUtf8(", ");
    again.AppendUtf8(kinds[i] == kLaunchSpecPath ? "'path':" : "'registry_key':");
    again.Append(Quoted(values[i]));
  }
  GVector<int32_t> kinds_again;
  GVector<GString> values_again;
  ParseLaunchSpec(again, &kinds_again, &values_again);
  if (!kinds.Equals(kinds_again) || values_again.count() != values.count()) __builtin_trap();
  for (int i = 0; i < values.count(); ++i) {
    if (!values[i].Equals(values_again[i])) __builtin_trap();
  }
}

bool IsHostCharacter(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.';
}

// A trusted address has a host of letters, digits and dots that is the
// maker's domain or ends in "." and the domain, followed by the end, "/" or
// "?".
void CheckTrust(const GString& address) {
  if (!IsTrustedResponseUrl(address)) return;
  int start = address.StartsWith(GString::FromUtf8("https://")) ? 8 : 7;
  if (!address.StartsWith(GString::FromUtf8("http://")) && start == 7) __builtin_trap();
  int end = start;
  while (end < address.Length() && address.CharAt(end) != u'/' && address.CharAt(end) != u'?') {
    if (!IsHostCharacter(address.CharAt(end))) __builtin_trap();
    ++end;
  }
  GString host = address.Substring(start, end);
  GString domain = GString::FromWide(kMakerWebDomain);
  if (host.Equals(domain)) return;
  GString dotted = GString::FromUtf8(".");
  dotted.Append(domain);
  if (host.Length() < dotted.Length() || !host.Substring(host.Length() - dotted.Length()).Equals(dotted)) {
    __builtin_trap();
  }
}

// The cut keeps a prefix: the whole address when short, else up to the query
// end or to an "&" within the limit.
void CheckCut(const GString& address, int query_end) {
  if (HasNulUnit(address)) return;
  GString cut = CutSearchUrl(address, query_end);
  if (!address.StartsWith(cut)) __builtin_trap();
  if (address.Length() <= kMaxSearchUrlLength) {
    if (cut.Length() != address.Length()) __builtin_trap();
    return;
  }
  int length = cut.Length();
  if (length == query_end) return;
  if (length < query_end || length > kMaxSearchUrlLength || address.CharAt(length) != u'&') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int query_end = data[0] | (data[1] << 8);
  GVector<uint8_t> bytes(static_cast<int>(size - 2), data + 2);
  GString text = GString::FromUtf8Bytes(bytes);
  if (query_end > text.Length()) query_end = text.Length();
  ReadLaunchSpec(text);
  CheckTrust(text);
  CheckCut(text, query_end);
  return 0;
}
