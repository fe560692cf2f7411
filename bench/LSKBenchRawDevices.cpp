// The device side of the raw limit beside a class run as programs
// (bench/MXKClassAsTheTeacherMeetsIt_bench.cpp):
//   lsk-bench-raw-devices <port> <count> <folder>
// dials <count> mutual TLS connections to 127.0.0.1:<port> with the
// identity in <folder> (student.cer, student.key, DER; it trusts
// teacher.cer), each a task server that answers every request at once. It
// ends with the benchmark process (SIGTERM from it, or the parent-death
// signal).
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/KestrixAnsweringAtOnce.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKPrivateKey.h"

namespace {

PFData readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return PFData(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const auto count = static_cast<std::size_t>(std::atol(argv[2]));
  const std::string folder = argv[3];
  auto teacher = LSKCertificate::certificateWithData(readAll(folder + "/teacher.cer"));
  auto certificate = LSKCertificate::certificateWithData(readAll(folder + "/student.cer"));
  auto key = LSKPrivateKey::privateKeyWithData(readAll(folder + "/student.key"));
  if (!teacher || !certificate || !key) return 1;
  auto student = LSKIdentity::identityWithCertificatePrivateKey(certificate, key);
  if (!student) return 1;
  auto serving = std::make_shared<lessonary_bench::AnsweringAtOnce>();  // held weakly by the servers
  std::vector<std::shared_ptr<KXTTaskServer>> servers;
  for (std::size_t index = 0; index < count; ++index) {
    KXTRemoteConnection::connectToHostPort(
        "127.0.0.1", port, nullptr, [&](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef) {
          if (!connection) return;
          connection->secureUsingClientIdentityAnchorCertificates(student, {teacher});
          auto server = std::make_shared<KXTTaskServer>();
          server->setDelegate(serving);
          server->connectWithClientTransport(KXTRemoteTransport::transportWithConnection(connection));
          servers.push_back(server);
        });
  }
  PFRunLoop::main().run();
  return 0;
}
