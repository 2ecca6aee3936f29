// The application object over the start-up scope on a device that reaches
// the loopback server: Init on a fresh device, the search flow, suggestion
// choices, the update page, settings and history, the input method's keys,
// and quitting with a request in flight. Each application runs in a child
// process: its services' shutdown marks the process as shutting down.
#include "vusk/winm/ombrixmobile/ombrixmobileapplication.h"

#include <doctest/doctest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/winm/public/winmresourceloader.h"
#include "server/services/location_key_service.h"
#include "testing/child_facts.h"
#include "vusk/winm/common/winmlocationencryption.h"
#include "vusk/winm/ombrixmobile/app_test_support.h"

using ombrix::server::LocationKeyAnswer;
using ombrix::server::LocationKeyHandler;

namespace {

std::string Flag(bool value) { return value ? "yes" : "no"; }

// Only the kind data is filled in, because OnSuggestionChosen picks its branch from
// data()->kind(); the score, texts and icon-like arguments stay at neutral values.
Suggestion Chosen(const SuggestionData& data) {
  Suggestion suggestion;
  suggestion.Set(1.0, GString(), nullptr, 0, GString(), 0, &data);
  return suggestion;
}

}  // namespace

// The block inside the child closes the scope before the last fact is taken, so the list covers
// both what a living scope provides and what is left once it has gone.
TEST_CASE("the start-up scope holds the resource loader, the router and the clock, and lets them go in order") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    {
      StartupScope scope;
      f->push_back("loader " + Flag(GetResourceLoader() != nullptr));
      f->push_back("module " + Flag(scope.resource_module() == GetResourceLoader()->GetModule()));
      WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
      f->push_back("router shared " + Flag(router == scope.router()));
      // Gives back the reference taken by Acquire above, as the application's destructor does for
      // the one its constructor takes.
      router->Release();
      f->push_back("clock " + Flag(scope.clock() != nullptr));
    }
    f->push_back("loader after " + Flag(GetResourceLoader() != nullptr));
  });
  CHECK(facts == Facts{"loader yes", "module yes", "router shared yes", "clock yes", "loader after no"});
}

// Two events are expected from the first start: Init adds the start event, then
// RecordActivationOnce finds the terms accepted and no "Y" stored, so it adds a second and writes
// "Y". The next start finds the "Y" and adds its start event alone, which brings the stored total
// from 2 to 3.
TEST_CASE("Init on a fresh device counts the start, records the activation once, turns history on, writes the layer") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    // Has to come before Start, because Init reads the stored acceptance when it decides whether
    // to record the activation.
    d.AcceptTerms();
    d.Start();
    f->push_back("events " + std::to_string(d.EventsRecorded()));
    f->push_back("activation_sent " + d.Value(kActivationSentValue));
    // Nothing was stored for this preference, so ApplyHistoryPreference falls back to on and
    // writes that default back. The 1 shows the write as well as the default.
    f->push_back("pref 23 " + d.Pref(kPrefHistoryEnabled));
    f->push_back("history on " + Flag(d.history()->IsEnabled()));
    f->push_back("paused " + Flag(d.mux()->paused()));
    GString title;
    // WriteHomeLayerValues puts this title in the registry as an early step of Init, before any
    // service exists.
    d.registry.ReadString(RegistryLocation(HKEY_LOCAL_MACHINE, GString::FromUtf8("Software\\Microsoft\\CHome\\OmbrixLayer\\CustomPage1"),
                                           GString::FromUtf8("LineOneText")),
                          &title);
    f->push_back("layer title " + Utf8Text(title));
    d.Stop();
    // The next start counts its own event only.
    d.Start();
    f->push_back("events at the next start " + std::to_string(d.EventsRecorded()));
  });
  CHECK(facts == Facts{"events 2", "activation_sent Y", "pref 23 1", "history on yes", "paused yes",
                       "layer title Ombrix Mobile App", "events at the next start 3"});
}

