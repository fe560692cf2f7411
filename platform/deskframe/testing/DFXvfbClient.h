#pragma once
// Another program on a test's X server: it maps and unmaps windows of its
// own and changes the output's mode through RandR, as a user's other
// programs and a display settings panel would. Each call returns once the
// server has done it.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFGeometry.h"

class DFXvfbClient {
 public:
  // Nothing when the display does not answer.
  static std::unique_ptr<DFXvfbClient> connect(const std::string& display);
  ~DFXvfbClient();

  // A plain window of this client (white) shown at the rectangle; its id.
  unsigned long mapWindow(PFRect frame);
  void unmapWindow(unsigned long window);

  // Makes a mode of the size, adds it to the first connected output and
  // drives that output's CRTC with it at the origin. The error when the
  // server refused a step.
  std::optional<std::string> setOutputMode(PFPoint origin, PFSize size);

  struct State;

 private:
  explicit DFXvfbClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
