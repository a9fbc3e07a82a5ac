// kpl52 desk: the clerk's work in a browser. An HTTP(S) server of its own, its pages served
// from the install tree, its API starting the kpl52 commands for the signed-in user.
#pragma once

#include <string>

namespace kpl52::desk {

struct DeskOptions {
  std::string listen = "127.0.0.1:8052";
  std::string tls_cert, tls_key;
  bool behind_proxy = false;  // TLS ends at a proxy in front; it is trusted for the address
  int idle_minutes = 15;
  std::string assets;    // the pages, scripts and styles
  std::string work_dir;  // the runs' outputs and the desk's log
  std::string sqlite, postgres, config_file;
  std::string application;
};

// Serves until SIGINT or SIGTERM; the exit status.
int serve(const DeskOptions& options);

}  // namespace kpl52::desk