// Without acceptance RecordActivationOnce returns at its first check, so the start event is the
// single one and no "Y" is written. The history preference is found in storage, so the default of
// on is not applied over it.
TEST_CASE("Init without the terms records no activation, and a stored pref 23 off keeps history off") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    // Stored ahead of Start, since Init reads the preference while it creates the services.
    PrefStore(&d.prefs).SetBool(kPrefHistoryEnabled, false);
    d.Start("-desktop -hide");
    f->push_back("events " + std::to_string(d.EventsRecorded()));
    f->push_back("activation_sent " + d.Value(kActivationSentValue));
    f->push_back("pref 23 " + d.Pref(kPrefHistoryEnabled));
    f->push_back("history on " + Flag(d.history()->IsEnabled()));
    f->push_back("desktop " + Flag(d.app->started_from_desktop()) + " hide " + Flag(d.app->started_hidden()));
  });
  CHECK(facts == Facts{"events 1", "activation_sent absent", "pref 23 0", "history on no", "desktop yes hide yes"});
}

// The cases follow the order of the checks in DoSearch. The exit phrase is compared first and
// leaves before any event; missing acceptance returns next, also without an event; the search
// event is recorded before the blank test, so blanks count one event but add no history entry and
// no inventory request.
TEST_CASE("DoSearch: the exit phrase quits, blanks open the start page, a query opens its results with history") {
  struct Case {
    const char* what;
    const char* text;
    bool terms;
    Facts expected;
  };
  const Case cases[] = {
      {"exit phrase", "howtoexitomx", true,
       {"loop ended 0", "new events 0", "history none", "address none", "inventory asked no"}},
      {"blanks", "   ", true,
       {"loop ended no", "new events 1", "history none", "address start page", "inventory asked no"}},
      {"query", "a b&c", true,
       {"loop ended no", "new events 1", "history 2 a b&c", "address results page", "inventory asked yes"}},
      {"terms not accepted", "a b&c", false,
       {"loop ended no", "new events 0", "history none", "address none", "inventory asked no"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    Facts facts = InChild([&c](Facts* f) {
      AppDevice d;
      if (c.terms) d.AcceptTerms();
      d.Start();
      // Init has already recorded events, two with the terms accepted and one without, so the
      // search is measured as a difference from here.
      int32_t events = d.EventsRecorded();
      // The forced inventory refresh shows up as growth of the request queue, so its length before
      // the search is the baseline.
      int queued = d.mux()->queued_count();
      d.app->DoSearch(GString::FromUtf8(c.text));
      // A quit request ends the loop at once; otherwise a posted quit does.
      MSG peek;
      // PM_NOREMOVE leaves the quit message in place for Run to retrieve. Run is entered only when
      // a quit is waiting, because GetMessageW would otherwise block with nothing to end the loop.
      bool quit_posted = PeekMessageW(&peek, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
      if (quit_posted) {
        f->push_back("loop ended " + std::to_string(d.app->Run()));
      } else {
        f->push_back("loop ended no");
      }
      f->push_back("new events " + std::to_string(d.EventsRecorded() - events));
      f->push_back("history " + d.NewestEntry());
      std::string address = LastAddress();
      std::string host = "http://www.ombrix.com/m/";
      // The addresses are reduced to short labels so that the expectations do not depend on the
      // parameters that follow.
      if (StartsWith(address, host + "simple?source=pocketquery")) address = "start page";
      // The "&" of "a b&c" must arrive as %26; left as it is, it would end the query parameter and
      // the search would be for "a b" alone.
      if (StartsWith(address, host + "search") && address.find("b%26c") != std::string::npos) {
        address = "results page";
      }
      f->push_back("address " + address);
      f->push_back("inventory asked " + Flag(d.mux()->queued_count() > queued));
    });
    CHECK(facts == c.expected);
  }
}

TEST_CASE("a chosen suggestion acts by its kind") {
  struct Case {
    const char* what;
    // Held by pointer because the cases carry different classes derived from SuggestionData; the
    // table owns them for the whole loop.
    std::unique_ptr<SuggestionData> data;
    Facts expected;
  };
  Case cases[] = {
      {"navigation without a scheme",
       std::unique_ptr<SuggestionData>(new NavSuggestionData(GString::FromUtf8("example.com"), GString::FromUtf8("Ex"))),
       {"address http://example.com", "history 4 http://example.com"}},
      {"navigation with https",
       std::unique_ptr<SuggestionData>(new NavSuggestionData(GString::FromUtf8("https://x"), GString::FromUtf8("X"))),
       {"address https://x", "history 4 https://x"}},
      {"query",
       std::unique_ptr<SuggestionData>(new TextSuggestionData(kSuggestionQuery, GString::FromUtf8("pizza"))),
       {"address results", "history 2 pizza"}},
      // Without the maps application the business search opens nothing.
      {"local pin",
       std::unique_ptr<SuggestionData>(new TextSuggestionData(kSuggestionZorap, GString::FromUtf8("pizza"))),
       {"address none", "history 64 pizza"}},
      {"fixed text",
       std::unique_ptr<SuggestionData>(new TextSuggestionData(kSuggestionFixedText, GString::FromUtf8("pizza"))),
       {"address none", "history none"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    Facts facts = InChild([&c](Facts* f) {
      AppDevice d;
      d.AcceptTerms();
      d.Start();
      d.app->OnSuggestionChosen(Chosen(*c.data));
      std::string address = LastAddress();
      if (StartsWith(address, "http://www.ombrix.com/m/search")) address = "results";
      f->push_back("address " + address);
      f->push_back("history " + d.NewestEntry());
    });
    CHECK(facts == c.expected);
  }
}

// The flag in the UI state follows the history without a call from the test: AddHistoryEntry ends
// in RefreshHistoryFlag, which passes the new value on to the state. It is "no" at first because
// the enabled history is still empty.
TEST_CASE("SearchCurrent acts on the UI state: its selected suggestion, else its query text") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    d.AcceptTerms();
    d.Start();
    AppState* state = d.app->app_state();
    f->push_back("history flag " + Flag(state->IsHistoryAvailable()));
    state->SetQuery(GString::FromUtf8("a b&c"));
    d.app->SearchCurrent();
    f->push_back("history " + d.NewestEntry() + ", flag " + Flag(state->IsHistoryAvailable()));
    // The query text "a b&c" is still set at this point, so the navigation address that follows
    // shows that a selected suggestion goes before the query.
    state->SetSelectedSuggestion(Chosen(NavSuggestionData(GString::FromUtf8("example.com"), GString::FromUtf8("Ex"))));
    d.app->SearchCurrent();
    f->push_back("address " + LastAddress() + ", history " + d.NewestEntry());
  });
  CHECK(facts == Facts{"history flag no", "history 2 a b&c, flag yes",
                       "address http://example.com, history 4 http://example.com"});
}

// Each fatal call gets a child of its own, since it ends the process; the parent then sees "child
// failed" in place of a list of facts.
TEST_CASE("OpenNavigation with another kind, and a second application's services, are fatal") {
  CHECK(InChild([](Facts*) {
          AppDevice d;
          d.Start();
          TextSuggestionData query(kSuggestionQuery, GString::FromUtf8("pizza"));
          // The kind assertion in OpenNavigation guards a static_cast to NavSuggestionData, which
          // would be wrong for this text suggestion.
          d.app->OpenNavigation(Chosen(query));
        }) == Facts{"child failed"});
  CHECK(InChild([](Facts*) {
          AppDevice d;
          d.Start();
          OmbrixMobileApplication second(nullptr, GString::FromUtf8("2.1.1880"));
          // The first application still holds its services container, so the second Init dies in
          // CreateServices when it makes another one in the same process.
          second.Init(GString());
        }) == Facts{"child failed"});
}

// The second address begins with the expected host name but its host continues into another
// domain, so a plain comparison of the beginning would accept it. A missing value and a refused
// one take the same way out: the notification is set to 0 and the products page opens.
TEST_CASE("OpenUpdatePage opens a trusted response address, else the products page with the notification off") {
  struct Case {
    const char* what;
    const char* response_url;  // null: none stored
    Facts expected;
  };
  const Case cases[] = {
      {"missing", nullptr, {"address products page", "update_notification 0"}},
      {"untrusted", "http://www.ombrix.com.evil.org/x", {"address products page", "update_notification 0"}},
      {"trusted", "http://www.ombrix.com/m/update", {"address http://www.ombrix.com/m/update", "update_notification 1"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    Facts facts = InChild([&c](Facts* f) {
      AppDevice d;
      d.AcceptTerms();
      // Starts at 1 so that a write of 0 can be seen. When the stored address is opened,
      // OpenUpdatePage returns before that write and the 1 remains.
      d.registry.WriteDword(GetSearchPluginValue(kUpdateNotificationValue), 1);
      if (c.response_url != nullptr) {
        d.registry.WriteString(GetSearchPluginValue(kResponseUrlValue), GString::FromUtf8(c.response_url));
      }
      d.Start();
      d.app->OpenUpdatePage();
      std::string address = LastAddress();
      if (StartsWith(address, "http://www.ombrix.com/m/products?source=pocketquery")) address = "products page";
      f->push_back("address " + address);
      f->push_back("update_notification " + std::to_string(d.Dword(kUpdateNotificationValue)));
    });
    CHECK(facts == c.expected);
  }
}

// history_available needs both an enabled service and at least one entry. Switching history off
// therefore turns it to "no" while the entry stays, and switching it on again brings back "yes"
// without a new search; only ClearHistory removes the entry.
TEST_CASE("ApplySettings stores the prefs and switches the services, ClearHistory empties the history") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    d.AcceptTerms();
    d.Start();
    // Puts one entry into the history, without which the availability flag would be "no"
    // throughout and show nothing.
    d.app->DoSearch(GString::FromUtf8("pizza"));
    f->push_back("history available " + Flag(d.app->history_available()));
    d.app->ApplySettings(GString::FromUtf8("corp.example"), true, false, false);
    f->push_back("pref 34 " + d.Pref(kPrefUseHostedDomain) + ", pref 23 " + d.Pref(kPrefHistoryEnabled));
    f->push_back("apps domain " + Utf8Text(d.app->GetAppsDomain()));
    f->push_back("history on " + Flag(d.history()->IsEnabled()) + ", location on " +
                 Flag(d.app->services()->GetLocationService()->IsEnabled()));
    f->push_back("history available " + Flag(d.app->history_available()));
    // The same domain is stored again but its use is switched off, so GetAppsDomain answers an
    // empty string whatever domain is stored.
    d.app->ApplySettings(GString::FromUtf8("corp.example"), false, true, true);
    f->push_back("apps domain '" + Utf8Text(d.app->GetAppsDomain()) + "'");
    f->push_back("history on " + Flag(d.history()->IsEnabled()) + ", location on " +
                 Flag(d.app->services()->GetLocationService()->IsEnabled()));
    f->push_back("history available " + Flag(d.app->history_available()));
    // Taken after the search and the settings changes, so that the one new event is the one
    // ClearHistory records.
    int32_t events = d.EventsRecorded();
    d.app->ClearHistory();
    f->push_back("entries " + std::to_string(d.history()->Count()) + ", available " +
                 Flag(d.app->history_available()) + ", new events " + std::to_string(d.EventsRecorded() - events));
  });
  CHECK(facts == Facts{"history available yes", "pref 34 1, pref 23 0", "apps domain corp.example",
                       "history on no, location on no", "history available no", "apps domain ''",
                       "history on yes, location on yes", "history available yes",
                       "entries 0, available no, new events 1"});
}

// The program start comes second on purpose: both values have to change, the origin from 2 to 1
// and the mode from 0 to 1. HandleKeyChar takes the up and down keys and answers false for any
// other, here the X.
TEST_CASE("the UI's origin: over the box 2, as a program 1") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    d.Start();
    d.app->ShowUiOverBox();
    f->push_back("origin " + std::to_string(d.app->tracking()->origin) + " mode " + std::to_string(d.app->ui_mode()));
    d.app->ShowUiAsProgram();
    f->push_back("origin " + std::to_string(d.app->tracking()->origin) + " mode " + std::to_string(d.app->ui_mode()));
    f->push_back("up taken " + Flag(d.app->HandleKeyChar(VK_UP)) + ", x taken " + Flag(d.app->HandleKeyChar('X')));
  });
  CHECK(facts == Facts{"origin 2 mode 0", "origin 1 mode 1", "up taken yes, x taken no"});
}

