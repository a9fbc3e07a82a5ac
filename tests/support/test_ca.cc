/*
 * Makes certificates by running the openssl command and waiting for each step to finish. The
 * constructor creates a self-signed authority, and issue then uses its certificate and key files
 * to sign server certificates. Everything lands in the caller's folder, which is not removed here.
 * That folder should be an absolute path, because file names are built from it while openssl
 * itself runs inside it.
 */
#include "test_ca.h"

#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "process.h"

namespace kpl52::support {

namespace {

void openssl(const std::string& folder, std::vector<std::string> args) {
  // After this insertion args[1] is the subcommand, which the error message below names.
  args.insert(args.begin(), "openssl");
  ProcessSetup setup;
  setup.argv = args;
  setup.cwd = folder;
  setup.out_path = folder + "/openssl.log";
  std::string error;
  const pid_t pid = start_process(setup, error);
  if (pid < 0) throw std::runtime_error(error);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as a failure too. The log is truncated at each start, so it
  // holds just this command's output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream log(setup.out_path);
    throw std::runtime_error("openssl " + args[1] +
                             " failed: " + std::string(std::istreambuf_iterator<char>(log), {}));
  }
}

}  // namespace

TestCa::TestCa(std::string folder, std::string name)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      certificate_(folder_ + "/" + name_ + ".pem"),
      key_(folder_ + "/" + name_ + ".key") {
  openssl(folder_, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key_, "-out", certificate_, "-days", "2", "-subj",
                    "/CN=" + name_, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
}

ServerCertificate TestCa::issue(const std::string& name,
                                const std::vector<std::string>& names) const {
  ServerCertificate s{folder_ + "/" + name + ".pem", folder_ + "/" + name + ".key"};
  const std::string request = folder_ + "/" + name + ".csr";
  const std::string extensions = folder_ + "/" + name + ".ext";
  std::string alt;
  for (const std::string& n : names) alt += (alt.empty() ? "" : ",") + n;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(extensions) << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                            << "subjectAltName=" << alt << "\n";
  // First a new key and a signing request, then the authority signs that request with the
  // extensions file.
  openssl(folder_, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", s.key, "-out", request, "-subj", "/CN=" + name});
  openssl(folder_,
          {"x509", "-req", "-in", request, "-CA", certificate_, "-CAkey", key_, "-CAcreateserial",
           "-out", s.certificate, "-days", "2", "-extfile", extensions});
  return s;
}

}  // namespace kpl52::support
