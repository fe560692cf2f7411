/*
 * Builds a list of named corruptions, each a callable that takes an item's path and leaves
 * something unusable there. Those that write bytes share one helper, which replaces the whole file
 * with mode 0600, so the content is wrong but the permissions are not; the last one puts a
 * directory at the path instead. The callables use fatal gtest assertions, so they belong inside a
 * running test, and a failed assertion leaves only the function it stands in.
 */
#pragma once
// The ways a keychain identity item can be damaged on disk, for the tests
// of whoever depends on one: each is written over the item file (or, for
// the folder, in its place).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPropertyList.h"

namespace mxk_test {

struct IdentityItemDamage {
  const char* name;
  std::function<void(const std::string& path)> apply;
};

inline std::vector<IdentityItemDamage> identityItemDamages() {
  auto write = [](const std::string& path, const PFData& bytes) {
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(bytes, path, 0600));
  };
  auto plist = [](const PFValue& value) {
    return PFPropertyList::dataWithPropertyList(value, PFPropertyListFormat::Binary).value();
  };
  return {
      {"truncated",
       [=](const std::string& path) {
         // The item must already exist, because its contents are dereferenced unchecked. The
         // halving rounds down: 101 bytes leave the first 50.
         auto bytes = *PFFileManager::defaultManager().contentsAtPath(path);
         write(path, PFData(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
       }},
      {"empty", [=](const std::string& path) { write(path, PFData{}); }},
      {"random",
       [=](const std::string& path) {
         // The seed is fixed, so every run writes the same 700 bytes and a failure can be
         // repeated.
         std::minstd_rand bytes(63);
         PFData noise(700);
         for (auto& byte : noise) byte = static_cast<std::uint8_t>(bytes());
         write(path, noise);
       }},
      {"not a dictionary", [=](const std::string& path) { write(path, plist(PFValue::array({"identity"}))); }},
      {"another kind of item",
       [=](const std::string& path) {
         write(path, plist(PFValue(PFValue::Dictionary{{"class", "genericPassword"}, {"secret", PFData{1, 2}}})));
       }},
      {"wrong values",
       [=](const std::string& path) {
         write(path, plist(PFValue(PFValue::Dictionary{{"class", "identity"},
                                                       {"accessGroup", "com.vorel.lessonary"},
                                                       {"certificate", PFData(64, std::uint8_t{0x30})},
                                                       {"privateKey", PFData(32, std::uint8_t{0x01})}})));
       }},
      {"a folder",
       [](const std::string& path) {
         // The file has to go first, since a directory cannot be created where a file still
         // stands.
         ASSERT_TRUE(PFFileManager::defaultManager().removeItemAtPath(path));
         ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(path, false, 0700));
       }},
  };
}

}  // namespace mxk_test
