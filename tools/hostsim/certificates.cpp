/*
 * Makes a throwaway certificate authority and, signed by it, one server and one client
 * certificate, all written as PEM files. Each certificate goes through the same steps: NewKey,
 * Issue for the common fields, AddExtension for what is particular to its role, then Sign, and at
 * last WritePem. A failed Check throws, which ends the whole run, and the owning pointers free the
 * OpenSSL objects.
 */
#include "hostsim/certificates.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace hostsim {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("hostsim certificates: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Check(key != nullptr, "key generation failed");
  return key;
}

// Turns a value in OpenSSL's configuration syntax into an extension. The context supplies the
// certificates that some values refer to: "hash", for one, is computed from the subject's public
// key, so the key must be set before.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  Check(extension != nullptr, "bad extension");
  // Adds a copy at the end of the list, so the extension made here still has to be freed.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

bool IsAddress(const std::string& name) {
  // Sixteen bytes hold an IPv6 address, the larger of the two results.
  unsigned char scratch[16];
  return ::inet_pton(AF_INET, name.c_str(), scratch) == 1 ||
         ::inet_pton(AF_INET6, name.c_str(), scratch) == 1;
}

// A certificate for `key` named `commonName`, issued by `issuer` (itself when none); signed
// afterwards.
Certificate Issue(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                  long serial) {
  Certificate certificate(X509_new(), &X509_free);
  Check(certificate != nullptr, "no certificate");
  X509* made = certificate.get();
  // The field counts from zero, so 2 means X.509 version 3, the first that allows extensions.
  X509_set_version(made, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(made), serial);
  // Starts an hour in the past, so that a peer whose clock is slightly behind does not find the
  // certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(made), -3600);
  X509_gmtime_adj(X509_getm_notAfter(made), 2L * 24 * 3600);
  X509_set_pubkey(made, key);
  X509_NAME* name = X509_get_subject_name(made);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // An authority without an issuer carries its own name in both places, as a self-signed
  // certificate must.
  X509_set_issuer_name(made, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : made;
  if (issuer == nullptr) {
    // Only the self-issued certificate may sign others; those issued by it are marked as end
    // certificates below.
    AddExtension(made, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(made, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(made, signer, NID_basic_constraints, "critical,CA:FALSE");
  }
  AddExtension(made, signer, NID_subject_key_identifier, "hash");
  return certificate;
}

// Has to be the last change to a certificate: the signature covers the extensions, so one added
// later would make it invalid.
void Sign(X509* certificate, EVP_PKEY* key) {
  Check(X509_sign(certificate, key, EVP_sha256()) > 0, "signing failed");
}

void WritePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
  // Readable by the owner only: the server and client files hold a private key.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w");
  Check(file != nullptr, "cannot write a PEM file");
  bool ok = PEM_write_X509(file, certificate) == 1;
  // No cipher and no passphrase, so the key is stored unencrypted and loads without a prompt. It
  // follows the certificate in the same file.
  if (key != nullptr) ok = ok && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Closing writes out what is still buffered, so its result counts too. It stands first in the
  // condition so that the file is closed even after a failed write.
  ok = std::fclose(file) == 0 && ok;
  Check(ok, "writing a PEM file failed");
}

}  // namespace

CertificateFiles MakeCertificates(const std::string& folder, const std::vector<std::string>& serverNames,
                                  const std::string& prefix) {
  // "out" and "out/" both give "out/"; an empty folder stays empty, which puts the files in the
  // current directory.
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  CertificateFiles files{base + prefix + "ca.pem", base + prefix + "server.pem",
                         base + prefix + "client.pem"};

  Key caKey = NewKey();
  // The serial numbers 1, 2 and 3 differ because an issuer may not use one twice.
  Certificate ca = Issue(caKey.get(), "hostsim test CA", nullptr, 1);
  Sign(ca.get(), caKey.get());

  Key serverKey = NewKey();
  Certificate server = Issue(serverKey.get(), "hostsim server", ca.get(), 2);
  std::string alternatives;
  for (const std::string& name : serverNames) {
    if (!alternatives.empty()) alternatives += ",";
    alternatives += (IsAddress(name) ? "IP:" : "DNS:") + name;
  }
  if (!alternatives.empty()) AddExtension(server.get(), ca.get(), NID_subject_alt_name, alternatives);
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  Sign(server.get(), caKey.get());

  Key clientKey = NewKey();
  Certificate client = Issue(clientKey.get(), "hostsim client", ca.get(), 3);
  AddExtension(client.get(), ca.get(), NID_ext_key_usage, "clientAuth");
  Sign(client.get(), caKey.get());

  // The authority's file gets no key. That key exists only during this call, so a later call makes
  // a new authority, which does not vouch for earlier certificates.
  WritePem(files.caFile, ca.get(), nullptr);
  WritePem(files.serverFile, server.get(), serverKey.get());
  WritePem(files.clientFile, client.get(), clientKey.get());
  return files;
}

}  // namespace hostsim