namespace {

// A global because the window procedure has no other way to hand the key to the test; 0 means that
// no WM_KEYUP arrived.
UINT g_key_seen = 0;

// Sees the message after Run has passed it through PassThroughImeKey, so wparam is already the
// replaced key where a replacement took place.
LRESULT CALLBACK KeyWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYUP) g_key_seen = static_cast<UINT>(wparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

TEST_CASE("a WM_KEYUP of VK_PROCESSKEY reaches the window as its real key only for the keys the program needs") {
  struct Case {
    UINT real_key;
    UINT seen;
  };
  // The first five are the keys in IsPassedThroughImeKey. 0x41 is not among them, so the window
  // must still see VK_PROCESSKEY for it.
  const Case cases[] = {{0x70, 0x70}, {0x5B, 0x5B}, {0x71, 0x71}, {0x73, 0x73}, {0x82, 0x82}, {0x41, VK_PROCESSKEY}};
  Facts facts = InChild([&cases](Facts* f) {
    AppDevice d;
    d.Start();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &KeyWindowProc;
    window_class.lpszClassName = u"KeyTestWindow";
    REQUIRE(RegisterClassW(&window_class) != 0);
    HWND window = CreateWindowExW(0, u"KeyTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
      // Clears the key of the previous case, which could otherwise hide a message that never came.
      g_key_seen = 0;
      // Supplies the answer ImmGetVirtualKey gives for this window, which is where
      // PassThroughImeKey looks for the real key.
      WinceAttachImmVirtualKey(window, c.real_key);
      // Posted, not sent: the key is replaced on messages that Run takes from the queue, and a
      // sent message would go straight to the window procedure.
      PostMessageW(window, WM_KEYUP, VK_PROCESSKEY, 0);
      // WM_QUIT is retrieved after the messages already posted, so the key is dispatched first and
      // Run then returns for the next case.
      PostQuitMessage(0);
      d.app->Run();
      f->push_back(std::to_string(c.real_key) + " seen " + std::to_string(g_key_seen) +
                   (g_key_seen == c.seen ? " ok" : " wrong"));
    }
    DestroyWindow(window);
  });
  Facts expected;
  // Keys are printed in decimal on both sides; 0x70 gives "112 seen 112 ok" and 0x41 gives "65
  // seen 229 ok".
  for (const Case& c : cases) expected.push_back(std::to_string(c.real_key) + " seen " + std::to_string(c.seen) + " ok");
  CHECK(facts == expected);
}

// The server holds its reply for 3000 ms and the shutdown must finish within 2000 ms, so a
// shutdown that waited for the reply would fail. Both requests are checked to be out before the
// quit, since stopping with nothing pending would prove nothing.
TEST_CASE("quitting with a request held by a stalled server ends the loop and the application promptly") {
  const char* const cases[] = {"suggestion POST", "location-key GET"};
  for (const char* what : cases) {
    CAPTURE(what);
    bool keys = std::string(what) == "location-key GET";
    Facts facts = InChild([keys](Facts* f) {
      AppDevice d;
      // Declared after the device because it points at the device's server; locals are destroyed
      // in reverse order, so it goes first.
      LocationKeyHandler key_server{&d.net.server};
      d.AcceptTerms();
      d.Start();
      // Requests are paused after Init, as the fresh-device case shows, and this one has to leave
      // for the server.
      d.Unpause();
      if (keys) {
        LocationKeyAnswer slow;
        slow.delay_ms = 3000;
        key_server.SetDefaultAnswer(slow);
        d.app->services()->GetLocationKeyService()->RefreshIfNeeded();
        f->push_back("request out " +
                     Flag(static_cast<WinmLocationEncryption*>(d.app->services()->GetLocationKeyService())
                              ->IsDownloading()));
      } else {
        d.net.endpoint.SetReplyDelay(3000);
        d.app->services()->GetSuggestService()->QueryChanged(GString::FromUtf8("pizza"));
        // Waits until the endpoint has actually received the suggestion record, moving the
        // device's time on by 1000 ms in each round. A request that is merely queued would not
        // test the cancelling of one in flight.
        bool sent = PumpUntilInHostTime([&d] {
          AdvanceAndPump(1000);
          for (const auto& post : d.net.endpoint.Posts()) {
            for (const auto& record : post.records) {
              if (record.service == "g:nvr/s") return true;
            }
          }
          return false;
        });
        // Having arrived is not enough: the in-flight count must still be above zero, which means
        // the delayed reply has not been taken in yet.
        f->push_back("request out " + Flag(sent && d.mux()->in_flight_count() > 0));
      }
      // The exit phrase posts the quit message and returns before it touches any service, so the
      // pending request is left as it is for the shutdown.
      d.app->DoSearch(GString::FromUtf8("howtoexitomx"));
      f->push_back("loop ended " + std::to_string(d.app->Run()));
      auto start = std::chrono::steady_clock::now();
      d.Stop();
      auto took = std::chrono::steady_clock::now() - start;
      f->push_back("prompt " + Flag(took < std::chrono::milliseconds(2000)));
      // A reply on its way finds nobody.
      PumpUntilInHostTime([] { return false; }, 200);
      f->push_back("stopped");
    });
    CHECK(facts == Facts{"request out yes", "loop ended 0", "prompt yes", "stopped"});
  }
}

namespace {

// A static inside the function, shared by the window procedure that fills it and the tests that
// read it. Those run in child processes, so one case does not see the messages of another.
std::vector<std::string>& PluginMessages() {
  static std::vector<std::string> messages;
  return messages;
}

// Messages from 0x8000 up are the application range; they are noted as number and wParam and
// answered with kPluginReplyOk. Lower ones, such as those of window creation, go to the default
// procedure and stay out of the list.
LRESULT CALLBACK TestPluginProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message < 0x8000) return DefWindowProcW(window, message, wparam, lparam);
  PluginMessages().push_back(std::to_string(message) + " " + std::to_string(wparam));
  return kPluginReplyOk;
}

