/*
 * Publishes and reads the blanked flag as the state kept under a notify name.
 */
#include "platform/foundation/PFScreenBlanking.h"

PFNotify::Status PFPostScreenBlanked(bool blanked, const char* name) {
  int token = -1;
  if (auto status = PFNotify::registerCheck(name, &token); status != PFNotify::StatusOK) return status;
  auto status = PFNotify::setState(token, blanked ? 1 : 0);
  // Set before posting, since observers read the state on each post; a failed set posts nothing.
  if (status == PFNotify::StatusOK) status = PFNotify::post(name);
  PFNotify::cancel(token);
  return status;
}

PFNotify::Status PFReadScreenBlanked(int token, bool* blanked) {
  std::uint64_t state = 0;
  const auto status = PFNotify::getState(token, &state);
  if (status == PFNotify::StatusOK && blanked) *blanked = state != 0;
  return status;
}
