#pragma once
// Answers whether managed features are restricted on this computer.

#include <memory>
#include <string>

#include "platform/lessonarykit/configuration/LSKRestrictions.h"

class LSKFeatureDataStoreProtocol {
 public:
  virtual ~LSKFeatureDataStoreProtocol() = default;
  // The restriction of a feature named by LSKRestrictions.
  virtual LSKRestrictionValue boolRestrictionForFeature(const std::string& feature) const = 0;
};

// Reads LSKRestrictionsFileName in the configuration folder on each question,
// so a changed file counts at once: a feature set to true is Allowed, false
// NotAllowed; an absent feature, another kind of value, or a missing or
// unreadable file is NotSet.
class LSKFileFeatureDataStore : public LSKFeatureDataStoreProtocol {
 public:
  // The file in LSKConfigurationDirectory() as it is when asked.
  LSKFileFeatureDataStore() = default;
  explicit LSKFileFeatureDataStore(std::string path) : path_(std::move(path)) {}

  LSKRestrictionValue boolRestrictionForFeature(const std::string& feature) const override;

 private:
  std::string path_;
};
