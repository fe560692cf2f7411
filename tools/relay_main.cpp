// lessonary-relay: the relay service of this system, for the demo and for
// students off the teacher's network. Accounts are certificates the keychain
// layer made (add-account); the broker is LSKRelayonBroker over mutual TLS.
//
//   lessonary-relay serve --accounts FILE [--listen HOST:PORT]
//   lessonary-relay add-account --accounts FILE VORELID [--use-here HOST:PORT]
//   lessonary-relay service-certificate
//
// The broker's own identity lives in the keychain of $LESSONARY_HOME (made on
// first use); its certificate, which clients trust, is written to
// Library/RelayBroker/service-certificate.der. add-account makes the
// account's identity in this home's keychain and adds its certificate to the
// accounts file; with --use-here it also points this home's relay setting at
// the broker as that account. SIGINT or SIGTERM ends serve with status 0.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/relaybroker/LSKRelayonBroker.h"
#include "LessonaryVersion.h"

namespace {
// Two separate groups, so that brokerIdentity, which takes the first usable identity of its group,
// cannot pick up an account's identity.
constexpr const char* kBrokerAccessGroup = "com.vorel.lessonary.relay-broker";
constexpr const char* kAccountAccessGroup = "com.vorel.lessonary.relayon";
// Loopback: without --listen only clients on this machine can reach the broker.
constexpr const char* kDefaultListen = "127.0.0.1:7390";

constexpr const char* kUsage =
    "usage: lessonary-relay serve --accounts FILE [--listen HOST:PORT]\n"
    "       lessonary-relay add-account --accounts FILE VORELID [--use-here HOST:PORT]\n"
    "       lessonary-relay service-certificate\n"
    "       lessonary-relay --help | --version\n";

// Returns the status for a wrong command line, so callers can write "return usage()". The reason
// line is printed only when there is one.
int usage(const std::string& reason = {}) {
  if (!reason.empty()) std::fprintf(stderr, "lessonary-relay: %s\n", reason.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// Takes a null error too, and returns status 1 for main to pass on.
int fail(const std::string& what, const PFErrorRef& error) {
  std::fprintf(stderr, "lessonary-relay: %s: %s\n", what.c_str(),
               error ? error->verboseDescription().c_str() : "unknown error");
  return 1;
}

std::string certificatePath() {
  return PFFileManager::defaultManager().libraryDirectory() + "/RelayBroker/service-certificate.der";
}

// The broker's identity: the one in its access group, else a new one.
LSKIdentityRef brokerIdentity(PFErrorRef* error) {
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  // Items that give no identity are passed over. Reuse matters because clients keep a copy of this
  // certificate (see --use-here in addAccount): a fresh identity on each run would no longer match
  // it.
  for (const PFData& persistentID : keychain->persistentIDsOfItemsInAccessGroup(kBrokerAccessGroup))
    if (auto identity = keychain->identityWithPersistentID(persistentID)) return identity;
  auto identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("Lessonary relay service"), error);
  // A new identity counts only once it is stored; otherwise the next run would not find it and
  // would make another.
  if (!identity || !keychain->addIdentityToAccessGroup(*identity, kBrokerAccessGroup, error)) return nullptr;
  return identity;
}

[[nodiscard]] bool exportCertificate(const LSKIdentityRef& identity, PFErrorRef* error) {
  auto& files = PFFileManager::defaultManager();
  const std::string path = certificatePath();
  // The directory is the path up to its last slash. Modes 0700 and 0600 leave both to the owner
  // alone. Each caller exports again, so the file follows the identity in the keychain.
  return files.createDirectoryAtPath(path.substr(0, path.rfind('/')), true, 0700, error) &&
         files.writeDataAtomically(identity->certificate()->dataRepresentation(), path, 0600, error);
}

// "--name value" options after the command; the rest are positional.
struct Arguments {
  // Kept in command-line order with repeats, and option() returns the first match: "--listen A
  // --listen B" gives A. The pointer it returns lives only as long as this object.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> positional;
  bool valid = true;
  const std::string* option(const char* name) const {
    for (const auto& [key, value] : options)
      if (key == name) return &value;
    return nullptr;
  }
};

// Starts at index first, past the program and command names. For "--accounts FILE ID" the result
// is one option pair and one positional word. An option not in known, or one without a value,
// clears valid and ends the parse, so check valid before using the rest.
Arguments parse(int argc, char** argv, int first, const std::vector<std::string>& known) {
  Arguments arguments;
  for (int i = first; i < argc; ++i) {
    std::string word = argv[i];
    // True for words that do not begin with "--"; a word with a single dash is therefore
    // positional.
    if (word.rfind("--", 0) != 0) {
      arguments.positional.push_back(word);
      continue;
    }
    bool isKnown = false;
    for (const auto& name : known) isKnown |= name == word;
    if (!isKnown || i + 1 >= argc) {
      arguments.valid = false;
      break;
    }
    // The next word is taken as the value whatever it looks like, and the increment keeps it from
    // being read again as a word of its own.
    arguments.options.emplace_back(word, argv[++i]);
  }
  return arguments;
}

// Checks the command line, loads the accounts and prepares the identity before it opens the port,
// so a failure in any of these ends the run before a client can connect. After that the main loop
// runs until a signal stops it.
int serve(const Arguments& arguments) {
  const std::string* accountsPath = arguments.option("--accounts");
  const std::string listen = arguments.option("--listen") ? *arguments.option("--listen") : kDefaultListen;
  std::string host;
  unsigned short port = 0;
  if (!accountsPath || !arguments.positional.empty() ||
      !LSKRelayonServiceConfiguration::parseAddress(listen, &host, &port))
    return usage();
  PFErrorRef error;
  auto accounts = LSKRelayonBrokerAccountTable::tableWithContentsOfFile(*accountsPath, &error);
  if (!accounts) return fail("cannot read the accounts " + *accountsPath, error);
  auto identity = brokerIdentity(&error);
  // Exported before listening, so that the path printed below already holds the certificate
  // clients need.
  if (!identity || !exportCertificate(identity, &error)) return fail("cannot set up the service identity", error);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before the broker is made: threads started from here inherit the mask. An unblocked
  // signal would take its default action and end the process instead of waiting for the
  // descriptor.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Non-blocking, so that the read loop below ends when the queue is empty instead of holding up
  // the main loop.
  const int signalDescriptor = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalDescriptor < 0) return fail("cannot watch for signals", PFError::posixError(errno));

  auto broker = std::make_shared<LSKRelayonBroker>(accounts);
  if (!broker->listenOnAddressPort(host, port, identity, &error)) return fail("cannot listen on " + listen, error);
  std::printf("lessonary-relay: listening on %s:%u for %zu accounts; service certificate %s\n", host.c_str(),
              static_cast<unsigned>(broker->port()), accounts->addresses().size(), certificatePath().c_str());
  // Output to a pipe or file is buffered, and run() below does not return for a long time; without
  // the flush a waiting script would not see the line.
  std::fflush(stdout);

  auto watch = PFRunLoop::main().watchFileDescriptor(signalDescriptor, PFRunLoop::FdEvent::Readable, [&] {
    signalfd_siginfo info{};
    while (::read(signalDescriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) PFRunLoop::main().stop();
  });
  PFRunLoop::main().run();
  // The watch goes before the descriptor closes, so the loop never watches a closed or reused
  // number.
  watch->cancel();
  ::close(signalDescriptor);
  broker->invalidate();
  std::printf("lessonary-relay: stopped\n");
  return 0;
}

// Validates all arguments and the existing file before it makes an identity, so a refused call
// leaves nothing new in the keychain. Then the order is identity, accounts file, and last the
// relay setting.
int addAccount(const Arguments& arguments) {
  const std::string* accountsPath = arguments.option("--accounts");
  if (!accountsPath || arguments.positional.size() != 1) return usage();
  const std::string& vorelID = arguments.positional[0];
  auto address = LSKConcreteRelayonAddressTranslator().destinationAddressForVorelID(vorelID);
  if (!address) {
    std::fprintf(stderr, "lessonary-relay: \"%s\" is no account\n", vorelID.c_str());
    return 1;
  }
  std::string serviceHost;
  unsigned short servicePort = 0;
  const std::string* useHere = arguments.option("--use-here");
  // Parsed here only to refuse a bad address early; the setting below stores the text as it was
  // given.
  if (useHere && !LSKRelayonServiceConfiguration::parseAddress(*useHere, &serviceHost, &servicePort)) return usage();

  // The file as it stands (checked whole), or a new one.
  PFErrorRef error;
  auto& files = PFFileManager::defaultManager();
  PFValue::Dictionary entries;
  if (files.fileExistsAtPath(*accountsPath)) {
    // This table serves only as a check. The file is read again below as a plain property list,
    // because its entries are edited and written back.
    if (!LSKRelayonBrokerAccountTable::tableWithContentsOfFile(*accountsPath, &error))
      return fail("cannot read the accounts " + *accountsPath, error);
    auto data = files.contentsAtPath(*accountsPath, 16u << 20, &error);
    // A failed read is wrapped as a failed result, so the next test covers reading and parsing
    // together.
    auto parsed = data ? PFPropertyList::propertyListWithData(*data) : PFResult<PFValue>(error);
    if (!parsed || !parsed.value().dictionaryValue()) return fail("cannot read the accounts " + *accountsPath, error);
    entries = *parsed.value().dictionaryValue();
  }

  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member: relay " + *address), &error);
  // Stays empty when no identity was made, so the one check below covers both steps. The ID is
  // also what the relay setting stores to find this identity again.
  auto persistentID = identity ? keychain->addIdentityToAccessGroup(*identity, kAccountAccessGroup, &error) : std::nullopt;
  if (!persistentID) return fail("cannot make the account's identity", error);

  PFValue::Array certificates;
  // An address already listed keeps its certificates and gains one: adding the same account twice
  // leaves two entries in its array, not a replacement.
  if (auto it = entries.find(*address); it != entries.end() && it->second.arrayValue()) certificates = *it->second.arrayValue();
  certificates.emplace_back(identity->certificate()->dataRepresentation());
  entries[*address] = std::move(certificates);
  auto data = PFPropertyList::dataWithPropertyList(PFValue(entries), PFPropertyListFormat::XML);
  // The whole dictionary is written, so other accounts are carried over. A failure to encode is
  // held in data, a failure to write in error.
  if (!data || !files.writeDataAtomically(*data, *accountsPath, 0600, &error))
    return fail("cannot write the accounts " + *accountsPath, data ? error : data.error());
  std::printf("lessonary-relay: account %s added (keychain item %s)\n", address->c_str(),
              lsk_hexString(*persistentID).c_str());

  if (useHere) {
    // This is the broker identity in this home's keychain, made now if there is none. For the
    // stored certificate to match, the broker at the given address must be served from this same
    // home.
    auto service = brokerIdentity(&error);
    if (!service || !exportCertificate(service, &error)) return fail("cannot set up the service identity", error);
    PFUserDefaults defaults(LSKRelayonServiceSuiteName);
    // Address, certificate and account identity are written in turn, and the first failure ends
    // the command. The account is already in the accounts file by then.
    if (!defaults.setObjectForKey(PFValue(*useHere), LSKRelayonServiceAddressKey, &error) ||
        !defaults.setObjectForKey(PFValue(service->certificate()->dataRepresentation()),
                                  LSKRelayonServiceCertificateKey, &error) ||
        !defaults.setObjectForKey(PFValue(*persistentID), LSKRelayonAccountIdentityKey, &error))
      return fail("cannot write the relay setting", error);
    std::printf("lessonary-relay: this home reaches the relay at %s as %s\n", useHere->c_str(), address->c_str());
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  ::setenv("LESSONARY_LOG_LEVEL", "error", 0);
  // Must come before argv[1] is read. Help that was asked for goes to stdout with status 0, while
  // usage() writes to stderr with status 2.
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (argc == 2 && (command == "--help" || command == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && command == "--version") {
    std::printf("lessonary-relay %s\n", LESSONARY_VERSION);
    return 0;
  }
  if (command == "serve") {
    auto arguments = parse(argc, argv, 2, {"--accounts", "--listen"});
    return arguments.valid ? serve(arguments) : usage();
  }
  if (command == "add-account") {
    auto arguments = parse(argc, argv, 2, {"--accounts", "--use-here"});
    return arguments.valid ? addAccount(arguments) : usage();
  }
  if (command == "service-certificate" && argc == 2) {
    PFErrorRef error;
    // Makes the identity if there is none yet, so the certificate can be handed out before the
    // first serve, which then finds the same identity.
    auto identity = brokerIdentity(&error);
    if (!identity || !exportCertificate(identity, &error)) return fail("cannot set up the service identity", error);
    std::printf("%s\n", certificatePath().c_str());
    return 0;
  }
  // Also reached when --help, --version or service-certificate is followed by extra words, since
  // those match only when they stand alone.
  return usage("unknown command '" + command + "'");
}
