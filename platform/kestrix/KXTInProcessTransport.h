#pragma once
// One end of a connected pair of transports inside one process. A frame sent
// on one end arrives at the other on a later turn of the main loop; closing
// one end ends the other (after the frames already sent).

#include <memory>
#include <string>

#include "platform/kestrix/KXTTransport.h"

class KXTInProcessTransport : public KXTTransport {
 public:
  explicit KXTInProcessTransport(std::string name) : name_(std::move(name)) {}
  // An end released without close() ends the other end.
  ~KXTInProcessTransport() override;

  // Two new connected ends.
  static void makePair(std::shared_ptr<KXTInProcessTransport>* first, std::shared_ptr<KXTInProcessTransport>* second);

  std::string name() const override { return name_; }

 protected:
  void startReading() override {}
  void writeFrame(PFData frame) override;
  void closeConnection() override;

 private:
  std::string name_;
  std::weak_ptr<KXTInProcessTransport> peer_;
};
