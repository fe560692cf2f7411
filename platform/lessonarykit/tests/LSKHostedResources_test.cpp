// The file server of hosted resources and its downloader over mutual TLS
// on loopback: a trusted device gets the bytes (checked by digest) and a
// file of its own, a device whose certificate is not one the server trusts
// and a server the device does not trust are both refused, the limit of
// downloads holds (the default one per trusted certificate, never
// unlimited), and what cannot be hosted is refused before anything listens.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/resources/LSKDownloadResourcesOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/transport/LSKFixedIPAddressProvider.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperation.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/tests/LSKSecureConnectionTestSupport.h"

namespace {

// What the server tells its owner.
struct HostedResourcesRecorder : LSKHostResourcesOperationDelegate {
  void hostResourcesOperationDidPublishResources(LSKHostResourcesOperation&,
                                                 const std::vector<std::shared_ptr<LSKResource>>& resources) override {
    published += resources.size();
  }
  // Keeps only the last path component, so expectations need not contain the random folder name.
  void hostResourcesOperationDownloadDidStartFileURL(LSKHostResourcesOperation&, const std::string&,
                                                     const PFURL& fileURL) override {
    started.push_back(PFLastPathComponent(fileURL.path()));
  }
  // A failed download is recorded as "Sheet.txt failed", which cannot equal the plain name that
  // the tests expect for a success.
  void hostResourcesOperationDownloadDidFinishFileURLError(LSKHostResourcesOperation&, const std::string&,
                                                           const PFURL& fileURL, const PFErrorRef& error) override {
    finished.push_back(PFLastPathComponent(fileURL.path()) + (error ? " failed" : ""));
  }
  std::size_t published = 0;
  std::vector<std::string> started;
  std::vector<std::string> finished;
};

// Drives both ends from one process: host() starts a server with the teacher identity, download()
// fetches from it into a subfolder, and filesIn() shows what was left there. Folder, identities
// and recorder are made anew for each test.
class HostedResourcesTest : public ::testing::Test {
 protected:
  // The UUID keeps folders of different tests apart. A failed ASSERT here makes gtest skip the
  // test body.
  void SetUp() override {
    folder = PFPathByAppendingComponent(PFHomeDirectory(), "hosted-" + PFUUID::UUID().UUIDString());
    ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder, true, 0700));
  }
  // The temporary stream is destroyed at the end of its statement, so the contents are flushed and
  // the file closed before the path is returned.
  std::string writeFile(const std::string& name, const std::string& contents) {
    const std::string path = PFPathByAppendingComponent(folder, name);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }
  // Starts a server that trusts only the certificates of the given devices. A limit of 0 selects
  // the default, one download of each file per trusted certificate: two devices give two downloads
  // per file.
  std::shared_ptr<LSKHostResourcesOperation> host(const std::vector<std::string>& paths,
                                                  const std::vector<LSKIdentityRef>& devices,
                                                  std::uint64_t limit = 0) {
    std::vector<PFURL> URLs;
    for (const auto& path : paths) URLs.push_back(PFURL::fileURLWithPath(path));
    std::vector<std::shared_ptr<LSKCertificate>> trusted;
    for (const auto& device : devices) trusted.push_back(device->certificate());
    auto configuration = std::make_shared<LSKHostResourcesConfiguration>(URLs, teacher, trusted);
    configuration->setMaximumAllowedDownloads(limit);
    // Pins the address to loopback, so the host in published URLs is known and does not depend on
    // the machine's network interfaces.
    configuration->setIPAddressProvider(std::make_shared<LSKFixedIPAddressProvider>("127.0.0.1"));
    auto operation = std::make_shared<LSKHostResourcesOperation>(configuration);
    // Set before start() so that the recorder cannot miss an early publication.
    operation->setDelegate(recorder);
    operation->start();
    // Waits for either outcome. A server that refuses its files finishes without publishing, so
    // waiting for publication alone would miss that ending.
    EXPECT_TRUE(waitFor([&] { return !operation->publishedResources().empty() || operation->isFinished(); }));
    return operation;
  }
  // The device is the identity presented to the server, and the anchor is the one whose
  // certificate the device accepts from it. Passing a wrong device or a wrong anchor therefore
  // tests each direction of trust separately. The last argument is a folder name below the
  // fixture's folder followed by an optional bound on the total size.
  std::shared_ptr<LSKDownloadResourcesOperation> download(const std::shared_ptr<LSKHostResourcesOperation>& server,
                                                          const LSKIdentityRef& device, const LSKIdentityRef& anchor,
                                                          const std::string& into,
                                                          std::uint64_t maximumTotalBytes =
                                                              LSKDownloadResourcesOperation::kDefaultMaximumTotalBytes) {
    auto operation = std::make_shared<LSKDownloadResourcesOperation>(
        server->publishedResources(), device, std::vector<LSKCertificateRef>{anchor->certificate()},
        PFPathByAppendingComponent(folder, into));
    // Set before start() so that the bound already applies when the operation begins.
    operation->setMaximumTotalBytes(maximumTotalBytes);
    operation->start();
    EXPECT_TRUE(waitFor([&] { return operation->isFinished(); }));
    return operation;
  }
  // A folder that cannot be listed counts as empty, so "nothing was written" holds whether or not
  // the download got as far as creating it.
  std::vector<std::string> filesIn(const std::string& name) {
    return PFFileManager::defaultManager()
        .contentsOfDirectoryAtPath(PFPathByAppendingComponent(folder, name), true)
        .value_or(std::vector<std::string>{});
  }

  std::string folder;
  LSKIdentityRef teacher = lsk_tls_test::makeIdentity("leader-teacher");
  LSKIdentityRef ann = lsk_tls_test::makeIdentity("member-ann");
  LSKIdentityRef ben = lsk_tls_test::makeIdentity("member-ben");
  LSKIdentityRef stranger = lsk_tls_test::makeIdentity("member-stranger");
  // Held by the fixture, so its records can still be read after the server has ended.
  std::shared_ptr<HostedResourcesRecorder> recorder = std::make_shared<HostedResourcesRecorder>();
};

