// Certificates made when a test or the simulator starts, never stored in the repository: a CA,
// a server certificate signed by it for the given names, and a client certificate signed by it,
// each written as a PEM file (certificate and key together for the server and the client).
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct CertificateFiles {
  std::string caFile;      // the CA certificate: what a client trusts
  std::string serverFile;  // server certificate and key
  std::string clientFile;  // client certificate and key
};

// Writes ca.pem, server.pem and client.pem into folder (which must exist), prefixed by `prefix`.
// A name that is an IPv4 or IPv6 address goes into the server certificate as an address, any
// other as a DNS name. Throws on a failure.
CertificateFiles MakeCertificates(const std::string& folder,
                                  const std::vector<std::string>& serverNames = {"127.0.0.1",
                                                                                 "localhost"},
                                  const std::string& prefix = "");

}  // namespace hostsim
