/*
 * Tests the record that holds a teacher's active and staged identity by persistent ID, while the
 * certificates themselves live in the keychain. The central call is the refresh: depending on the
 * date and on what the keychain still holds, it stages a successor, promotes it, makes a new
 * identity or leaves things alone, and returns whether the record changed. Tests create a record,
 * move a manual clock or harm the keychain item, refresh, and compare the record with the
 * keychain. The last tests cover archiving, older archive keys and the dictionary form.
 */
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/protocol/tests/MXKIdentityItemDamage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFPath.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKDateAdditions.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

// "Now" is a fixed date moved by the manual clock.
class ManualClockDateProvider : public MXKDateProviding {
 public:
  // The clock's present reading is subtracted once here and added back on each call, so the first
  // date equals the real time at construction. If the clock reads 100 then and is advanced by 5,
  // the origin is real time minus 100 and the provider returns real time plus 5.
  explicit ManualClockDateProvider(PFScopedManualClock& clock)
      : clock_(clock), origin_(PFDate::now().dateByAddingTimeInterval(-clock.clock().now())) {}
  PFDate now() override { return origin_.dateByAddingTimeInterval(clock_.clock().now()); }

 private:
  // Held by reference, so the clock must outlive the provider.
  PFScopedManualClock& clock_;
  PFDate origin_;
};

// Tests go through the shared keychain, and the helpers look certificates up there by persistent
// ID.
class MXKPrivateIdentityTest : public ::testing::Test {
 protected:
  LSKKeychainRef keychain() { return LSKKeychainProvider::sharedProvider().keychain(); }
  // Gives null both for an absent ID and for an ID the keychain has no identity for, so one check
  // covers both.
  LSKCertificateRef certificate(const std::optional<PFData>& id) {
    if (!id) return nullptr;
    auto identity = keychain()->identityWithPersistentID(*id);
    return identity ? identity->certificate() : nullptr;
  }
  // This and the next helper dereference the certificate unchecked: call them only while the
  // identity is still in the keychain.
  PFDate start(const std::optional<PFData>& id) { return certificate(id)->validityDateInterval().startDate(); }
  PFDate end(const std::optional<PFData>& id) { return certificate(id)->validityDateInterval().endDate(); }
  // Moves "now" to the given date.
  void moveTo(PFDate date) { clock.advance(date.timeIntervalSinceDate(dates.now())); }

  // Members are built in this order: the clock must exist before the date provider, which reads it
  // in its constructor.
  PFTestHome home;
  PFScopedManualClock clock;
  ManualClockDateProvider dates{clock};
};

TEST_F(MXKPrivateIdentityTest, FreshRecordHoldsANewActiveIdentityInTheTeacherGroup) {
  auto record = MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("T-42", &dates);
  ASSERT_TRUE(record->activeIdentityPersistentID());
  EXPECT_FALSE(record->stagedIdentityPersistentID());
  auto cert = certificate(record->activeIdentityPersistentID());
  ASSERT_TRUE(cert);
  ASSERT_EQ(cert->commonNames().size(), 1u);
  // Only the start of the name is fixed, as what follows differs between identities; a search
  // limited to position 0 that returns 0 means "starts with".
  EXPECT_EQ(cert->commonNames()[0].rfind("leader: T-42 ", 0), 0u) << cert->commonNames()[0];
  EXPECT_EQ(keychain()->accessGroupOfItemWithPersistentID(*record->activeIdentityPersistentID()),
            std::string("com.vorel.lessonary"));
  // Two identities never share a common name.
  auto other = MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("T-42", &dates);
  EXPECT_NE(certificate(other->activeIdentityPersistentID())->commonNames(), cert->commonNames());
}

TEST_F(MXKPrivateIdentityTest, RotationOverTheCertificateLife) {
  auto record = MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("T-1", &dates);
  const auto first = record->activeIdentityPersistentID();
  ASSERT_TRUE(first);

  // Early in the life nothing changes.
  clock.advance(LSKDayInterval);
  // The result tells whether the record changed, so false here means neither ID was touched.
  EXPECT_FALSE(record->refreshIdentities(&dates));

  // Half a year in, a successor is staged once.
  moveTo(start(first).dateByAddingTimeInterval(LSKHalfYearInterval - 1));
  // This is one second short of half a year. The two-second step that follows lands one second
  // past it, which pins the threshold from both sides.
  EXPECT_FALSE(record->refreshIdentities(&dates));
  clock.advance(2);
  EXPECT_TRUE(record->refreshIdentities(&dates));
  const auto staged = record->stagedIdentityPersistentID();
  ASSERT_TRUE(staged);
  EXPECT_EQ(record->activeIdentityPersistentID(), first);
  // A successor is already staged, so a second refresh must not stage another.
  EXPECT_FALSE(record->refreshIdentities(&dates));

  // Just over a day before the end the old one still serves ...
  moveTo(end(first).dateByAddingTimeInterval(-LSKDayInterval - 1));
  // Now one day and one second before the end; after the two-second step, one second less than a
  // day remains and the switch is due.
  EXPECT_FALSE(record->refreshIdentities(&dates));
  // ... then the successor takes over and the old identity leaves the keychain.
  clock.advance(2);
  EXPECT_TRUE(record->refreshIdentities(&dates));
  EXPECT_EQ(record->activeIdentityPersistentID(), staged);
  EXPECT_FALSE(record->stagedIdentityPersistentID());
  // Promotion also deletes the old item, so an ID saved before the switch no longer finds
  // anything.
  EXPECT_EQ(keychain()->identityWithPersistentID(*first), nullptr);
  EXPECT_NE(keychain()->identityWithPersistentID(*staged), nullptr);
  EXPECT_FALSE(record->refreshIdentities(&dates));
}