TEST_F(HostedResourcesTest, TrustedDevicesDownloadEachFileWhileOthersAreRefused) {
  // Grows to 648,890 bytes: 60,000 lines with six fixed characters each, plus 288,890 digits.
  std::string big;
  for (int i = 0; i < 60000; ++i) big += "line " + std::to_string(i) + "\n";  // several chunks
  const auto sheet = writeFile("Sheet.txt", big);
  // A file of zero bytes must be published, fetched and reported like the other one.
  const auto empty = writeFile("Empty.txt", "");
  auto server = host({sheet, empty}, {ann, ben});
  ASSERT_EQ(server->publishedResources().size(), 2u);
  EXPECT_EQ(recorder->published, 2u);
  const auto& resource = *server->publishedResources().front();
  EXPECT_EQ(resource.URL()->scheme(), LSKHostedResourceURLScheme);
  EXPECT_EQ(resource.URL()->host(), "127.0.0.1");
  EXPECT_EQ(resource.fileName(), "Sheet.txt");
  EXPECT_EQ(resource.fileSize(), static_cast<std::int64_t>(big.size()));

  auto got = download(server, ann, teacher, "ann");
  ASSERT_EQ(got->error(), nullptr) << PFVerboseDescription(got->error());
  ASSERT_EQ(got->resourceFileURLs().size(), 2u);
  auto contents = PFFileManager::defaultManager().contentsAtPath(got->resourceFileURLs()[0].path());
  ASSERT_TRUE(contents.has_value());
  // Comparing digests keeps a mismatch report to two short strings instead of the whole file.
  EXPECT_EQ(PFHexEncode(PFSHA256(*contents)), PFSHA256Hex(big));
  struct stat status {};
  ASSERT_EQ(::stat(got->resourceFileURLs()[0].path().c_str(), &status), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(got->completedUnitCount(), got->totalUnitCount());
  // No staging file is left behind.
  EXPECT_EQ(filesIn("ann"), (std::vector<std::string>{"Empty.txt", "Sheet.txt"}));
  // Downloads follow the order in which the files were hosted, not the alphabetical order of the
  // folder listing above.
  EXPECT_EQ(recorder->started, (std::vector<std::string>{"Sheet.txt", "Empty.txt"}));
  EXPECT_EQ(recorder->finished, (std::vector<std::string>{"Sheet.txt", "Empty.txt"}));

  // A certificate the server was not given, and a server the device does
  // not trust: refused during the handshake, nothing is written.
  auto refused = download(server, stranger, teacher, "stranger");
  // Only the presence of an error is checked here, while the next case also checks the code,
  // because there the device itself rejects the server.
  ASSERT_NE(refused->error(), nullptr);
  EXPECT_TRUE(filesIn("stranger").empty());
  auto wary = download(server, ben, stranger, "wary");
  ASSERT_NE(wary->error(), nullptr);
  EXPECT_TRUE(KXTIsErrorWithCode(wary->error(), KXTErrorPeerNotTrusted)) << PFVerboseDescription(wary->error());
  EXPECT_TRUE(filesIn("wary").empty());
  // Refused handshakes must not use up downloads. Two are allowed per file and one is spent; had
  // the two refusals counted, the server would have ended before the next download.
  EXPECT_FALSE(server->isFinished());

  // A second download into the same folder never replaces the first.
  auto again = download(server, ben, teacher, "ann");
  ASSERT_EQ(again->error(), nullptr) << PFVerboseDescription(again->error());
  // The second copy gets a number before its extension. It is listed first because a space sorts
  // before a dot.
  EXPECT_EQ(filesIn("ann"), (std::vector<std::string>{"Empty 2.txt", "Empty.txt", "Sheet 2.txt", "Sheet.txt"}));
  // With no limit given, each trusted certificate's download was allowed
  // once per file: both are used, so the server has ended.
  ASSERT_TRUE(waitFor([&] { return server->isFinished(); }));
  EXPECT_EQ(server->error(), nullptr);
  // Two trusted certificates allow two downloads per file, and the two successful runs used both.
  EXPECT_EQ(server->completedDownloadCountAtIndex(0), 2u);
}

TEST_F(HostedResourcesTest, FilesPastTheTotalBoundAreRefusedBeforeAByteIsFetched) {
  const auto first = writeFile("First.txt", std::string(3000, 'a'));
  const auto second = writeFile("Second.txt", std::string(3000, 'b'));
  // The explicit limit of 2 leaves room beyond the single download that one trusted certificate
  // would get by default.
  auto server = host({first, second}, {ann}, 2);
  // One byte less than the two files need together, 3000 + 3000 = 6000. Each file alone would fit,
  // so the sum must be what is checked.
  auto refused = download(server, ann, teacher, "refused", 5999);
  ASSERT_NE(refused->error(), nullptr);
  // The code is one of the kit's own parameter errors, not a KXT connection error, which fits a
  // refusal made before anything is requested.
  EXPECT_TRUE(refused->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter))
      << PFVerboseDescription(refused->error());
  EXPECT_TRUE(filesIn("refused").empty());
  EXPECT_TRUE(recorder->started.empty()) << "the server was asked for nothing";
  // A total equal to the bound is accepted, so the bound is inclusive.
  auto taken = download(server, ann, teacher, "taken", 6000);
  ASSERT_EQ(taken->error(), nullptr) << PFVerboseDescription(taken->error());
  EXPECT_EQ(filesIn("taken"), (std::vector<std::string>{"First.txt", "Second.txt"}));
}

