/*
 * Exercises the keychain provider, its item files and the certificates and identities it makes,
 * against real files under a test home. A typical test makes an identity, adds it or a part of it
 * under an access group, and uses the persistent ID it gets back to look the item up, often
 * through a second keychain opened on the same folder, so that the answer has to come from disk.
 * Identities are only held in memory until they are added, so the tests that count files count
 * added items alone. Failures are checked by error domain and code as well as by the empty result.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

// The access group most tests file their items under. It comes back verbatim from lookups and is
// compared as a plain string.
const std::string kGroup = "com.vorel.lessonary";

// Gives each test its own home and the keychain folder inside it. GoogleTest builds a new fixture
// object for each test, so these members are not carried from one test to the next.
class LSKKeychainTest : public ::testing::Test {
 protected:
  PFTestHome home;
  // Must stay declared after home: members are initialised in declaration order, so the default
  // folder is asked for only once the test home exists.
  std::string directory = LSKKeychainProvider::defaultKeychainDirectory();
  // A fresh provider over the same folder stands for a restarted process.
  LSKKeychainRef restartedKeychain() const { return LSKKeychainProvider(directory).keychain(); }
};

// Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros work only in functions
// returning void. On failure a null identity therefore reaches the caller, which has to check it
// before use if it wants to stop cleanly.
LSKIdentityRef keychainTestIdentity(const LSKKeychain& keychain, const std::string& name) {
  LSKIdentityConfiguration configuration(name);
  auto identity = keychain.makeIdentityWithConfiguration(configuration);
  EXPECT_TRUE(identity);
  return identity;
}

// Follows one identity through its life. It is added through the shared provider, read through
// fresh ones, removed through a fresh one, and then looked for again through the first, which must
// notice a removal it did not make itself.
TEST_F(LSKKeychainTest, IdentityIsStoredFoundAfterRestartAndRemoved) {
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  EXPECT_EQ(keychain->directory(), directory);
  auto identity = keychainTestIdentity(*keychain, "leader: T1 0A2B");
  ASSERT_TRUE(identity);
  PFErrorRef error;
  auto persistentID = keychain->addIdentityToAccessGroup(*identity, kGroup, &error);
  ASSERT_TRUE(persistentID) << PFVerboseDescription(error);

  // Each restartedKeychain() call builds another provider, so nothing remembered by the keychain
  // that did the adding can supply the answer.
  auto found = restartedKeychain()->identityWithPersistentID(*persistentID);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->certificate()->isEqual(*identity->certificate()));
  EXPECT_EQ(found->privateKey()->dataRepresentation(), identity->privateKey()->dataRepresentation());
  EXPECT_EQ(restartedKeychain()->accessGroupOfItemWithPersistentID(*persistentID), kGroup);
  // An identity's ID also gives its certificate and its key.
  EXPECT_TRUE(restartedKeychain()->certificateWithPersistentID(*persistentID)->isEqual(*identity->certificate()));
  EXPECT_TRUE(restartedKeychain()->privateKeyWithPersistentID(*persistentID));

  EXPECT_TRUE(restartedKeychain()->removeItemWithPersistentID(*persistentID, &error));
  EXPECT_FALSE(keychain->identityWithPersistentID(*persistentID));
  // Removing an absent item is a failure with a not-found status, not a silent success, so a
  // caller can tell the first removal from a repeated one.
  EXPECT_FALSE(keychain->removeItemWithPersistentID(*persistentID, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isErrorWithDomainCode(PFOSStatusErrorDomain, kLSKKeychainItemNotFoundStatus));
}

// Adding is not deduplicated: the same certificate added twice to the same group gives two IDs.
// Each holder can then remove its own item without asking whether another still needs the
// certificate.
TEST_F(LSKKeychainTest, EveryAddMakesItsOwnItem) {
  auto keychain = LSKKeychainProvider(directory).keychain();
  auto identity = keychainTestIdentity(*keychain, "member: S1");
  auto first = keychain->addCertificateToAccessGroup(*identity->certificate(), kGroup);
  auto second = keychain->addCertificateToAccessGroup(*identity->certificate(), kGroup);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // IDs are 16 bytes long; AbsenceAnswersNothing tries lengths 15 and 17 on either side of this.
  EXPECT_EQ(first->size(), 16u);
  // Removing one holder's item leaves the other's.
  EXPECT_TRUE(keychain->removeItemWithPersistentID(*first));
  EXPECT_TRUE(keychain->certificateWithPersistentID(*second));
  // A certificate item is not an identity.
  EXPECT_FALSE(keychain->identityWithPersistentID(*second));
  // The relation runs one way. An identity item answers for its certificate and its key, but a
  // certificate item gives neither an identity nor a key, even though the matching key exists in
  // this process.
  EXPECT_FALSE(keychain->privateKeyWithPersistentID(*second));

  auto keyID = keychain->addPrivateKeyToAccessGroup(*identity->privateKey(), "");
  ASSERT_TRUE(keyID);
  EXPECT_EQ(keychain->privateKeyWithPersistentID(*keyID)->dataRepresentation(),
            identity->privateKey()->dataRepresentation());
  // An empty group is a real answer here: the lookup returns an empty string for an item without a
  // group, and no value at all for an ID it does not know.
  EXPECT_EQ(keychain->accessGroupOfItemWithPersistentID(*keyID), "");
  EXPECT_FALSE(keychain->certificateWithPersistentID(*keyID));
}

// Certificates added together are each an item of their own, found after
// a restart by the ID given in their place, files private as any item's; a
// batch that cannot be written keeps none of its items.
TEST_F(LSKKeychainTest, CertificatesAddedTogetherAreEachTheirOwnItemOrNoneIs) {
  auto keychain = LSKKeychainProvider(directory).keychain();
  std::vector<LSKCertificateRef> certificates;
  for (const char* name : {"member: B1", "member: B2", "member: B3"})
    certificates.push_back(keychainTestIdentity(*keychain, name)->certificate());
  // Makes four entries from three certificates. Entries 0 and 3 are the same certificate, so their
  // IDs must differ for the batch to treat them as two items.
  certificates.push_back(certificates.front());  // two holders of one certificate
  PFErrorRef error;
  auto ids = keychain->addCertificatesToAccessGroup(certificates, kGroup, &error);
  ASSERT_TRUE(ids) << PFVerboseDescription(error);
  ASSERT_EQ(ids->size(), certificates.size());
  EXPECT_NE((*ids)[0], (*ids)[3]);
  for (std::size_t index = 0; index < ids->size(); ++index) {
    auto found = restartedKeychain()->certificateWithPersistentID((*ids)[index]);
    ASSERT_TRUE(found) << index;
    EXPECT_TRUE(found->isEqual(*certificates[index])) << index;
    EXPECT_EQ(restartedKeychain()->accessGroupOfItemWithPersistentID((*ids)[index]), kGroup);
  }
  auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(directory, true);
  ASSERT_TRUE(names);
  // Four additions must leave exactly four files. This also shows that making the three identities
  // wrote nothing to the folder.
  EXPECT_EQ(names->size(), certificates.size()) << "no temporary files left behind";
  for (const auto& name : *names) {
    struct stat info {};
    ASSERT_EQ(stat(PFPathByAppendingComponent(directory, name).c_str(), &info), 0);
    // The mask 0777 drops the file-type bits that stat puts in st_mode, leaving only the
    // permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }

  // A keychain whose folder cannot be made.
  const std::string blocked = PFPathByAppendingComponent(home.path(), "blocked");
  // A plain file stands where the parent folder would have to be, so creating "blocked/Keychains"
  // fails whatever rights the test runs with; permission bits would not stop root.
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("a file"), blocked));
  LSKKeychain unwritable(PFPathByAppendingComponent(blocked, "Keychains"));
  EXPECT_FALSE(unwritable.addCertificatesToAccessGroup(certificates, kGroup, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kLSKKeychainIOStatus) << PFVerboseDescription(error);
  // The count is still four: the failed batch, though made of the same certificates and group,
  // added nothing to the keychain that was already there.
  EXPECT_EQ(restartedKeychain()->persistentIDsOfItemsInAccessGroup(kGroup).size(), certificates.size());
}

// Keychains of their own folders written as one batch: every addition kept
// in its own keychain, or, when one of them cannot be written, none.
TEST_F(LSKKeychainTest, CertificatesAddedToSeveralKeychainsTogetherAreAllKeptOrNone) {
  auto first = LSKKeychainProvider(PFPathByAppendingComponent(home.path(), "one/Keychains")).keychain();
  auto second = LSKKeychainProvider(PFPathByAppendingComponent(home.path(), "two/Keychains")).keychain();
  const auto teacher = keychainTestIdentity(*first, "leader: T")->certificate();
  const auto other = keychainTestIdentity(*first, "leader: U")->certificate();
  PFErrorRef error;
  // The result is nested like the request: the outer index is the keychain's place in the batch,
  // the inner one the certificate's place in its list. Here that gives one ID, then two. The batch
  // takes plain pointers, so the keychains must outlive the call.
  auto ids = LSKKeychain::addCertificatesToKeychains(
      {{first.get(), {teacher}, kGroup}, {second.get(), {teacher, other}, kGroup}}, &error);
  ASSERT_TRUE(ids) << PFVerboseDescription(error);
  ASSERT_EQ(ids->size(), 2u);
  ASSERT_EQ((*ids)[0].size(), 1u);
  ASSERT_EQ((*ids)[1].size(), 2u);
  EXPECT_TRUE(LSKKeychain(first->directory()).certificateWithPersistentID((*ids)[0][0])->isEqual(*teacher));
  EXPECT_TRUE(LSKKeychain(second->directory()).certificateWithPersistentID((*ids)[1][0])->isEqual(*teacher));
  EXPECT_TRUE(LSKKeychain(second->directory()).certificateWithPersistentID((*ids)[1][1])->isEqual(*other));
  EXPECT_FALSE(LSKKeychain(first->directory()).certificateWithPersistentID((*ids)[1][1])) << "each in its own";

  const std::string blocked = PFPathByAppendingComponent(home.path(), "blocked");
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("a file"), blocked));
  LSKKeychain unwritable(PFPathByAppendingComponent(blocked, "Keychains"));
  const auto before = first->persistentIDsOfItemsInAccessGroup(kGroup).size();
  // The writable keychain comes first, so a batch written strictly in order would already have
  // stored its item when the second one fails. The count must nevertheless stay at the one item
  // added earlier.
  EXPECT_FALSE(LSKKeychain::addCertificatesToKeychains({{first.get(), {other}, kGroup}, {&unwritable, {other}, kGroup}},
                                                       &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(LSKKeychain(first->directory()).persistentIDsOfItemsInAccessGroup(kGroup).size(), before)
      << "the writable keychain keeps nothing of a failed batch";
}

TEST_F(LSKKeychainTest, AbsenceAnswersNothing) {
  auto keychain = LSKKeychainProvider(directory).keychain();
  // The candidates are an empty ID, a well-formed but unknown one, one byte too few, one too many,
  // and a path. The path is exactly 16 characters long, so a length check alone would let it
  // through; it must still not lead to a file outside the folder.
  for (const PFData& id :
       std::vector<PFData>{{}, PFData(16, 0xAB), PFData(15, 1), PFData(17, 1), PFDataFromString("../../etc/passwd")}) {
    EXPECT_FALSE(keychain->identityWithPersistentID(id));
    EXPECT_FALSE(keychain->certificateWithPersistentID(id));
    EXPECT_FALSE(keychain->privateKeyWithPersistentID(id));
    EXPECT_FALSE(keychain->accessGroupOfItemWithPersistentID(id));
  }
}

TEST_F(LSKKeychainTest, ItemFilesArePrivate) {
  auto keychain = LSKKeychainProvider(directory).keychain();
  auto id = keychain->addIdentityToAccessGroup(*keychainTestIdentity(*keychain, "leader: x"), kGroup);
  ASSERT_TRUE(id);
  // An empty account is accepted as part of a password's name. With the identity this makes two
  // items, hence the two files expected below.
  ASSERT_TRUE(keychain->addGenericPassword("service", "", PFDataFromString("hunter2")));
  struct stat info {};
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(directory, true);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 2u);  // no temporary files left behind
  for (const auto& name : *names) {
    ASSERT_EQ(stat(PFPathByAppendingComponent(directory, name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

// Checks that what goes into a configuration can be read from the certificate, including a name
// outside ASCII, and that the fields survive a trip through the encoded form.
TEST_F(LSKKeychainTest, CertificateFieldsOfAMadeCertificate) {
  LSKKeychain keychain(directory);
  LSKIdentityConfiguration configuration("leader: T1 Ünïcode");
  // A whole number of seconds, as is the interval below. Certificate times carry no fractions, so
  // a fractional start would not come back equal in the exact comparisons.
  const PFDate start(700000000.0);  // 2023-03-07
  configuration.setValidityStartDate(start);
  configuration.setValidityInterval(30 * 86400.0);
  auto identity = keychain.makeIdentityWithConfiguration(configuration);
  ASSERT_TRUE(identity);
  const auto& certificate = *identity->certificate();

  EXPECT_EQ(certificate.commonNames(), std::vector<std::string>{"leader: T1 Ünïcode"});
  EXPECT_EQ(certificate.validityDateInterval().startDate(), start);
  EXPECT_EQ(certificate.validityDateInterval().endDate(), start.dateByAddingTimeInterval(30 * 86400.0));
  EXPECT_FALSE(certificate.isTemporallyValid());  // ended long ago
  // The fingerprint is the SHA-256 of the encoded certificate in hex: 32 bytes, two digits each,
  // so 64 characters.
  EXPECT_EQ(certificate.fingerprint(), PFSHA256Hex(PFStringFromData(certificate.dataRepresentation())));
  EXPECT_EQ(certificate.fingerprint().size(), 64u);

  // The DER form reads back to an equal certificate.
  auto reread = keychain.makeCertificateWithData(certificate.dataRepresentation());
  ASSERT_TRUE(reread);
  EXPECT_TRUE(reread->isEqual(certificate));
  EXPECT_EQ(reread->commonNames(), certificate.commonNames());
  EXPECT_EQ(reread->validityDateInterval(), certificate.validityDateInterval());

  // A default configuration is valid now, for a year.
  auto fresh = keychainTestIdentity(keychain, "leader: now");
  EXPECT_TRUE(fresh->certificate()->isTemporallyValid());
  // One second of leeway, since the current time has a fraction that whole-second certificate
  // times cannot hold.
  EXPECT_NEAR(fresh->certificate()->validityDateInterval().duration(),
              LSKIdentityConfiguration::kDefaultValidityInterval, 1.0);
  // Each identity has its own key; a key does not pair with another's certificate.
  EXPECT_NE(fresh->privateKey()->publicKeyData(), identity->privateKey()->publicKeyData());
  // Pairing a certificate with the wrong key gives null instead of an identity that could not
  // work. The next line pairs the matching halves, to show that the refusal comes from the
  // mismatch.
  EXPECT_FALSE(LSKIdentity::identityWithCertificatePrivateKey(fresh->certificate(), identity->privateKey()));
  EXPECT_TRUE(LSKIdentity::identityWithCertificatePrivateKey(fresh->certificate(), fresh->privateKey()));
}

// The same bytes come again and again (a teacher's certificate to each device
// of a class): they give the one certificate while anything holds it, from
// any thread, and a fresh one once nothing does.
TEST_F(LSKKeychainTest, TheSameBytesGiveTheSameCertificateWhileItIsHeld) {
  LSKKeychain keychain(directory);
  const PFData der = keychainTestIdentity(keychain, "student: one")->certificate()->dataRepresentation();
  const PFData other = keychainTestIdentity(keychain, "student: two")->certificate()->dataRepresentation();
  auto first = LSKCertificate::certificateWithData(der);
  ASSERT_TRUE(first);
  // PFData(der) is a separate copy, so the match must go by content and not by address. Comparing
  // the references compares pointers: this has to be the very same object, not just an equal one.
  EXPECT_EQ(LSKCertificate::certificateWithData(PFData(der)), first);
  EXPECT_NE(LSKCertificate::certificateWithData(other), first);
  ASSERT_TRUE(first->subjectNameHash());
  EXPECT_NE(first->subjectNameHash(), LSKCertificate::certificateWithData(other)->subjectNameHash());

  // Sized before the threads start, so each writes its own element and the vector never
  // reallocates under them. The elements are read only after every join.
  std::vector<LSKCertificateRef> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < seen.size(); ++index)
    threads.emplace_back([&, index] { seen[index] = LSKCertificate::certificateWithData(der); });
  for (auto& thread : threads) thread.join();
  for (const auto& certificate : seen) EXPECT_EQ(certificate, first);

  // Both first and the entries of seen own the certificate, so both must let go. That the weak
  // pointer then expires shows that whatever finds shared certificates does not itself keep them
  // alive.
  const std::weak_ptr<LSKCertificate> gone = first;
  first.reset();
  seen.clear();
  ASSERT_TRUE(gone.expired());
  auto again = LSKCertificate::certificateWithData(der);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->dataRepresentation(), der);
  EXPECT_EQ(again->commonNames(), std::vector<std::string>{"student: one"});
}

// Each damaged input must be refused with the same error code. One byte missing and one byte extra
// are both included, so parsing must account for the data exactly to its end.
TEST_F(LSKKeychainTest, GarbageCertificateDataIsRefused) {
  LSKKeychain keychain(directory);
  PFData der = keychainTestIdentity(keychain, "x")->certificate()->dataRepresentation();
  PFData truncated(der.begin(), der.end() - 1);
  PFData trailing = der;
  trailing.push_back(0);
  PFData flipped = der;
  // In an encoded certificate of 256 to 65535 bytes the outer header takes four bytes, so index 4
  // is the tag of the sequence inside it: 0x30 becomes 0xCF, while the total length stays right.
  flipped[4] ^= 0xFF;
  for (const PFData& data : std::vector<PFData>{
           {}, PFDataFromString("-----BEGIN CERTIFICATE-----"), PFData(300, 0x30), truncated, trailing, flipped}) {
    // Declared inside the loop so that every input has to set its own error; one left from an
    // earlier input would hide a missing report.
    PFErrorRef error;
    EXPECT_FALSE(keychain.makeCertificateWithData(data, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidCertificateData));
  }
}

TEST_F(LSKKeychainTest, GenericPasswordRoundTripAndUpdate) {
  auto keychain = LSKKeychainProvider(directory).keychain();
  PFErrorRef error;
  EXPECT_FALSE(keychain->genericPasswordForServiceAccount("svc", "acct", &error));
  // A missing password gives an empty result and leaves the error null, whereas an unreadable one
  // sets it. Callers need the error to tell the two apart.
  EXPECT_FALSE(error);  // absence is not an error

  ASSERT_TRUE(keychain->addGenericPassword("svc", "acct", PFDataFromString("one"), &error));
  // Adding never overwrites. The refused "two" leaves "one" in place, as the read after a restart
  // confirms; changing a value takes updateGenericPassword.
  EXPECT_FALSE(keychain->addGenericPassword("svc", "acct", PFDataFromString("two"), &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isErrorWithDomainCode(PFOSStatusErrorDomain, kLSKKeychainDuplicateItemStatus));
  // Service and account both name the item; "svc"+"acct" must not meet "svca"+"cct".
  ASSERT_TRUE(keychain->addGenericPassword("svca", "cct", PFDataFromString("other")));

  EXPECT_EQ(restartedKeychain()->genericPasswordForServiceAccount("svc", "acct"), PFDataFromString("one"));
  ASSERT_TRUE(keychain->updateGenericPassword("svc", "acct", PFDataFromString("three"), &error));
  EXPECT_EQ(restartedKeychain()->genericPasswordForServiceAccount("svc", "acct"), PFDataFromString("three"));
  EXPECT_EQ(keychain->genericPasswordForServiceAccount("svca", "cct"), PFDataFromString("other"));

  // Cleared because it may still hold the duplicate-item error from above, which would satisfy the
  // null check below without the update having reported anything.
  error.reset();
  EXPECT_FALSE(keychain->updateGenericPassword("svc", "nobody", PFDataFromString("x"), &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isErrorWithDomainCode(PFOSStatusErrorDomain, kLSKKeychainItemNotFoundStatus));

  EXPECT_TRUE(keychain->removeGenericPassword("svc", "acct"));
  EXPECT_FALSE(keychain->genericPasswordForServiceAccount("svc", "acct"));
  error.reset();
  EXPECT_FALSE(keychain->removeGenericPassword("svc", "acct", &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isErrorWithDomainCode(PFOSStatusErrorDomain, kLSKKeychainItemNotFoundStatus));
}

// Overwrites the files behind the keychain's back, one for the password and one for the identity,
// then reads both. The outcome must differ from absence: a decode status in the error, and a line
// in the log.
TEST_F(LSKKeychainTest, CorruptItemFileAnswersNothingAndIsReported) {
  auto keychain = LSKKeychainProvider(directory).keychain();
  ASSERT_TRUE(keychain->addGenericPassword("svc", "acct", PFDataFromString("one")));
  auto id = keychain->addIdentityToAccessGroup(*keychainTestIdentity(*keychain, "x"), kGroup);
  ASSERT_TRUE(id);
  const auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(directory);
  ASSERT_TRUE(names);
  for (const auto& name : *names)
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("garbage"),
                                                                    PFPathByAppendingComponent(directory, name), 0600));
  // Begins only after the files are spoiled, so the captured message belongs to the lookups that
  // follow.
  PFLogCapture capture;
  EXPECT_FALSE(keychain->identityWithPersistentID(*id));
  PFErrorRef error;
  EXPECT_FALSE(keychain->genericPasswordForServiceAccount("svc", "acct", &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isErrorWithDomainCode(PFOSStatusErrorDomain, kLSKKeychainDecodeStatus));
  EXPECT_TRUE(capture.contains("cannot be read back"));
}

TEST_F(LSKKeychainTest, SecretsNeverReachLogsOrDescriptions) {
  const std::string secret = "correct horse battery staple";
  // Started before the keychain is opened, so that making, adding, reading and updating are all
  // recorded.
  PFLogCapture capture;  // everything, down to debug
  auto keychain = LSKKeychainProvider(directory).keychain();
  auto identity = keychainTestIdentity(*keychain, "leader: secret-test");
  auto id = keychain->addIdentityToAccessGroup(*identity, kGroup);
  ASSERT_TRUE(id);
  auto keyID = keychain->addPrivateKeyToAccessGroup(*identity->privateKey(), "");
  ASSERT_TRUE(keychain->addGenericPassword("svc", "acct", PFDataFromString(secret)));
  keychain->genericPasswordForServiceAccount("svc", "acct");
  // The new value still contains the old one, so a single search for the secret catches a leak of
  // either.
  EXPECT_TRUE(keychain->updateGenericPassword("svc", "acct", PFDataFromString(secret + "!")));
  keychain->identityWithPersistentID(*id);

  // A reference into the identity's own key, so identity has to stay alive until the last
  // comparison.
  const PFData& key = identity->privateKey()->dataRepresentation();
  // The key's own bytes, in the forms a careless log line would use.
  const std::vector<std::string> forbidden = {secret, PFHexEncode(key), PFBase64Encode(key),
                                              PFStringFromData(PFData(key.end() - 32, key.end()))};
  std::vector<std::string> texts = {identity->description(),
                                    identity->privateKey()->description(),
                                    keychain->privateKeyWithPersistentID(*keyID)->description(),
                                    keychain->identityWithPersistentID(*id)->description(),
                                    keychain->description(),
                                    PFValue(PFValue::ObjectRef(identity)).description()};
  // Collected after the descriptions above, so that log lines written by the lookups made there
  // are searched as well.
  for (const auto& record : capture.records()) texts.push_back(record.message);
  // File names carry neither the service's secret nor the key.
  const auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(directory, true);
  ASSERT_TRUE(names);
  for (const auto& name : *names) texts.push_back(name);
  for (const auto& text : texts)
    for (const auto& bad : forbidden) EXPECT_EQ(text.find(bad), std::string::npos) << text;
}

}  // namespace

namespace {

// Places items inside the group, in another group and in none, then checks that a listing by group
// returns exactly the matching ones, identities and certificates alike.
TEST_F(LSKKeychainTest, ItemsAreFoundByTheirAccessGroup) {
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto identity = keychainTestIdentity(*keychain, "member: S1");
  auto inGroup = keychain->addCertificateToAccessGroup(*identity->certificate(), kGroup);
  auto identityItem = keychain->addIdentityToAccessGroup(*identity, kGroup);
  auto elsewhere = keychain->addCertificateToAccessGroup(*identity->certificate(), "org.example.other");
  auto keyWithoutGroup = keychain->addPrivateKeyToAccessGroup(*identity->privateKey(), "");
  ASSERT_TRUE(inGroup && identityItem && elsewhere && keyWithoutGroup);
  // The service name equals the group on purpose: a password must not be listed as an item of the
  // group because of it.
  ASSERT_TRUE(keychain->addGenericPassword(kGroup, "account", PFData{1, 2, 3}));

  std::vector<PFData> expected{*inGroup, *identityItem};
  // The listing comes back ordered by ID, not in the order of adding, so the expected IDs are
  // sorted to match.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(restartedKeychain()->persistentIDsOfItemsInAccessGroup(kGroup), expected);
  EXPECT_EQ(keychain->persistentIDsOfItemsInAccessGroup("org.example.other"), std::vector<PFData>{*elsewhere});
  // An empty group selects only the items stored without one; it is not a wildcard for all groups.
  EXPECT_EQ(keychain->persistentIDsOfItemsInAccessGroup(""), std::vector<PFData>{*keyWithoutGroup});

  ASSERT_TRUE(keychain->removeItemWithPersistentID(*inGroup));
  EXPECT_EQ(keychain->persistentIDsOfItemsInAccessGroup(kGroup), std::vector<PFData>{*identityItem});
  // Listing a keychain whose folder was never created gives an empty list, so callers need not
  // create it first.
  EXPECT_TRUE(
      LSKKeychainProvider(directory + "-never-made").keychain()->persistentIDsOfItemsInAccessGroup(kGroup).empty());
}

}  // namespace
