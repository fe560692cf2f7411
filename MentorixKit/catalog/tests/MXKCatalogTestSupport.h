#pragma once
// Fixtures of the catalog tests: a fresh home with the primitives set up,
// keychain items with chosen validity, and archives written key by key
// under a chosen class name (to stand for archives of older versions).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/testing/PFForgedPayload.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace mxk_catalog_test {

class CatalogTest : public testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  LSKKeychainRef keychain() const { return LSKKeychainProvider::sharedProvider().keychain(); }

  // An identity in the keychain, valid from `start` (seconds from now) for `duration` seconds.
  PFData addIdentity(const std::string& commonName, double start = -60, double duration = 365 * 86400.0) {
    LSKIdentityConfiguration configuration(commonName);
    configuration.setValidityStartDate(PFDate::now().dateByAddingTimeInterval(start));
    configuration.setValidityInterval(duration);
    auto identity = keychain()->makeIdentityWithConfiguration(configuration);
    EXPECT_NE(identity, nullptr);
    auto id = keychain()->addIdentityToAccessGroup(*identity, "com.vorel.lessonary");
    EXPECT_TRUE(id.has_value());
    return id.value_or(PFData());
  }
  // A certificate item of its own, as a student's anchor.
  PFData addCertificate(double start = -60, double duration = 365 * 86400.0, const std::string& name = "member: s") {
    LSKIdentityConfiguration configuration(name);
    configuration.setValidityStartDate(PFDate::now().dateByAddingTimeInterval(start));
    configuration.setValidityInterval(duration);
    auto identity = keychain()->makeIdentityWithConfiguration(configuration);
    auto id = keychain()->addCertificateToAccessGroup(*identity->certificate(), "com.vorel.lessonary");
    EXPECT_TRUE(id.has_value());
    return id.value_or(PFData());
  }

  PFTestHome home_;
};

// Writes the given entries as the coded form of `name`, which must be a
// registered class; stands for what another version of the class wrote.
using RawArchiveObject = PFForgedPayload;

template <class T>
std::shared_ptr<T> decodeRaw(const std::string& name, PFValue::Dictionary entries, PFErrorRef* error = nullptr) {
  auto data = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<RawArchiveObject>(name, std::move(entries)),
                                                          error);
  if (!data) return nullptr;
  return PFKeyedUnarchiver::unarchiveObjectOfClass<T>(*data, error);
}

template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  EXPECT_TRUE(data.has_value()) << PFVerboseDescription(error);
  if (!data) return nullptr;
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<T>(*data, &error);
  EXPECT_NE(decoded, nullptr) << PFVerboseDescription(error);
  return decoded;
}

}  // namespace mxk_catalog_test
