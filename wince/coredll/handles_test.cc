// The kernel handle table: kinds, CloseHandle, and objects outliving a close.
#include <doctest/doctest.h>

#include <memory>

#include "testing/test_device.h"
#include "wince/coredll/handles.h"
#include "wince_errors.h"
#include "wince_files.h"

namespace {

// Tests the handle table with two kinds of object: one counts its live instances in an int owned
// by the test, which shows exactly when a destructor runs, and the other serves as the wrong kind.
// The counter must outlive the objects that point to it.
class CountedObject : public WinceHandleObject {
 public:
  explicit CountedObject(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedObject() override { --*alive_; }

 private:
  int* alive_;
};

class OtherKind : public WinceHandleObject {};

}  // namespace

TEST_CASE("CloseHandle closes any kind, and an object in use lives until its user lets go") {
  TestDevice device;
  int alive = 0;
  HANDLE handle = WinceAddHandle(std::make_shared<CountedObject>(&alive));
  CHECK(handle != nullptr);
  CHECK(handle != INVALID_HANDLE_VALUE);
  CHECK(static_cast<bool>(WinceFindHandleOf<CountedObject>(handle)));
  CHECK_FALSE(static_cast<bool>(WinceFindHandleOf<OtherKind>(handle)));
  // Removal by the wrong kind must leave the handle open, as the next lookup relies on it.
  CHECK_FALSE(WinceRemoveHandleOf<OtherKind>(handle));

  // This second reference keeps the count at 1 after the close has dropped the table's own.
  auto in_use = WinceFindHandleOf<CountedObject>(handle);
  CHECK(CloseHandle(handle));
  CHECK(alive == 1);
  in_use.reset();
  CHECK(alive == 0);
  CHECK_FALSE(static_cast<bool>(WinceFindHandle(handle)));
  CHECK_FALSE(CloseHandle(handle));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);

  HANDLE next = WinceAddHandle(std::make_shared<OtherKind>());
  CHECK(next != handle);  // values are not reused
  CHECK(CloseHandle(next));
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    CHECK_FALSE(CloseHandle(bad));
    CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  }
}
