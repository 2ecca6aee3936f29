// WinmMessageAllocator: ids and their reuse, dispatch of private messages,
// and posts made before and after the message window exists.
#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "common/platform/winm/internal/message_window_test_support.h"
#include "common/platform/winm/public/winmmessageallocator.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Answers its tag plus wParam and remembers the last call.
class TagHandler : public MessageHandler {
 public:
  explicit TagHandler(LONG tag) : tag_(tag) {}
  LONG HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    last_window = window;
    last_message = message;
    last_lparam = lparam;
    return tag_ + static_cast<LONG>(wparam);
  }
  HWND last_window = nullptr;
  UINT last_message = 0;
  LPARAM last_lparam = 0;

 private:
  LONG tag_;
};

}  // namespace

TEST_CASE("ids start at 0x8100 and released ids are reused lowest first") {
  TestDevice device;
  WinmMessageAllocator allocator;
  TagHandler a(0), b(0), c(0), d(0);
  CHECK(allocator.Allocate(&a) == 0x8100);
  CHECK(allocator.Allocate(&b) == 0x8101);
  // One handler may hold several ids; this is its second.
  CHECK(allocator.Allocate(&a) == 0x8102);
  // Frees 0x8100 and 0x8102 at once, while 0x8101 stays with b. The next two allocations fill
  // those gaps from the bottom, and the third has to extend the table.
  allocator.Release(&a);
  CHECK(allocator.Allocate(&c) == 0x8100);
  CHECK(allocator.Allocate(&d) == 0x8102);
  CHECK(allocator.Allocate(&d) == 0x8103);
  // The allocator's destructor expects every slot to be empty.
  allocator.Release(&b);
  allocator.Release(&c);
  allocator.Release(&d);
}

TEST_CASE("dispatch reaches the handler of the id and answers 0 for any other message") {
  TestDevice device;
  WinmMessageAllocator allocator;
  HWND window = CreateTestMessageWindow(&allocator);
  TagHandler first(100), second(200);
  REQUIRE(allocator.Allocate(&first) == 0x8100);
  REQUIRE(allocator.Allocate(&second) == 0x8101);
  // Empties the first slot without shortening the table, so 0x8100 below meets an empty slot, not
  // an index out of range.
  allocator.Release(&first);
  struct Case {
    UINT message;
    LONG answer;
  };
  // 0x80FF lies just below the first id and 0x8102 just past the last slot. 0x8101 answers 200
  // plus the wParam of 5.
  const Case cases[] = {{WM_USER, 0}, {0x80FF, 0}, {0x8100, 0}, {0x8101, 205}, {0x8102, 0}, {0x9000, 0}};
  for (const Case& c : cases) {
    CAPTURE(c.message);
    CHECK(allocator.Dispatch(window, c.message, 5, 9) == c.answer);
  }
  CHECK(second.last_window == window);
  CHECK(second.last_message == 0x8101);
  CHECK(second.last_lparam == 9);
  CHECK(SendMessageW(window, 0x8101, 1, 0) == 201);
  allocator.Release(&second);
  // Cleared while the local allocator still exists, so the shared test pointer does not outlive
  // it.
  TestAllocator() = nullptr;
}

TEST_CASE("dispatch before the window is set is fatal") {
  ExpectFatal([] {
    // No window has been set, so the assertion fires before the id is looked at.
    WinmMessageAllocator allocator;
    allocator.Dispatch(nullptr, 0x8100, 0, 0);
  });
}

TEST_CASE("a post before the window exists goes out when the window is set, once") {
  TestDevice device;
  WinmMessageAllocator allocator;
  TagHandler handler(1);
  UINT id = allocator.Allocate(&handler);
  CHECK(allocator.Post(id));
  // The id is already held, so this post adds nothing and still answers true.
  CHECK(allocator.Post(id));
  CHECK(PumpPending() == 0);
  CreateTestMessageWindow(&allocator);
  MSG msg;
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK(msg.hwnd == allocator.window());
  CHECK(msg.message == id);
  // Two posts before the window existed have become one message.
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  allocator.Release(&handler);
  TestAllocator() = nullptr;
}

TEST_CASE("a held post of a released id does not reach the id's next owner") {
  TestDevice device;
  WinmMessageAllocator allocator;
  TagHandler first(1), second(2);
  UINT id = allocator.Allocate(&first);
  CHECK(allocator.Post(id));
  // Also removes the held post, which would otherwise go to whoever gets the id next.
  allocator.Release(&first);
  REQUIRE(allocator.Allocate(&second) == id);
  CreateTestMessageWindow(&allocator);
  CHECK(PumpPending() == 0);
  // Still the initial value, so the handler was never called.
  CHECK(second.last_message == 0);
  allocator.Release(&second);
  TestAllocator() = nullptr;
}

TEST_CASE("a post the platform refuses answers false") {
  TestDevice device;
  WinmMessageAllocator allocator;
  CreateTestMessageWindow(&allocator);
  WinceFaultArm("PostMessageW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK_FALSE(allocator.Post(0x8100));
  CHECK(allocator.Post(0x8100));
  // The refused post is not kept for a retry, so only the second one arrives.
  CHECK(PumpPending() == 1);
  TestAllocator() = nullptr;
}
