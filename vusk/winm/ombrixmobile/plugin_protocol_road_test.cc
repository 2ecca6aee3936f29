// The link between the running application and a home-screen plug-in in a
// process of its own (the plug-in peer): what the plug-in's messages do to
// the application, and what the application's messages bring the plug-in,
// across the two processes. The application runs in a child process: its
// services' shutdown marks the process as shutting down.
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/child_facts.h"
#include "vusk/winm/ombrixmobile/app_test_support.h"
#include "vusk/winm/ombrixmobile/plugin_peer_test_support.h"

namespace {

std::string Flag(bool value) { return value ? "yes" : "no"; }

// The application with the UI's part of MoveUi noted: the box it was given.
class BoxRecordingApp : public OmbrixMobileApplication {
 public:
  using OmbrixMobileApplication::OmbrixMobileApplication;
  // The box is noted before the base class acts on it, in the order left, top, right, bottom, so a
  // test can compare the edges as plain text.
  void MoveUi(const RECT& box) override {
    boxes.push_back(std::to_string(box.left) + " " + std::to_string(box.top) + " " + std::to_string(box.right) + " " +
                    std::to_string(box.bottom));
    OmbrixMobileApplication::MoveUi(box);
  }
  std::vector<std::string> boxes;
};

// Whether a WM_QUIT with code 0 waits, taking it.
bool QuitPosted() {
  // PM_REMOVE takes the message out of the queue, so a quit noted for one case can't be counted
  // again for the next or end a later Run. A WM_QUIT with another code is taken as well but
  // answers false.
  MSG message;
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 0;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : ", ") + line;
  return text.empty() ? "none" : text;
}

}  // namespace

// Each case goes from this process to the peer's control window, and the peer sends it on to the
// application's window, which belongs to this same thread. The thread is waiting in SendMessageW
// meanwhile, and Windows lets it handle sent messages while it waits, so the application has acted
// by the time the reply is back.
TEST_CASE("a plug-in process to the running application: its bounds move the box, only its own window's going quits, 0x8015 answers 1 and the loop ends with 0") {
  // How wParam is made: the number in the case, the peer's message window, or its control window,
  // which is a real window of the wrong class.
  enum WParam { kValue, kPeerWindow, kPeerControl };
  struct Case {
    const char* what;
    UINT message;
    WParam kind;
    uint64_t wparam;
    int64_t lparam;
  };
  // Bounds come as two packed pairs of 16 bits, low half first. 0x0014000A is left 10, top 20 and
  // 0x003200F0 is width 240, height 50, which makes the box 10 20 250 70. The halves of the
  // position are signed: 0xFFF6FFFB is left -5, top -10, and with 100 x 50 the box ends at 95, 40.
  // The lParam 320 is width 320 with height 0.
  const Case cases[] = {
      {"bounds", kAppMsgSetBounds, kValue, 0x0014000A, 0x003200F0},
      {"bounds of height 0", kAppMsgSetBounds, kValue, 0x0014000A, 320},
      {"bounds above and left of the screen", kAppMsgSetBounds, kValue, 0xFFF6FFFB, 0x00320064},
      {"gone before it registered", kAppMsgPluginGone, kPeerWindow, 0, 0},
      {"register", kAppMsgRegisterPlugin, kPeerWindow, 0, 0},
      {"gone: another window", kAppMsgPluginGone, kPeerControl, 0, 0},
      {"gone: no window", kAppMsgPluginGone, kValue, 0, 0},
      {"gone: the registered window", kAppMsgPluginGone, kPeerWindow, 0, 0},
  };
  Facts facts = InChild([&cases](Facts* f) {
    AppDevice d;
    InstallPluginPeer(d.device);
    // No plug-in yet: the request for its bounds at the end of Init is lost.
    d.Start<BoxRecordingApp>("-desktop -hide");
    BoxRecordingApp* app = static_cast<BoxRecordingApp*>(d.app.get());
    PluginPeer peer;
    if (!peer.ok()) {
      f->push_back("no peer");
      return;
    }
    for (const Case& c : cases) {
      // The count before the send marks where this case's boxes begin; the list itself grows over
      // all the cases.
      size_t boxes = app->boxes.size();
      // For kPeerWindow this value is 0 and goes unused: the own_window flag makes the peer put in
      // its own handle.
      WPARAM wparam = c.kind == kPeerControl ? reinterpret_cast<WPARAM>(peer.control()) : static_cast<WPARAM>(c.wparam);
      LRESULT reply = peer.SendToApplication(c.message, wparam, static_cast<LPARAM>(c.lparam), c.kind == kPeerWindow);
      std::vector<std::string> moved(app->boxes.begin() + static_cast<long>(boxes), app->boxes.end());
      f->push_back(std::string(c.what) + ": reply " + std::to_string(reply) + ", box " + Joined(moved) +
                   ", plug-in " + Flag(app->messenger()->plugin_window() == peer.window()) + ", quit " +
                   Flag(QuitPosted()));
    }
    // The quit is not taken with QuitPosted here, so it still waits in the queue when Run starts
    // and ends its loop.
    f->push_back("quit: reply " + std::to_string(peer.SendToApplication(kAppMsgQuit, 0, 0)));
    f->push_back("exit " + std::to_string(d.app->Run()));
  });
  // The box and quit columns also prove what must not happen: a height of 0 moves nothing, and
  // only the last "gone" posts a quit. The messenger still holds the window after that one.
  CHECK(facts == Facts{"bounds: reply 0, box 10 20 250 70, plug-in no, quit no",
                       "bounds of height 0: reply 0, box none, plug-in no, quit no",
                       "bounds above and left of the screen: reply 0, box -5 -10 95 40, plug-in no, quit no",
                       "gone before it registered: reply 0, box none, plug-in no, quit no",
                       "register: reply 0, box none, plug-in yes, quit no",
                       "gone: another window: reply 0, box none, plug-in yes, quit no",
                       "gone: no window: reply 0, box none, plug-in yes, quit no",
                       "gone: the registered window: reply 0, box none, plug-in yes, quit yes",
                       "quit: reply 1",
                       "exit 0"});
}

