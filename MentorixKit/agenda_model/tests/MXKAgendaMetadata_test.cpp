/*
 * Checks agenda metadata, its version and bookmark URLs: reading and writing dictionaries,
 * equality, and archiving. Much of it turns on one unrecognized key, which survives the dictionary
 * form and the mutable copy but is left out of archives and ignored by equality. The bookmark test
 * also installs the primitives and works on a real file.
 */
#include <gtest/gtest.h>

#include "MentorixKit/agenda_model/MXKAgendaMetadata.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

// These values have to match those of a default-constructed `MXKAgendaVersion`, because later
// tests compare the two.
PFValue::Dictionary versionForm() {
  return {{"compatibilityVersion", 1}, {"TabrixMinimumAppVersion", "3.6"}, {"VarnixMinimumAppVersion", "2.6"}};
}

// The last entry is a key the metadata does not know, there to show where such keys are kept and
// where they are dropped.
PFValue::Dictionary infoForm() {
  return {{"version", versionForm()},
          {"creatorBundleIdentifier", "com.vorel.lessonary"},
          {"creatorBuildTag", "7"},
          {"creatorPlatform", 2},
          {"creatorOSBuildVersion", "24A1"},
          {"title", "Fractions"},
          {"fromANewerVersion", "x"}};
}

}  // namespace

TEST(MXKAgendaMetadata, ReadsAndWritesInfoDictionaries) {
  auto metadata = MXKAgendaMetadata::initWithDictionary(infoForm());
  ASSERT_TRUE(metadata);
  // The whole form comes back, including the unrecognized key.
  EXPECT_EQ(metadata->dictionaryValue(), infoForm());
  EXPECT_EQ(metadata->title(), "Fractions");

  // The title is the one known key that may be missing: it falls back to "My Agenda", and the
  // fallback is written out like a real title.
  auto untitled = infoForm();
  untitled.erase("title");
  auto read = MXKAgendaMetadata::initWithDictionary(untitled);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title(), "My Agenda");
  EXPECT_EQ(read->dictionaryValue()["title"], PFValue("My Agenda"));

  for (const char* required :
       {"version", "creatorBundleIdentifier", "creatorBuildTag", "creatorPlatform", "creatorOSBuildVersion"}) {
    auto missing = infoForm();
    missing.erase(required);
    EXPECT_FALSE(MXKAgendaMetadata::initWithDictionary(missing)) << required;
  }
  auto textVersion = infoForm();
  // The compatibility version is the text "1" here, not the number 1. An unreadable version makes
  // the whole metadata unreadable.
  textVersion["version"] = PFValue::dictionary(
      {{"compatibilityVersion", "1"}, {"TabrixMinimumAppVersion", "3.6"}, {"VarnixMinimumAppVersion", "2.6"}});
  EXPECT_FALSE(MXKAgendaMetadata::initWithDictionary(textVersion));
}

TEST(MXKAgendaMetadata, EqualityAndTheMutableTwin) {
  auto a = MXKAgendaMetadata::initWithDictionary(infoForm());
  auto b = MXKAgendaMetadata::initWithDictionary(infoForm());
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());

  // The mutable object starts out equal to `a`. Renaming it makes them differ, so the change does
  // not reach `a`.
  auto renamed = a->mutableMetadata();
  EXPECT_TRUE(renamed->isEqual(*a));
  renamed->setTitle("Decimals");
  EXPECT_FALSE(renamed->isEqual(*a));
  EXPECT_EQ(renamed->creatorBuildTag(), "7") << "creator fields stay";
  EXPECT_EQ(renamed->dictionaryValue()["fromANewerVersion"], PFValue("x"));

  // A version made in code with the same values as one read from a file is
  // the same version.
  MXKAgendaMetadata made(std::make_shared<MXKAgendaVersion>(), "com.vorel.lessonary", "7", 2, "24A1", "Fractions");
  // `a` carries the unrecognized key and `made` does not, yet they are equal: extra keys take no
  // part in the comparison.
  EXPECT_TRUE(made.isEqual(*a));
}

TEST(MXKAgendaVersion, ComparesItsFields) {
  MXKAgendaVersion current;
  MXKAgendaVersion other;
  MXKAgendaVersion older(0, "3.0", "2.0");
  auto read = MXKAgendaVersion::initWithDictionary(versionForm());
  ASSERT_TRUE(read);
  EXPECT_TRUE(current.isEqual(other));
  EXPECT_FALSE(current.isEqual(older)) << "versions made in code differ when their fields do";
  EXPECT_TRUE(read->isEqual(current));
  EXPECT_EQ(read->hash(), current.hash());
  EXPECT_EQ(current.dictionaryValue(), versionForm());
}

TEST(MXKAgendaMetadata, ArchiveCarriesTheFieldsOnly) {
  auto metadata = MXKAgendaMetadata::initWithDictionary(infoForm());
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(metadata, &error);
  ASSERT_TRUE(data);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKAgendaMetadata>(*data, &error);
  ASSERT_TRUE(decoded) << (error ? error->description() : "");
  // Equality holds although the extra key is gone, so the next line has to look for that key
  // itself.
  EXPECT_TRUE(decoded->isEqual(*metadata));
  EXPECT_FALSE(decoded->dictionaryValue().contains("fromANewerVersion"));
}

TEST(MXKBookmarkURL, DictionaryFormAndResolution) {
  EXPECT_FALSE(MXKBookmarkURL::initWithDictionary({{"data", PFData{1}}})) << "the key is \"Data\"";
  auto read = MXKBookmarkURL::initWithDictionary({{"Data", PFData{1, 2}}});
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(MXKBookmarkURL(PFData{1, 2})));
  EXPECT_EQ(read->copy().get(), read.get());

  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  // LESSONARY_HOME has to be set before this runs, because a `std::string` cannot be built from a
  // null pointer.
  const std::string path = std::string(getenv("LESSONARY_HOME")) + "/bookmarked.txt";
  ASSERT_TRUE(MXK::P());
  // An empty file is enough, since the bookmark is checked only by the path it resolves to.
  FILE* file = fopen(path.c_str(), "w");
  ASSERT_TRUE(file);
  fclose(file);
  PFErrorRef error;
  auto bookmark = MXKBookmarkURL::initWithURL(PFURL::fileURLWithPath(path), &error);
  ASSERT_TRUE(bookmark) << (error ? error->description() : "");
  auto resolved = bookmark->URLWithError(&error);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path(), path);
  // The empty bookmark can be created but leads nowhere: resolving it gives no URL, and an error
  // is expected.
  EXPECT_FALSE(MXKBookmarkURL::emptyURL()->URLWithError(&error));
  EXPECT_TRUE(error);
}
