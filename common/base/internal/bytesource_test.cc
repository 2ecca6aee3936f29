// Memory sources and chains of sources.
#include "common/base/public/bytesource.h"

#include <doctest/doctest.h>

#include <vector>

namespace {

// Checks which bytes memory sources and chains return, at their ends and across the borders
// between parts. Sequence makes buffers whose values show their position, and Bytes copies a view
// into a standard vector, so results can be compared by value and outlive the source's next read.
std::vector<uint8_t> Bytes(const GVector<uint8_t>& v) { return std::vector<uint8_t>(v.begin(), v.end()); }

GVector<uint8_t> Sequence(int n, int first) {
  GVector<uint8_t> v;
  for (int i = 0; i < n; ++i) v.Append(static_cast<uint8_t>(first + i));
  return v;
}

}  // namespace

TEST_CASE("MemoryByteSource reads views of its buffer") {
  GVector<uint8_t> buffer = Sequence(5, 10);
  MemoryByteSource source(&buffer);
  CHECK(source.Length() == 5);
  GVector<uint8_t> view = source.Read(1, 3);
  // Comparing addresses shows that the read borrows from the buffer and does not copy it.
  CHECK(view.data() == buffer.data() + 1);
  CHECK(Bytes(view) == std::vector<uint8_t>{11, 12, 13});
  CHECK(Bytes(source.Read(3, 10)) == std::vector<uint8_t>{13, 14});
  CHECK(source.Read(5, 1).IsEmpty());
  ByteSource* clone = source.Clone();
  CHECK(Bytes(clone->Read(0, 2)) == std::vector<uint8_t>{10, 11});
  delete clone;
}

TEST_CASE("ByteSourceChain reads across its pieces") {
  GVector<uint8_t> a = Sequence(3, 0), empty, b = Sequence(5, 3);
  // The empty part in the middle must neither end the read nor shift the bytes after it.
  ByteSourceChain chain;
  chain.Append(new MemoryByteSource(&a));
  chain.Append(new MemoryByteSource(&empty));
  chain.Append(new MemoryByteSource(&b));
  CHECK(chain.Length() == 8);
  CHECK(Bytes(chain.Read(2, 4)) == std::vector<uint8_t>{2, 3, 4, 5});
  CHECK(Bytes(chain.Read(0, 100)) == std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7});
  CHECK(Bytes(chain.Read(6, 5)) == std::vector<uint8_t>{6, 7});
  // Starting exactly at the end passes the range check and gathers nothing; starting at 9 is
  // turned away by the check itself.
  CHECK(chain.Read(8, 1).IsEmpty());
  CHECK(chain.Read(9, 1).IsEmpty());

  ByteSource* clone = chain.Clone();
  // Emptying the original shows that the clone has parts of its own.
  chain.Clear();
  CHECK(chain.Length() == 0);
  CHECK(clone->Length() == 8);
  CHECK(Bytes(clone->Read(1, 3)) == std::vector<uint8_t>{1, 2, 3});
  delete clone;
}

TEST_CASE("chains nest and copy into a writer in slices") {
  // The values wrap after 255, as each is cut to one byte.
  GVector<uint8_t> big = Sequence(5000, 0), small = Sequence(7, 1);
  ByteSourceChain* inner = new ByteSourceChain();
  inner->Append(new MemoryByteSource(&small));
  inner->Append(new MemoryByteSource(&big));
  ByteSourceChain outer;
  outer.Append(new MemoryByteSource(&big));
  outer.Append(inner);
  // 5000 + 7 + 5000. The second slice of the copy, bytes 4096 to 8191, therefore crosses both
  // borders, including the one inside the nested chain.
  CHECK(outer.Length() == 10007);

  OwningDataWriter writer;
  // Bytes already in the writer must stay in front of the copied ones.
  writer.WriteUint16(0xBEEF);
  CopyByteSource(&outer, &writer);
  const GVector<uint8_t>& out = writer.bytes_written();
  REQUIRE(out.count() == 2 + 10007);
  std::vector<uint8_t> expected = {0xBE, 0xEF};
  for (const GVector<uint8_t>* part : {&big, &small, &big}) expected.insert(expected.end(), part->begin(), part->end());
  CHECK(Bytes(out) == expected);
}
