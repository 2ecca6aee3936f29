// Tests of the run-time bound platform table: nested scopes, scopes on worker
// threads, a device without the phone library, missing required libraries,
// and the soft input panel test.
#include "common/base/winm/public/winmlib.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "doctest/doctest.h"
#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince_device.h"

// Exercises the shared table through the scopes that hold it: its creation, sharing between nested
// scopes and threads, and release with the last scope. Device profiles switch libraries and input
// methods on or off before the code under test loads them. Cases that end the process, or need an
// answer not yet cached, run in a child and report through its exit code.
TEST_CASE("nested scopes share one table and the last one frees it") {
  TestDevice device;
  CHECK(WinmLib::Get() == nullptr);
  {
    WinmLibScope outer(nullptr);
    WinmLib* lib = WinmLib::Get();
    REQUIRE(lib != nullptr);
    CHECK(lib->aygshell != nullptr);
    CHECK(lib->mmtimer != nullptr);
    CHECK(lib->phone != nullptr);
    CHECK(lib->htmlview != nullptr);
    CHECK((lib->sh_init_extra_controls != nullptr));
    CHECK((lib->sh_create_menu_bar != nullptr));
    CHECK((lib->sh_handle_wm_activate != nullptr));
    CHECK((lib->sh_handle_wm_setting_change != nullptr));
    CHECK((lib->sh_init_dialog != nullptr));
    CHECK((lib->sh_recognize_gesture != nullptr));
    CHECK((lib->sh_get_ui_metrics != nullptr));
    CHECK((lib->time_get_time != nullptr));
    CHECK((lib->phone_make_call != nullptr));
    CHECK((lib->init_html_control != nullptr));
    // The first scope initialised the HTML control.
    HWND html = CreateWindowExW(0, u"DISPLAYCLASS", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The window class exists only once the HTML control has been initialised, so a window proves
    // that the constructor called the bound function.
    CHECK(html != nullptr);
    DestroyWindow(html);
    {
      // The use count goes from 1 to 2 and back, so the inner scope neither builds nor frees a
      // table.
      WinmLibScope inner(nullptr);
      CHECK(WinmLib::Get() == lib);
    }
    CHECK(WinmLib::Get() == lib);
    CHECK(GetModuleHandleW(u"aygshell") != nullptr);
  }
  CHECK(WinmLib::Get() == nullptr);
  // The modules themselves are gone, which shows that the table's destructor released its library
  // references.
  CHECK(GetModuleHandleW(u"aygshell") == nullptr);
  CHECK(GetModuleHandleW(u"phone") == nullptr);
  // Every scope undid its COM initialisation.
  CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK);
  // Balances the check's own initialisation. That check wants S_OK because S_FALSE would mean a
  // scope had left COM initialised on this thread.
  CoUninitialize();
}

TEST_CASE("a device without the phone library runs with PhoneMakeCall null") {
  TestDevice device("module.phone = 0\n");
  WinmLibScope scope(nullptr);
  WinmLib* lib = WinmLib::Get();
  REQUIRE(lib != nullptr);
  CHECK(lib->phone == nullptr);
  // Bind stores null for a library that did not load, and the constructor does not assert on this
  // one.
  CHECK((lib->phone_make_call == nullptr));
  CHECK(lib->aygshell != nullptr);
  CHECK((lib->time_get_time != nullptr));
}

TEST_CASE("PhoneMakeCall through the table records the call") {
  TestDevice device;
  WinmLibScope scope(nullptr);
  PHONEMAKECALLINFO call{};
  call.cbSize = PHONEMAKECALLINFO_DEVICE_SIZE;
  call.dwFlags = PMCF_DEFAULT;
  call.pszDestAddress = u"+15551234";
  CHECK(WinmLib::Get()->phone_make_call(&call) == 0);
  // Comparing the whole journal also shows that exactly one call was made.
  CHECK(WinceReadJournal("phone") == std::vector<std::string>{"call\t+15551234"});
}

TEST_CASE("a missing required library ends the process") {
  for (const char* profile : {"module.aygshell = 0\n", "module.mmtimer = 0\n", "module.htmlview = 0\n"}) {
    CAPTURE(profile);
    TestDevice device(profile);
    // The fatal assertion ends the process, so it must happen in a child for the loop to go on to
    // the next profile.
    ChildResult child = RunInChild([] { WinmLibScope scope(nullptr); });
    CHECK(child.exited);
    CHECK(child.exit_code == 1);
  }
}

TEST_CASE("worker threads hold their own scopes beside the UI thread's") {
  TestDevice device;
  auto ui_scope = std::make_unique<WinmLibScope>(nullptr);
  WinmLib* lib = WinmLib::Get();
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([lib] {
      for (int i = 0; i < 50; ++i) {
        WinmLibScope scope(nullptr);
        // The UI scope keeps the count at 1 or more, so none of the 200 worker scopes can replace
        // the table and the pointer stays equal.
        CHECK(WinmLib::Get() == lib);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  CHECK(WinmLib::Get() == lib);

  // A worker's scope that outlives the UI thread's keeps the table.
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0;
  std::thread worker([&] {
    WinmLibScope scope(nullptr);
    std::unique_lock<std::mutex> lock(mutex);
    // Set after the scope is constructed, so the main thread cannot drop its own scope before the
    // worker holds one.
    step = 1;
    changed.notify_all();
    // Waiting releases the mutex, which lets the main thread see step 1; the condition guards
    // against waking early.
    changed.wait(lock, [&] { return step == 2; });
    CHECK(WinmLib::Get() != nullptr);
    CHECK((WinmLib::Get()->time_get_time != nullptr));
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return step == 1; });
  }
  // The count falls from 2 to 1 here, and the table must survive on the worker's scope alone.
  ui_scope.reset();
  {
    std::lock_guard<std::mutex> lock(mutex);
    step = 2;
  }
  changed.notify_all();
  worker.join();
  // The worker's scope ended before join returned, so the count has reached 0.
  CHECK(WinmLib::Get() == nullptr);
}

TEST_CASE("HasSoftInputPanel tells the kinds of device apart and keeps its first answer") {
  struct Case {
    const char* profile;
    bool expected;
    const char* changed;  // the input methods changed afterwards
  };
  // The later change would reverse the answer if it were asked again: the first two lose their
  // input methods, the third gains one.
  const Case cases[] = {
      {"", true, "sip.input_methods =\n"},
      {"sip.input_methods = Keyboard, Letter Recognizer\n", true, "sip.input_methods =\n"},
      {"platform.type = SmartPhone\n", false, "sip.input_methods = Keyboard\n"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    TestDevice device(c.profile);
    // In a child, whose answer is asked for the first time there.
    ChildResult child = RunInChild([&c] {
      bool first = HasSoftInputPanel();
      WinceWriteProfile(c.changed);
      bool later = HasSoftInputPanel();
      // Ends the child at once, without returning into the test runner; 0 means the first answer
      // was right and the later one equal to it.
      std::_Exit(first == c.expected && later == first ? 0 : 1);
    });
    CHECK(child.exit_code == 0);
  }
}
