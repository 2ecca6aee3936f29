// The stand-in server as a program: listens on 127.0.0.1 and serves files
// given on the command line until it is interrupted.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "server/stand_in_server.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: ombrix_stand_in_server [--port N] [--file /path=FILE[,content-type]]...\n");
}

}  // namespace

int main(int argc, char** argv) {
  ombrix::server::StandInServer server;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--file" && i + 1 < argc) {
      std::string spec = argv[++i];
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
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!server.Start(port)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("listening on %s\n", server.BaseUrl().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