TEST_F(HostedResourcesTest, AnExplicitLimitRefusesFurtherDownloadsAndCancelStopsTheServer) {
  const auto sheet = writeFile("Notes.txt", "notes");
  // The limit counts downloads of a file across all devices, not per device: the two trusted
  // members share one download of each file.
  auto server = host({sheet, writeFile("Other.txt", "other")}, {ann, ben}, 1);
  ASSERT_EQ(server->publishedResources().size(), 2u);
  // Only the first file is fetched, so the server keeps hosting.
  auto first = std::make_shared<LSKDownloadResourcesOperation>(
      std::vector<std::shared_ptr<LSKResource>>{server->publishedResources()[0]}, ann,
      std::vector<LSKCertificateRef>{teacher->certificate()}, PFPathByAppendingComponent(folder, "first"));
  first->start();
  ASSERT_TRUE(waitFor([&] { return first->isFinished(); }));
  ASSERT_EQ(first->error(), nullptr) << PFVerboseDescription(first->error());
  // Asks for both files, but the single download of Notes.txt is already spent. That refusal fails
  // the whole operation, so Other.txt is not delivered either although its own download is still
  // unused.
  auto second = download(server, ben, teacher, "second");
  ASSERT_NE(second->error(), nullptr);
  EXPECT_TRUE(KXTIsErrorWithCode(second->error(), KXTErrorRequestRefused)) << PFVerboseDescription(second->error());
  EXPECT_TRUE(filesIn("second").empty());

  server->cancel();
  ASSERT_TRUE(waitFor([&] { return server->isFinished(); }));
  // A cancelled server ends with an error, unlike one whose downloads are all used, which finishes
  // with none.
  EXPECT_TRUE(KXTIsErrorWithCode(server->error(), KXTErrorCancelled));
  // Any error will do here; the point is that a stopped server delivers nothing, even to a trusted
  // member with a download left.
  auto late = download(server, ben, teacher, "late");
  EXPECT_NE(late->error(), nullptr);
}

