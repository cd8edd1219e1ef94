/*
 * Makes a short-lived certificate authority and server certificates by running the openssl
 * program. Create writes a self-signed CA certificate and its key into a new temporary folder;
 * Issue makes a key and a request there and signs the request with that CA; HashedDir lays the CA
 * certificate out for lookup by hash. An Error that tests false means success, and the first
 * failing step ends the call.
 */
#include "testing/tls.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <filesystem>

#include "pkg/process/process.h"
#include "testing/files.h"
#include "testing/subprocess.h"

namespace qel::testutil {
namespace {

// Runs the openssl program with `args`; an error holding what it said when it fails.
Error OpenSsl(std::vector<std::string> args) {
  const char* path = std::getenv("PATH");
  Expected<std::string> openssl = process::FindProgram("openssl", path ? path : "");
  if (!openssl) return openssl.error();
  // RunProgram takes the path from argv[0], so {"req", ...} becomes {path, "req", ...}; that is
  // why the message below finds the subcommand in args[1].
  args.insert(args.begin(), *openssl);
  Expected<RunOutput> r = RunProgram(args);
  if (!r) return r.error();
  if (r->exit_code != 0) {
    return Error("openssl " + args[1] + " failed (exit status " + std::to_string(r->exit_code) +
                 "): " + r->err);
  }
  return Error();
}

// The key arguments of `openssl req`: a new EC P-256 key, unencrypted, written to `key`.
std::vector<std::string> NewKey(const std::string& key) {
  return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key};
}

// "IP:127.0.0.1,DNS:localhost" for `hosts`.
std::string AltNames(const std::vector<std::string>& hosts) {
  std::string out;
  for (const std::string& h : hosts) {
    in_addr addr;
    const bool ip = ::inet_pton(AF_INET, h.c_str(), &addr) == 1;
    if (!out.empty()) out += ',';
    out += ip ? "IP:" : "DNS:";
    out += h;
  }
  return out;
}

}  // namespace

Expected<TestCa> TestCa::Create(std::string_view name) {
  Expected<TempDir> dir = TempDir::Create("qel-tls-");
  if (!dir) return Fail(dir.error());
  TestCa ca(std::move(*dir));
  ca.cert_ = ca.dir_.Join("ca.pem");
  ca.key_ = ca.dir_.Join("ca.key");
  std::vector<std::string> args = {"req", "-x509"};
  for (std::string& a : NewKey(ca.key_)) args.push_back(std::move(a));
  args.insert(args.end(),
              {"-out", ca.cert_, "-days", "2", "-subj", "/CN=" + std::string(name), "-addext",
               "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
  if (Error e = OpenSsl(args)) return Fail(e);
  return ca;
}

Expected<CertFiles> TestCa::Issue(std::string_view name, const IssueOptions& options) {
  // Also protects hosts.front() below, which must not be called on an empty vector.
  if (options.hosts.empty()) return Fail(Error("a certificate needs a host name"));
  const std::string base = dir_.Join(name);
  CertFiles files{.cert = base + ".pem", .key = base + ".key"};
  const std::string request = base + ".csr", extensions = base + ".ext";
  std::vector<std::string> args = {"req"};
  for (std::string& a : NewKey(files.key)) args.push_back(std::move(a));
  args.insert(args.end(), {"-out", request, "-subj", "/CN=" + options.hosts.front()});
  if (Error e = OpenSsl(args)) return Fail(e);
  // The extensions are supplied at signing, because openssl x509 -req does not carry them over
  // from a request by default.
  if (!WriteFile(extensions, "subjectAltName=" + AltNames(options.hosts) +
                                 "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")) {
    return Fail(Error("cannot write " + extensions));
  }
  // The serial goes up with each signing attempt, even a failed one, so certificates issued in
  // turn by one object get different serials.
  if (Error e =
          OpenSsl({"x509", "-req", "-in", request, "-CA", cert_, "-CAkey", key_, "-set_serial",
                   std::to_string(next_serial_++), "-days", std::to_string(options.days),
                   "-extfile", extensions, "-out", files.cert})) {
    return Fail(e);
  }
  return files;
}

Expected<std::string> TestCa::HashedDir() const {
  const std::string dir = dir_.Join("hashed");
  std::error_code ec;
  // A folder left by an earlier call is no error here, and the copy below overwrites, so the
  // method can be called again.
  std::filesystem::create_directory(dir, ec);
  if (ec) return Fail(Error("cannot make " + dir + ": " + ec.message()));
  std::filesystem::copy_file(cert_, dir + "/ca.pem",
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return Fail(Error("cannot copy " + cert_ + ": " + ec.message()));
  // Adds links named after the certificate's subject hash, which is how OpenSSL finds a CA in a
  // directory.
  if (Error e = OpenSsl({"rehash", dir})) return Fail(e);
  return dir;
}

}  // namespace qel::testutil
