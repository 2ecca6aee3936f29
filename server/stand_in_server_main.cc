// The stand-in server as a program: listens on 127.0.0.1 and serves files
// given on the command line, and with --services the multiplexer endpoint
// and the location keys with their default answers, until it is
// interrupted.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "server/mux_endpoint.h"
#include "server/services/client_services.h"
#include "server/services/event_log_service.h"
#include "server/services/inventory_service.h"
#include "server/services/location_key_service.h"
#include "server/services/location_service.h"
#include "server/stand_in_server.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: ombrix_stand_in_server [--port N] [--services] [--file /path=FILE[,content-type]]...\n");
}

// The client's services with their default fixtures; the services go
// before the server, so that their waits end before it stops.
struct ClientServices {
  explicit ClientServices(ombrix::server::StandInServer* server)
      : endpoint(server),
        suggest(&endpoint),
        cookie(&endpoint, ombrix::server::CookieAnswer()),
        events(&endpoint),
        location(&endpoint),
        inventory(&endpoint),
        location_keys(server) {}
  // Must stay the first member: members are built in declaration order and destroyed in reverse,
  // so the handlers get the address of a finished endpoint and are gone before it.
  ombrix::server::MuxEndpoint endpoint;
  ombrix::server::SuggestHandler suggest;
  ombrix::server::CookieHandler cookie;
  ombrix::server::EventLogHandler events;
  ombrix::server::LocationHandler location;
  ombrix::server::InventoryHandler inventory;
  ombrix::server::LocationKeyHandler location_keys;
};

}  // namespace

int main(int argc, char** argv) {
  ombrix::server::StandInServer server;
  int port = 0;
  // Declared after server, so that the early returns below also destroy the services before the
  // server they point to.
  std::unique_ptr<ClientServices> services;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      // atoi gives 0 for text that does not start with a number, the same as without the option.
      port = std::atoi(argv[++i]);
    } else if (arg == "--services") {
      if (!services) services.reset(new ClientServices(&server));
    } else if (arg == "--file" && i + 1 < argc) {
      std::string spec = argv[++i];
      // The first "=" divides the spec: "/a=b.html,text/html" serves b.html at /a as text/html. An
      // empty spec has none and ends in the usage text.
      size_t eq = spec.find('=');
      if (eq == std::string::npos || spec[0] != '/') {
        Usage();
        return 2;
      }
      std::string file = spec.substr(eq + 1);
      std::string type = "application/octet-stream";
      size_t comma = file.find(',');
      if (comma != std::string::npos) {
        type = file.substr(comma + 1);
        file.resize(comma);
      }
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 2;
      }
      // The file is read whole here, so a later change to it does not show in the replies.
      std::stringstream content;
      content << in.rdbuf();
      server.SetReply("GET", spec.substr(0, eq), ombrix::server::TextReply(200, type, content.str()));
    } else {
      Usage();
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before Start, so that threads started from there inherit the mask and a signal waits
  // for sigwait instead of killing the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!server.Start(port)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("listening on %s\n", server.BaseUrl().c_str());
  // Stdout to a pipe is buffered, and a program waiting there for the address would see nothing
  // while sigwait blocks.
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  // Left to the end of main, the services would be destroyed only after Stop.
  services.reset();
  server.Stop();
  return 0;
}
