// The walk over "Name: value" lines of a response's raw header text.
#include "common/net/http/winm/public/httprequest.h"

#include <algorithm>

namespace {

bool IsBlank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

GVector<uint8_t> Bytes(const GVector<uint8_t>& text, int start, int end) {
  return GVector<uint8_t>(end - start, text.data() + start);
}

}  // namespace

HttpHeaderIterator::HttpHeaderIterator(const GVector<uint8_t>& headers) : headers_(headers) { Reset(); }

HttpHeaderIterator::~HttpHeaderIterator() = default;

void HttpHeaderIterator::Reset() {
  line_start_ = 0;
  cursor_ = 0;
  // Moves onto the first header at once, so Name, Value and AtEnd hold right after construction.
  Next();
}

void HttpHeaderIterator::Next() {
  const int n = headers_.count();
  const uint8_t* h = headers_.data();
  name_ = GVector<uint8_t>();
  value_ = GVector<uint8_t>();
  while (cursor_ < n) {
    line_start_ = cursor_;
    // Only CR LF ends a line; a lone CR or LF stays part of it, and an unterminated last line runs
    // to n.
    int end = line_start_;
    while (end < n && !(h[end] == '\r' && end + 1 < n && h[end + 1] == '\n')) ++end;
    cursor_ = std::min(end + 2, n);
    // Steps over one blank line directly after this one.
    if (cursor_ < n && h[cursor_] == '\r') ++cursor_;
    if (cursor_ < n && h[cursor_] == '\n') ++cursor_;
    int colon = line_start_;
    while (colon < end && h[colon] != ':') ++colon;
    // This drops a status line such as "HTTP/1.1 200 OK".
    if (colon == end) continue;
    int value = colon + 1;
    while (value < end && IsBlank(h[value])) ++value;
    name_ = Bytes(headers_, line_start_, colon);
    value_ = Bytes(headers_, value, end);
    return;
  }
  // Only a walk that finds no further header gets here. After the last header cursor_ may equal n
  // while line_start_ does not, so AtEnd stays false until the next call.
  line_start_ = n;
}

bool HttpHeaderIterator::AtEnd() const { return line_start_ >= headers_.count(); }
