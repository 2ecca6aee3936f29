// The header walk finds each "Name: value" line with exactly its bytes.
#include <doctest/doctest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/net/http/winm/public/httprequest.h"

namespace {

std::string Text(const GVector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

// Starts from wherever the iterator stands, without a Next first, since construction and Reset
// already place it on the first header. It leaves the iterator at its end.
std::vector<std::pair<std::string, std::string>> Walk(HttpHeaderIterator* it) {
  std::vector<std::pair<std::string, std::string>> out;
  for (; !it->AtEnd(); it->Next()) out.push_back({Text(it->Name()), Text(it->Value())});
  return out;
}

HttpHeaderIterator Over(const std::string& text) {
  // The length comes from the string, so no terminating NUL is counted as header text.
  return HttpHeaderIterator(GVector<uint8_t>(static_cast<int>(text.size()), reinterpret_cast<const uint8_t*>(text.data())));
}

}  // namespace

TEST_CASE("the header walk skips the status line and takes names and values as they stand") {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* text;
    Headers headers;
  };
  // Leading blanks of a value go but trailing ones stay, as in "padded value ". The name ends at
  // the first colon, so the url keeps its own. A name without a value still counts as a header.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: application/binary\r\nContent-Length: 5\r\n\r\n",
       {{"Content-Type", "application/binary"}, {"Content-Length", "5"}}},
      {"X:\t  padded value \r\nno colon here\r\nY:z", {{"X", "padded value "}, {"Y", "z"}}},
      {"Empty:\r\nUrl: http://a:1/b\r\n", {{"Empty", ""}, {"Url", "http://a:1/b"}}},
      {"HTTP/1.1 204 No Content\r\n\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    HttpHeaderIterator it = Over(c.text);
    CHECK(Walk(&it) == c.headers);
    // The first walk used the iterator up; the second must give the same list.
    it.Reset();
    CHECK(Walk(&it) == c.headers);
  }
}