TEST_F(MXKPrivateIdentityTest, MissingActiveIdentityIsReplaced) {
  // With a valid staged identity, that one takes over.
  auto record = MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("T-1", &dates);
  auto first = *record->activeIdentityPersistentID();
  moveTo(start(first).dateByAddingTimeInterval(LSKHalfYearInterval + 1));
  record->refreshIdentities(&dates);
  auto staged = record->stagedIdentityPersistentID();
  ASSERT_TRUE(staged);
  // Removing the item behind the record's back leaves it with an ID that leads nowhere. The date
  // is far from the end of the certificate, so the promotion below comes from the missing item and
  // not from age.
  ASSERT_TRUE(keychain()->removeItemWithPersistentID(first));
  EXPECT_TRUE(record->refreshIdentities(&dates));
  EXPECT_EQ(record->activeIdentityPersistentID(), staged);

  // Without one, a new identity is made.
  auto lone = std::make_shared<MXKPrivateIdentity>(PFData{1, 2, 3}, std::nullopt, "T-2");
  EXPECT_TRUE(lone->refreshIdentities(&dates));
  ASSERT_TRUE(lone->activeIdentityPersistentID());
  EXPECT_NE(*lone->activeIdentityPersistentID(), (PFData{1, 2, 3}));
  EXPECT_TRUE(certificate(lone->activeIdentityPersistentID()));
}

TEST_F(MXKPrivateIdentityTest, ADamagedItemIsKeptAsideAndTheReplacementReported) {
  for (const auto& damage : mxk_test::identityItemDamages()) {
    SCOPED_TRACE(damage.name);
    auto record = MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("T-7", &dates);
    const PFData damaged = *record->activeIdentityPersistentID();
    // An item's file is named after its persistent ID in hex, so an ID of bytes 01 02 would be
    // stored as "0102.item".
    const std::string name = PFHexEncode(damaged) + ".item";
    const std::string path = PFPathByAppendingComponent(keychain()->directory(), name);
    damage.apply(path);
    // Read after the damage, as these are the bytes that must survive the move. There may be none,
    // when the damage leaves a directory in the file's place.
    const auto bytes = PFFileManager::defaultManager().contentsAtPath(path);

    PFErrorRef reason;
    EXPECT_TRUE(record->refreshIdentities(&dates, &reason));
    ASSERT_NE(reason, nullptr);
    ASSERT_TRUE(record->activeIdentityPersistentID());
    EXPECT_NE(*record->activeIdentityPersistentID(), damaged);
    EXPECT_TRUE(certificate(record->activeIdentityPersistentID())) << "a new identity serves";
    // The damaged item is kept under a name that says so, with its bytes.
    const auto kept = reason->userInfoValue(LSKKeychainKeptItemPathKey).stringValue();
    ASSERT_NE(kept, nullptr) << PFVerboseDescription(reason);
    // The kept name extends the old one, so the item can still be traced to its ID; what follows
    // the prefix is left open.
    EXPECT_EQ(PFLastPathComponent(*kept).rfind(name + ".unreadable-", 0), 0u) << *kept;
    EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(path));
    if (bytes) {
      EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(*kept), bytes);
    }
    else EXPECT_TRUE(std::filesystem::is_directory(*kept));
    // Once replaced, the record is steady again: nothing more to report.
    reason = nullptr;
    EXPECT_FALSE(record->refreshIdentities(&dates, &reason));
    EXPECT_EQ(reason, nullptr);
  }
}

