// Test helper: undoes the server's gzip or zlib bodies (up to 4 KiB), so a
// test can compare what was sent with what the server meant.
#pragma once

#include <zlib.h>

#include <string>

inline std::string InflateForTest(const std::string& data) {
  z_stream z{};
  inflateInit2(&z, 47);
  std::string out(4096, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(bad stream)";
}
