/*
 * Builds prefix matching and hashing on the platform's folding and SHA-1 functions.
 */
#include "platform/lessonarykit/LSKStringAdditions.h"

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFStringServices.h"

bool lsk_hasCaseInsensitivePrefix(std::string_view string, std::string_view prefix) {
  if (prefix.empty()) return true;
  // Folding comes before comparing because it can change lengths: "straß" becomes "strass", which
  // starts "strasse".
  return PFFoldedString(string).starts_with(PFFoldedString(prefix));
}

std::string lsk_sha1Hash(std::string_view string) { return PFSHA1Hex(string); }
