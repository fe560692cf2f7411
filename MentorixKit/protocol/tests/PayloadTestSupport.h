#pragma once
// Helpers for payload tests: a coder that records what a payload writes, a
// forged payload that writes whatever entries a test gives under any class
// name (as a peer could), and archive round trips.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/testing/PFForgedPayload.h"

// The entries one encodeWithCoder writes, by key, with their kind.
class RecordingCoder : public PFCoder {
 public:
  struct Entry {
    bool native = false;
    PFValue value;
  };
  bool isDecoding() const override { return false; }
  void encodeValue(const PFValue& value, std::string_view key) override { entries[std::string(key)] = {false, value}; }
  void encodeBool(bool value, std::string_view key) override { entries[std::string(key)] = {true, PFValue(value)}; }
  void encodeInt64(std::int64_t value, std::string_view key) override {
    entries[std::string(key)] = {true, PFValue(value)};
  }
  void encodeDouble(double value, std::string_view key) override { entries[std::string(key)] = {true, PFValue(value)}; }

  std::map<std::string, Entry> entries;
};

inline std::map<std::string, RecordingCoder::Entry> recordedEntries(const PFObject& object) {
  RecordingCoder coder;
  object.encodeWithCoder(coder);
  return coder.entries;
}

// Archives as class `name` with exactly `entries` (object entries).
using ForgedPayload = PFForgedPayload;

inline PFData archive(const std::shared_ptr<PFObject>& object) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  if (!data) throw std::runtime_error(PFVerboseDescription(error, "archive failed"));
  return *data;
}

inline std::shared_ptr<PFObject> unarchive(const PFData& data, PFErrorRef* error = nullptr) {
  return PFKeyedUnarchiver::unarchiveObjectOfClasses({"KXTTaskRequest", "KXTTaskResultObject"}, data, error);
}
