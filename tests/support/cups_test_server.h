// The CUPS server of a test program: a throw-away one started by tests/support/cups_server.sh
// at the first use and stopped at exit (or when the program dies without its destructors),
// with one PDF queue whose files land in a folder of its own.
#pragma once

#include <map>
#include <string>

namespace kpl52::support {

class CupsTestServer {
 public:
  static CupsTestServer& get();
  // Empty when no server could be had; problem() then tells why.
  const std::string& server() const { return server_; }        // the CUPS_SERVER value
  const std::string& queue() const { return queue_; }          // the PDF queue's name
  const std::string& rejecting() const { return rejecting_; }  // a queue refusing every job
  // A queue whose driver knows only fixed paper sizes, none of them the cheque layout's.
  const std::string& fixed() const { return fixed_; }
  const std::string& problem() const { return problem_; }
  // The PDF the queue made of CUPS job `job`, once it is complete; empty when none came
  // within `seconds`.
  std::string wait_for_pdf(int job, int seconds = 60) const;
  // What the server holds of a job, asked through IPP: each attribute as text (several values
  // joined by ","), e.g. "job-name", "copies", "media", "print-scaling".
  std::map<std::string, std::string> job_attributes(int job) const;
  ~CupsTestServer();

 private:
  CupsTestServer();
  std::string dir_;
  std::string server_;
  std::string queue_;
  std::string rejecting_;
  std::string fixed_;
  std::string problem_;
};

}  // namespace kpl52::support
