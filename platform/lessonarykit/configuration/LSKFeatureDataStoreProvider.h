#pragma once
// Makes the feature data store the process uses.

#include <memory>

#include "platform/lessonarykit/configuration/LSKFeatureDataStore.h"

class LSKFeatureDataStoreProvider {
 public:
  // A new store over the restrictions file of the configuration folder.
  std::shared_ptr<LSKFeatureDataStoreProtocol> makeFeatureDataStore() const;
};
