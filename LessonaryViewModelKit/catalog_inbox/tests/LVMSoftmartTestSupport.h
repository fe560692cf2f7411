/*
 * Builds what a lookup test needs: JSON text for one result and for a whole answer, PNG bytes for
 * an icon, and a provider configuration aimed at the loopback server. A test joins resultJSON
 * strings with answerJSON and has its server send them, while configurationFor points the provider
 * at the server's /lookup path. The functions keep no state between calls.
 */
#pragma once
// Test support: a store lookup served by a loopback HTTPS server of the
// test, its answers and icons written here.

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMWebServiceBackedSoftmartRecordProvider.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFHTTPSTransport.h"
#include "platform/foundation/testkit/PFLoopbackHTTPSServer.h"

namespace lvm_softmart_test {

// One result object of the answer; an empty `kind` leaves the member out.
inline std::string resultJSON(long trackId, const std::string& bundleId, const std::string& name,
                              const std::string& kind = "software", const std::string& artwork = "") {
  // The strings go in unescaped, so a quote or backslash in an argument would break the JSON.
  std::string json = "{\"trackId\": " + std::to_string(trackId) + ", \"bundleId\": \"" + bundleId +
                     "\", \"trackName\": \"" + name + "\", \"version\": \"2.1\"";
  if (!kind.empty()) json += ", \"kind\": \"" + kind + "\"";
  if (!artwork.empty()) json += ", \"artworkUrl100\": \"" + artwork + "\"";
  return json + "}";
}

inline std::string answerJSON(const std::vector<std::string>& results) {
  // The count is taken from the vector, so it matches the entries: two results give a count of 2
  // and one comma between them.
  std::string json = "{\"resultCount\": " + std::to_string(results.size()) + ", \"results\": [";
  for (std::size_t i = 0; i < results.size(); ++i) json += (i ? ", " : "") + results[i];
  return json + "]}";
}

inline std::string iconPNG(std::size_t side = 4) {
  // The buffer and the image below take their row length from the same helper, so the two agree
  // for each `side`.
  std::vector<std::uint8_t> pixels(MXKCGImageUtilities::bytesPerRowForWidth(side) * side, 0xff);
  auto image = std::make_shared<PFImage>(side, side, MXKCGImageUtilities::bytesPerRowForWidth(side), std::move(pixels),
                                         PFColorSpace::sRGB());
  auto png = *MXKCGImageUtilities::PNGRepresentationForCGImage(image);
  return std::string(png.begin(), png.end());
}

// A provider configuration that talks to `server` and keeps its cache in
// `cacheFolder`.
inline LVMWebServiceBackedSoftmartRecordProvider::Configuration configurationFor(const PFLoopbackHTTPSServer& server,
                                                                                 const std::string& cacheFolder) {
  LVMWebServiceBackedSoftmartRecordProvider::Configuration configuration;
  configuration.session.transport = std::make_shared<PFCurlHTTPSTransport>(
      PFCurlHTTPSTransport::Configuration{.trustedCertificatesFile = server.trustedCertificatesFile()});
  configuration.session.diskPath = cacheFolder;
  configuration.lookupEndpoint = PFURL::URLWithString(server.urlString("/lookup"));
  return configuration;
}

inline mode_t modeOf(const std::string& path) {
  struct stat info {};
  // 0 stands for a failed stat, such as a missing file.
  if (::stat(path.c_str(), &info) != 0) return 0;
  // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100600 gives
  // 0600.
  return info.st_mode & 07777;
}

}  // namespace lvm_softmart_test
