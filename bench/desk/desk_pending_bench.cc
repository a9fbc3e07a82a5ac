// The desk's pending list: the books of N orders (order_books.h), a desk over them (the real
// kpl52 binary), signed in by its one-time address, then the list as the page loads it, the
// page and its script first and the orders' JSON after, timed over several rounds. Prints the
// orders listed, the bytes, and the median and slowest wall time of a load.
//
//   desk_pending_bench [--dir DIR] [--orders 10000] [--rounds 7]
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "order_books.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// Returns the whole file as one string, or an empty one when the file cannot be opened, so the
// wait for the desk's address can call it again and again while the output is still being written.
std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = "/tmp/kpl52-desk-bench";
  long orders = 10000;
  int rounds = 7;
  // Options are read as name and value pairs, two arguments at a time.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
    if (std::strcmp(argv[i], "--orders") == 0) orders = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  // Everything under the --dir folder is deleted first, so it must name a folder that holds
  // nothing worth keeping.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string db = dir + "/books.db";
  kpl52::support::generate_order_books(db, dir + "/books.sel", orders);

  std::string error;
  const std::string out = dir + "/desk.out";
  // Port 0 lets the system pick a free port, so the real one is known only from what the desk
  // prints to its output file.
  const pid_t desk =
      kpl52::support::start_process({{KPL52_BIN, "desk", "--db", db, "--listen", "127.0.0.1:0"},
                                     {std::string("KPL52_DESK_ASSETS=") + KPL52_DESK_WEB},
                                     dir,
                                     out,
                                     dir + "/desk.err"},
                                    error);
  if (desk < 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::smatch m;
  std::string said;
  const std::regex address("(http://[0-9.]+):([0-9]+)/\\?token=([0-9a-f]+)");
  // Polls up to 200 times, 25 ms apart, so about five seconds of waiting. The matches in m point
  // into said, which must stay unchanged for as long as m is used.
  for (int i = 0; i < 200 && !std::regex_search(said = read_all(out), m, address); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (m.empty()) {
    std::fprintf(stderr, "the desk printed no address: %s\n", said.c_str());
    kill(desk, SIGTERM);
    return 1;
  }
  httplib::Client client("127.0.0.1", std::stoi(m[2]));
  const auto signed_in = client.Get("/?token=" + m[3].str());
  std::string cookie = signed_in ? signed_in->get_header_value("Set-Cookie") : "";
  // Keeps only the name=value part that a Cookie header carries: "a=1; Path=/" becomes "a=1".
  // Without a semicolon the whole text stays.
  cookie = cookie.substr(0, cookie.find(';'));
  const httplib::Headers headers = {{"Cookie", cookie}};

  std::vector<double> seconds;
  std::size_t listed = 0, bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const auto page = client.Get("/", headers);
    const auto script = client.Get("/desk.js", headers);
    const auto list = client.Get("/api/pending", headers);
    // The clock stops before the checks and the JSON parsing, so a round's time covers just the
    // three requests, made one after another.
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!page || !script || !list || list->status != 200) {
      std::fprintf(stderr, "the pending list failed: %d %s\n", list ? list->status : -1,
                   list ? list->body.c_str() : "");
      kill(desk, SIGTERM);
      return 1;
    }
    listed = nlohmann::json::parse(list->body).size();
    bytes = list->body.size();
    seconds.push_back(s);
  }
  kill(desk, SIGTERM);
  waitpid(desk, nullptr, 0);
  // Sorting puts the median in the middle and the slowest last: with 7 rounds the median is index
  // 3, and with 4 it is index 2, the higher of the middle two.
  std::sort(seconds.begin(), seconds.end());
  std::printf("desk pending list: %zu orders of %ld generated, %zu bytes of JSON\n", listed, orders,
              bytes);
  std::printf("  load (page, script, list) over %d rounds: median %.3f s, slowest %.3f s\n", rounds,
              seconds[seconds.size() / 2], seconds.back());
  return 0;
}
