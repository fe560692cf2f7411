#pragma once
// The metadata of an agenda package ("Info.plist"): the title, who first
// wrote the file (app, framework build, platform, operating-system build) and
// the format version. The creator fields are set only for a new file; an
// update changes the title alone. Keys: "version", "creatorBundleIdentifier",
// "creatorBuildTag", "creatorPlatform", "creatorOSBuildVersion" (required)
// and "title" (a missing or mistyped title reads as the default agenda name).

#include <cstdint>
#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaVersion.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"

class MXKMutableAgendaMetadata;

// The title of an agenda that has none: the localized "My Agenda".
std::string MXKDefaultAgendaName();

class MXKAgendaMetadata : public MXKDictionaryCodableObject {
 public:
  // Metadata of a new file made here.
  MXKAgendaMetadata();
  MXKAgendaMetadata(MXKAgendaVersionRef version, std::string creatorBundleIdentifier, std::string creatorBuildTag,
                    std::uint64_t creatorPlatform, std::string creatorOSBuildVersion, std::string title);
  // Copy initialiser: the version object is shared.
  explicit MXKAgendaMetadata(const MXKAgendaMetadata& metadata);
  explicit MXKAgendaMetadata(PFCoder& coder);

  static std::shared_ptr<MXKAgendaMetadata> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const MXKAgendaVersionRef& version() const { return version_; }
  const std::string& creatorBundleIdentifier() const { return creatorBundleIdentifier_; }
  const std::string& creatorBuildTag() const { return creatorBuildTag_; }
  std::uint64_t creatorPlatform() const { return creatorPlatform_; }
  const std::string& creatorOSBuildVersion() const { return creatorOSBuildVersion_; }
  const std::string& title() const { return title_; }

  std::shared_ptr<MXKAgendaMetadata> copy() const;
  std::shared_ptr<MXKMutableAgendaMetadata> mutableCopy() const;
  std::shared_ptr<MXKMutableAgendaMetadata> mutableMetadata() const { return mutableCopy(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  MXKAgendaVersionRef version_;
  std::string creatorBundleIdentifier_;
  std::string creatorBuildTag_;
  std::uint64_t creatorPlatform_ = 0;
  std::string creatorOSBuildVersion_;
  std::string title_;
};

class MXKMutableAgendaMetadata : public MXKAgendaMetadata {
 public:
  using MXKAgendaMetadata::MXKAgendaMetadata;
  explicit MXKMutableAgendaMetadata(const MXKAgendaMetadata& metadata) : MXKAgendaMetadata(metadata) {}
  explicit MXKMutableAgendaMetadata(PFCoder& coder) : MXKAgendaMetadata(coder) {}
  void setTitle(std::string title) { title_ = std::move(title); }
};
