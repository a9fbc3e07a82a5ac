/*
 * Drives the shell script that owns the print server and reads back what it produced. The
 * constructor gives the script a fresh temporary directory and takes the server and queue names
 * from files there; waiting for a PDF polls a folder below it, while job attributes are asked of
 * the server itself. An empty directory path means nothing was started, so the destructor and the
 * PDF wait return at once.
 */
#include "cups_test_server.h"

#include <cups/cups.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kpl52::support {

namespace {

std::string script() { return std::string(KPL52_SOURCE_DIR) + "/tests/support/cups_server.sh"; }

// A missing or empty file gives an empty string, not an error.
std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A PDF file is complete when it ends with its end-of-file marker.
bool complete_pdf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  // The size test comes first because size() - 16 would wrap round on a shorter file. Looking
  // through the last 16 bytes allows for a line end after the marker.
  return s.size() > 16 && s.compare(0, 5, "%PDF-") == 0 &&
         s.find("%%EOF", s.size() - 16) != std::string::npos;
}

}  // namespace

CupsTestServer& CupsTestServer::get() {
  static CupsTestServer server;
  return server;
}

CupsTestServer::CupsTestServer() {
  char tmpl[] = "/tmp/kpl52-cups-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    problem_ = "cannot make a directory for the server";
    return;
  }
  // Set before the script runs, so the destructor also calls stop after a failed start.
  dir_ = tmpl;
  // Should this program die without its destructors, the server goes with it.
  const std::string cmd =
      "sh '" + script() + "' start '" + dir_ + "' " + std::to_string(getpid()) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  // The output was read to its end first, so the script cannot block on a full pipe. A failed
  // popen counts as a failed start through -1.
  const int rc = p != nullptr ? pclose(p) : -1;
  if (rc != 0) {
    problem_ = "tests/support/cups_server.sh start failed: " + out;
    return;
  }
  server_ = first_line(dir_ + "/server");
  queue_ = first_line(dir_ + "/queue");
  rejecting_ = first_line(dir_ + "/rejecting");
  fixed_ = first_line(dir_ + "/fixed");
}

CupsTestServer::~CupsTestServer() {
  if (dir_.empty()) return;
  const std::string cmd = "sh '" + script() + "' stop '" + dir_ + "' >/dev/null 2>&1";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
}

std::string CupsTestServer::wait_for_pdf(int job, int seconds) const {
  if (dir_.empty()) return {};
  // The leading "-job_" keeps job 1 from matching "-job_11.pdf".
  const std::string suffix = "-job_" + std::to_string(job) + ".pdf";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    // With an error code, a folder that cannot be opened yet gives an empty listing instead of an
    // exception, and the next round tries again.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/pdf", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          complete_pdf(entry.path())) {
        return entry.path().string();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

std::map<std::string, std::string> CupsTestServer::job_attributes(int job) const {
  std::map<std::string, std::string> out;
  if (server_.empty()) return out;
  http_t* http = httpConnect2(server_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                              30000, nullptr);
  if (!http) return out;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  // cupsDoRequest frees the request, so only the response is deleted below.
  ipp_t* response = cupsDoRequest(http, request, "/");
  for (ipp_attribute_t* a = response ? ippFirstAttribute(response) : nullptr; a;
       a = ippNextAttribute(response)) {
    if (!ippGetName(a) || ippGetGroupTag(a) != IPP_TAG_JOB) continue;
    char value[1024];
    ippAttributeString(a, value, sizeof value);
    out[ippGetName(a)] = value;
  }
  ippDelete(response);
  httpClose(http);
  return out;
}

}  // namespace kpl52::support