// The peer runs before the application starts, so the request at the end of Init finds a window to
// go to.
TEST_CASE("the running application to a plug-in process: the bounds request at the end of Init, the picture intact and only with the terms accepted, the up key") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    InstallPluginPeer(d.device);
    PluginPeer peer;
    if (!peer.ok()) {
      f->push_back("no peer");
      return;
    }
    PluginJournal journal;
    std::string plugin = WindowNumber(peer.window());
    // Each call uses up the journal lines since the one before, so every fact covers just the step
    // that precedes it.
    auto received = [&journal, &plugin]() {
      std::string text;
      for (std::string line : journal.Next()) {
        // The window that received it is the peer's, named "plug-in".
        if (line.compare(0, plugin.size() + 1, plugin + " ") == 0) line = "plug-in" + line.substr(plugin.size());
        text += (text.empty() ? "" : ", ") + line;
      }
      return text.empty() ? std::string("nothing") : text;
    };
    d.Start("-desktop -hide");
    f->push_back("Init: " + received() + ", held " + Flag(d.app->messenger()->plugin_window() == peer.window()));
    // 3 x 2 pixels of 4 bytes make 24 bytes, each of a different value, so a lost, repeated or
    // swapped byte would show in the hex text.
    const uint8_t pixels[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    d.app->messenger()->SendBoxImage(BoxImage{3, 2, pixels});
    f->push_back("picture before the terms: " + received());
    d.AcceptTerms();
    d.app->messenger()->SendBoxImage(BoxImage{3, 2, pixels});
    std::string picture = received();
    // Window numbers differ from run to run; the sender's is replaced by "app" so that the
    // expected text can be fixed.
    std::string app_window = WindowNumber(d.window);
    size_t at = picture.find(app_window);
    if (at != std::string::npos) picture.replace(at, app_window.size(), "app");
    f->push_back("picture: " + picture);
    bool taken = d.app->HandleKeyChar(VK_UP);
    f->push_back("up key: " + received() + ", taken " + Flag(taken));
  });
  // The size message comes ahead of the pixels, and the copied block names the application's
  // window as its sender. In the key message, 38 is VK_UP.
  CHECK(facts == Facts{"Init: plug-in 0x8101 0 0, held yes", "picture before the terms: nothing",
                       "picture: plug-in 0x810A 3 2, plug-in copy 0x8109 from app "
                       "0102030405060708090a0b0c0d0e0f101112131415161718",
                       "up key: plug-in 0x8100 38 0, taken yes"});
}

// The messenger is left holding the handle of a window that no longer exists, and the next key has
// to reach the new window without a second copy.
TEST_CASE("a plug-in window gone stale is looked up and the message sent once to the new one") {
  const char* const cases[] = {"the plug-in made a new window", "the plug-in's process started again"};
  for (const char* what : cases) {
    CAPTURE(what);
    bool restart = std::string(what) == "the plug-in's process started again";
    Facts facts = InChild([restart](Facts* f) {
      AppDevice d;
      InstallPluginPeer(d.device);
      // Held by pointer so that the restart case can put a second peer in its place.
      std::unique_ptr<PluginPeer> peer(new PluginPeer);
      if (!peer->ok()) {
        f->push_back("no peer");
        return;
      }
      d.Start("-desktop -hide");
      HWND stale = d.app->messenger()->plugin_window();
      f->push_back("held " + Flag(stale == peer->window()));
      if (restart) {
        // The first peer must be gone before the second is constructed, since the constructor
        // finds its windows by class name and could otherwise pick up the old ones.
        f->push_back("ended " + Flag(peer->Quit()));
        peer.reset(new PluginPeer);
      } else {
        peer->RenewWindow();
      }
      f->push_back("new window " + Flag(peer->ok() && peer->window() != nullptr && peer->window() != stale));
      PluginJournal journal;
      // Drops the lines from before the key, such as the bounds request of Init.
      journal.Next();
      d.app->HandleKeyChar(VK_DOWN);
      std::vector<std::string> received = journal.Next();
      // Comparing the whole list, and not searching it, is what proves "once". The 40 is VK_DOWN.
      std::vector<std::string> once{WindowNumber(peer->window()) + " 0x8100 40 0"};
      f->push_back("received " + (received == once ? std::string("once, by the new window") : Joined(received)));
      f->push_back("held " + Flag(d.app->messenger()->plugin_window() == peer->window()));
    });
    Facts expected{"held yes", "new window yes", "received once, by the new window", "held yes"};
    // The restart case adds its fact right after the first "held", hence position 1.
    if (restart) expected.insert(expected.begin() + 1, "ended yes");
    CHECK(facts == expected);
  }
}