TEST_F(MXKPrivateIdentityTest, AnItemThatCannotBeReadForAPassingReasonIsNeverReplaced) {
  auto record = MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("T-8", &dates);
  const PFData active = *record->activeIdentityPersistentID();
  const std::string path = PFPathByAppendingComponent(keychain()->directory(), PFHexEncode(active) + ".item");
  const auto bytes = PFFileManager::defaultManager().contentsAtPath(path);
  ASSERT_TRUE(bytes);
  // Out of descriptors while the refresh reads the item. The sanitizers'
  // type checks open a pipe of their own the first time they meet a type,
  // which they could not do then: the read failure's error is checked once
  // before, so that the check below meets no type it has not seen, whichever
  // tests ran before this one.
  const PFErrorRef passing = PFError::errorWithDomain(
      PFOSStatusErrorDomain, kLSKKeychainIOStatus, {{PFUnderlyingErrorKey, PFErrorValue(PFFileError(EMFILE, path))}});
  // The refresh can only be expected to hold back if this kind of error counts as passing, so the
  // test stops here otherwise.
  ASSERT_TRUE(LSKKeychainErrorIsPassing(passing)) << PFVerboseDescription(passing);
  // Starts at the value the test does not want, so the later check rests on what the refresh
  // returned.
  bool changed = true;
  PFErrorRef reason;
  {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Lowering the soft limit keeps the number of descriptors needed to run out small. The hard
    // limit stays, so the soft one can be raised again afterwards.
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    // Opens until the first failure, which leaves no descriptor free for the refresh.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    // Saved at once, because later calls may overwrite errno.
    const int exhausted = errno;
    changed = record->refreshIdentities(&dates, &reason);
    // The descriptors and the limit are given back before the assertion on the saved errno: a
    // failed ASSERT leaves the test, and would otherwise leave the whole process short of
    // descriptors.
    for (int fd : held) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(exhausted, EMFILE);
  }
  EXPECT_FALSE(changed);
  // A passing failure is not reported as a replacement either.
  EXPECT_EQ(reason, nullptr);
  EXPECT_EQ(record->activeIdentityPersistentID(), active);
  EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(path), bytes) << "kept where it is, as it is";
  EXPECT_TRUE(certificate(record->activeIdentityPersistentID()));
}

TEST_F(MXKPrivateIdentityTest, StagedOnlyRecordPromotesOnRefresh) {
  auto source = MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier("T-3", &dates);
  auto id = source->activeIdentityPersistentID();
  // The ID is borrowed from a complete record so that it names a real keychain item; promotion is
  // then due without any move of the clock.
  MXKPrivateIdentity record(std::nullopt, id, "T-3");
  EXPECT_TRUE(record.refreshIdentities(&dates));
  EXPECT_EQ(record.activeIdentityPersistentID(), id);
  EXPECT_FALSE(record.stagedIdentityPersistentID());
}

// Writes the keys of older archives under the record's class name.
class LegacyPrivateIdentity : public PFObject {
 public:
  // The archive stores this name, so the unarchiver builds the real record class from the old
  // keys.
  std::string className() const override { return "MXKPrivateIdentity"; }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override {
    coder.encodeValue(PFData{1, 1}, "identityPersistentId");
    coder.encodeValue(PFData{2, 2}, "stagedIdentityPersistentId");
    coder.encodeValue("T-9", "mentorixIdentifier");
  }
};

TEST_F(MXKPrivateIdentityTest, CodingRoundTripsAndReadsOlderKeys) {
  // Small invented IDs are enough, as the records are compared with each other and not looked up
  // in the keychain.
  auto original = std::make_shared<MXKPrivateIdentity>(PFData{7}, PFData{8, 9}, "T-5");
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(original, &error);
  ASSERT_TRUE(data) << error->verboseDescription();
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKPrivateIdentity>(*data, &error);
  ASSERT_TRUE(decoded) << error->verboseDescription();
  EXPECT_TRUE(decoded->isEqual(*original));

  auto legacy = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<LegacyPrivateIdentity>(), &error);
  ASSERT_TRUE(legacy) << error->verboseDescription();
  auto old = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKPrivateIdentity>(*legacy, &error);
  ASSERT_TRUE(old) << error->verboseDescription();
  // The two IDs carry different bytes, so a mix-up of active and staged would show.
  EXPECT_EQ(old->activeIdentityPersistentID(), (PFData{1, 1}));
  EXPECT_EQ(old->stagedIdentityPersistentID(), (PFData{2, 2}));
  EXPECT_EQ(old->mentorixIdentifier(), "T-9");
}

TEST_F(MXKPrivateIdentityTest, DictionaryFormLeavesAbsentIDsOut) {
  MXKPrivateIdentity record(PFData{7}, std::nullopt, "T-5");
  auto dictionary = record.dictionaryRepresentation();
  // The staged key must be missing altogether, not present with an empty value.
  EXPECT_EQ(dictionary, (PFValue::Dictionary{{"PersistentId", PFData{7}}, {"MentorixIdentifier", "T-5"}}));
  auto back = MXKPrivateIdentity::instanceFromDictionary(dictionary);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqual(record));
  // The active ID is the single byte 7, so finding that character would mean the raw ID bytes had
  // leaked into the text.
  EXPECT_EQ(record.description().find('\x07'), std::string::npos);
}

}  // namespace