// The title is the same whatever class is asked for, so a window made here under another name
// differs from the plug-in's by its class alone.
HWND CreateTestPluginWindow(const char16_t* class_name) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &TestPluginProc;
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, u"MessageWindow", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// Expected messages in order: 33025 (0x8101) with 0 is the bounds request Init sends after
// creating the message window, and 33024 (0x8100) with 38 is the up key, VK_UP being 0x26.
TEST_CASE("Init takes the plug-in window from \"callback\" and asks it for the bounds, keys go to it, 0x8015 ends the loop with 0") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    // Has to exist before Start, because Init both checks the window given in "callback" and sends
    // to it.
    HWND plugin = CreateTestPluginWindow(kPluginMessageWindowClassName);
    // The handle is written as a decimal number, the form ReadCallbackSwitch parses back into a
    // window handle.
    std::string line = "-desktop -callback \"" + std::to_string(reinterpret_cast<uintptr_t>(plugin)) + "\"";
    d.Start(line.c_str());
    f->push_back("plug-in " + Flag(d.app->messenger()->plugin_window() == plugin));
    f->push_back("found " + Flag(FindWindowW(kAppMessageWindowClassName, kAppMessageWindowTitle) == d.window));
    d.app->HandleKeyChar(VK_UP);
    for (const std::string& message : PluginMessages()) f->push_back(message);
    // Sent, so the answer comes back directly; the loop itself ends later, when Run retrieves the
    // quit message and returns its 0.
    f->push_back("quit answer " + std::to_string(SendMessageW(d.window, kAppMsgQuit, 0, 0)));
    f->push_back("exit " + std::to_string(d.app->Run()));
    DestroyWindow(plugin);
  });
  CHECK(facts == Facts{"plug-in yes", "found yes", "33025 0", "33024 38", "quit answer 1", "exit 0"});
}

// The two values fail at different points. "other" is a valid number for a real window, but of the
// wrong class; "12x" stops the number parser with an error, so a null window is handed over and
// the leading 12 is not used. In both cases no plug-in window can be looked up either, so the
// bounds request reaches nobody.
TEST_CASE("a \"callback\" window that is not the plug-in's or not a number is not taken") {
  const char* const values[] = {"other", "12x"};
  for (const char* value : values) {
    CAPTURE(value);
    Facts facts = InChild([value](Facts* f) {
      AppDevice d;
      HWND other = CreateTestPluginWindow(u"NotThePluginWindow");
      std::string number = std::string(value) == "other" ? std::to_string(reinterpret_cast<uintptr_t>(other)) : value;
      d.Start(("-desktop -callback \"" + number + "\"").c_str());
      f->push_back("plug-in " + Flag(d.app->messenger()->plugin_window() != nullptr));
      // The other window shares the recording procedure, so a count of 0 also shows that Init sent
      // it nothing.
      f->push_back("sent " + std::to_string(PluginMessages().size()));
      DestroyWindow(other);
    });
    CHECK(facts == Facts{"plug-in no", "sent 0"});
  }
}
