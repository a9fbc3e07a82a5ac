// A throwaway certificate authority for the tests, made with the openssl command: its own
// certificate and server certificates it signs, each as PEM files in a folder of the caller's.
#pragma once

#include <string>
#include <vector>

namespace kpl52::support {

struct ServerCertificate {
  std::string certificate;  // PEM file
  std::string key;          // PEM file, unencrypted
};

class TestCa {
 public:
  // Creates the authority "<folder>/<name>.pem" with its key; throws std::runtime_error when
  // openssl fails.
  TestCa(std::string folder, std::string name);

  const std::string& certificate() const { return certificate_; }

  // A server certificate signed by this authority, for the subject alternative names given
  // ("IP:127.0.0.1", "DNS:correo.example").
  ServerCertificate issue(const std::string& name, const std::vector<std::string>& names) const;

 private:
  std::string folder_, name_, certificate_, key_;
};

}  // namespace kpl52::support