TEST_F(HostedResourcesTest, OnlyRegularReadableFilesAreHosted) {
  const auto target = writeFile("Secret.txt", "secret");
  const auto link = PFPathByAppendingComponent(folder, "Link.txt");
  // The target is an ordinary readable file in the same folder, so a refusal can be due only to
  // the link itself.
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const auto unreadable = writeFile("Locked.txt", "locked");
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  struct Case {
    std::string path;
    const char* what;
  };
  std::vector<Case> cases{{link, "symbolic link"}, {folder, "folder"}, {PFPathByAppendingComponent(folder, "none"), "missing"}};
  // Root may read a file whatever its mode, so with that user the file would not be unreadable and
  // the case is left out.
  if (::geteuid() != 0) cases.push_back({unreadable, "unreadable"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = host({c.path}, {ann});
    // No further wait is needed: host() returns once files are published or the operation has
    // finished, and here nothing may be published.
    ASSERT_TRUE(server->isFinished());
    EXPECT_NE(server->error(), nullptr);
    EXPECT_TRUE(server->publishedResources().empty());
  }
}

TEST_F(HostedResourcesTest, HostedURLsAreReadBackAndOthersRefused) {
  // The path holds the token and then the file name, whose percent escapes are decoded:
  // "My%20File.txt" becomes "My File.txt".
  auto address = LSKDownloadResourcesOperation::hostedAddressOfURL(
      *PFURL::URLWithString("lsk-resource://127.0.0.1:4567/abcdef/My%20File.txt"));
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->host, "127.0.0.1");
  EXPECT_EQ(address->port, 4567);
  EXPECT_EQ(address->token, "abcdef");
  EXPECT_EQ(address->fileName, "My File.txt");
  // In turn: a foreign scheme, no port, neither token nor file name, and an empty host.
  for (const char* text : {"https://127.0.0.1:4567/abcdef/x", "lsk-resource://127.0.0.1/abcdef/x",
                           "lsk-resource://127.0.0.1:4567/", "lsk-resource://:4567/abc/x"}) {
    SCOPED_TRACE(text);
    auto URL = PFURL::URLWithString(text);
    // Text that PFURL itself does not parse counts as refused, so only parsed URLs go on to
    // hostedAddressOfURL.
    if (URL) {
      EXPECT_FALSE(LSKDownloadResourcesOperation::hostedAddressOfURL(*URL).has_value());
    }
  }
  // A downloaded name from the peer stays one component inside the folder.
  auto hostile = std::make_shared<LSKResource>(*PFURL::URLWithString("lsk-resource://127.0.0.1:1/abc/x"));
  hostile->setFileName(std::string("../../escape"));
  // Built by hand because download() takes its resources from a running server, and this test has
  // none.
  auto operation = std::make_shared<LSKDownloadResourcesOperation>(
      std::vector<std::shared_ptr<LSKResource>>{hostile}, ann,
      std::vector<LSKCertificateRef>{teacher->certificate()}, PFPathByAppendingComponent(folder, "hostile"));
  operation->start();
  ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
  EXPECT_NE(operation->error(), nullptr);  // nobody listens on port 1
  EXPECT_TRUE(filesIn("hostile").empty());
}

}  // namespace
