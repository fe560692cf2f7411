/*
 * Builds errors and turns them into text. localizedDescription() is the base of the other
 * descriptions: it takes the text in the user info, then asks the provider registered for the
 * domain, then falls back on a generic sentence. The provider table is shared by all errors and
 * guarded by its own mutex, while an error's own fields are only read once it is built.
 */
#include "platform/foundation/PFError.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/foundation/PFFormat.h"

PFError::PFError(std::string domain, long code, PFValue::Dictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

PFErrorRef PFError::errorWithDomain(std::string domain, long code, PFValue::Dictionary userInfo) {
  return std::make_shared<const PFError>(std::move(domain), code, std::move(userInfo));
}

PFErrorRef PFError::posixError(int errnoValue, PFValue::Dictionary userInfo) {
  // A description passed by the caller wins over the system's text.
  if (!userInfo.count(PFLocalizedDescriptionKey)) {
    char buffer[256];
    // This form of strerror_r returns the text, which need not have been written to the buffer, so
    // the result is used and not the buffer.
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    userInfo[PFLocalizedDescriptionKey] = std::string(text);
  }
  return errorWithDomain(PFPOSIXErrorDomain, errnoValue, std::move(userInfo));
}

const PFValue& PFError::userInfoValue(std::string_view key) const {
  auto it = userInfo_.find(key);
  // A missing key gives the null value, so the accessors below can ask for a string or an object
  // without testing for the key first.
  return it == userInfo_.end() ? PFValue::null() : it->second;
}

namespace {
struct DescriptionProviders {
  std::mutex mutex;
  std::map<std::string, PFError::DescriptionProvider, std::less<>> byDomain;
};
DescriptionProviders& descriptionProviders() {
  static auto* providers = new DescriptionProviders;  // never destroyed: errors may outlive statics
  return *providers;
}
}  // namespace

void PFError::setDescriptionProviderForDomain(std::string domain, DescriptionProvider provider) {
  auto& providers = descriptionProviders();
  std::lock_guard lock(providers.mutex);
  // A later registration for the same domain replaces the earlier one, and an empty function
  // brings back the generic text.
  providers.byDomain[std::move(domain)] = std::move(provider);
}

std::string PFError::localizedDescription() const {
  if (auto* s = userInfoValue(PFLocalizedDescriptionKey).stringValue()) return *s;
  // The provider is copied under the lock and called after its release, since it may ask another
  // error for its description and the mutex is not recursive. It must not ask the error it was
  // given for localizedDescription(), which would call it again without end.
  DescriptionProvider provider;
  {
    auto& providers = descriptionProviders();
    std::lock_guard lock(providers.mutex);
    auto it = providers.byDomain.find(domain_);
    if (it != providers.byDomain.end()) provider = it->second;
  }
  if (provider)
    if (auto text = provider(*this)) return *text;
  return PFFormat("The operation couldn\u2019t be completed. (%@ error %ld.)", domain_, code_);
}

std::string PFError::localizedFailureReason() const {
  auto* s = userInfoValue(PFLocalizedFailureReasonErrorKey).stringValue();
  return s ? *s : std::string();
}

std::string PFError::localizedRecoverySuggestion() const {
  auto* s = userInfoValue(PFLocalizedRecoverySuggestionErrorKey).stringValue();
  return s ? *s : std::string();
}

PFErrorRef PFError::underlyingError() const { return userInfoValue(PFUnderlyingErrorKey).objectAs<PFError>(); }

namespace {
// Line breaks in a message would split the one line the description is.
std::string onOneLine(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}
}  // namespace

std::string PFError::verboseDescription() const {
  std::string text = onOneLine(localizedDescription()) + PFFormat(" (%@, code %ld", domain_, code_);
  if (auto* path = userInfoValue(PFFilePathErrorKey).stringValue()) text += ", path " + onOneLine(*path);
  text += ")";
  // Each underlying error adds its own in turn, so a chain of three errors gives two "; underlying
  // error: " parts.
  if (auto underlying = underlyingError()) text += "; underlying error: " + underlying->verboseDescription();
  return text;
}

std::string PFError::description() const {
  return PFFormat("Error Domain=%@ Code=%ld \"%@\"", domain_, code_, localizedDescription());
}

bool PFError::isEqual(const PFObject& other) const {
  auto* e = dynamic_cast<const PFError*>(&other);
  return e && e->domain_ == domain_ && e->code_ == code_ && PFValue(e->userInfo_) == PFValue(userInfo_);
}

// The user info is left out, which keeps equal errors at equal hashes; errors that differ only
// there collide and are told apart by isEqual().
std::size_t PFError::hash() const { return std::hash<std::string>()(domain_) ^ static_cast<std::size_t>(code_); }
