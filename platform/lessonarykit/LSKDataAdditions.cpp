#include "platform/lessonarykit/LSKDataAdditions.h"

#include "platform/foundation/PFCrypto.h"

std::string lsk_hexString(const PFData& data) { return PFHexEncode(data); }
