/*
 * Describes where an image comes from as a type number plus the fields that type uses, without
 * loading the image. The factories check their arguments and fill the matching fields, while
 * decoding accepts whatever the archive holds. For that reason resolve tests the fields again
 * before it calls the handler for the type. Archiving, comparison, hashing and the printed form
 * all cover the same seven fields, so a new field has to be added to each.
 */
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"

#include <typeinfo>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFValue.h"

PF_REGISTER_CLASS(MXKImageDescriptor, PFObject);

namespace {

void require(bool present, const char* name) {
  if (!present) PFFatal(PFFormat("Invalid parameter not satisfying: %@", std::string(name)));
}

// An empty optional becomes a null value, so archiving, hashing and printing can treat missing
// fields alike.
template <class T>
PFValue imageOrNull(const std::optional<T>& v) {
  return v ? PFValue(*v) : PFValue();
}

std::string text(const PFValue& v) { return v.isNull() ? "(null)" : v.description(); }

}  // namespace

// Checks nothing: type and fields are stored as given, and it is the factories that make them
// agree.
MXKImageDescriptor::MXKImageDescriptor(long type, std::optional<std::string> systemName, std::optional<PFData> data,
                                       std::optional<PFURL> url, PFBundleRef bundle,
                                       std::optional<std::string> bundleImageName)
    : type_(type), systemName_(std::move(systemName)), data_(std::move(data)), url_(std::move(url)),
      bundle_(std::move(bundle)), bundleImageName_(std::move(bundleImageName)) {}

// A type that does not read as an integer becomes 0, the system-name type. An unknown number is
// kept as it is, and the resolver then calls no handler for it.
MXKImageDescriptor::MXKImageDescriptor(PFCoder& coder)
    : type_(static_cast<long>(coder.decodeNumberForKey("type").integerValue().value_or(0))),
      systemName_(coder.decodeStringForKey("systemName")),
      data_(coder.decodeDataForKey("data")),
      url_(coder.decodeURLForKey("url")),
      bundleImageName_(coder.decodeStringForKey("bundleImageName")),
      requiresLocalization_(coder.decodeNumberForKey("requiresLocalization").boolValue().value_or(false)) {
  // With no path in the archive the bundle stays unset, and the resolver skips its bundle handler.
  if (auto path = coder.decodeStringForKey("bundle")) bundle_ = PFBundle::bundleWithPath(*path);
}

// The keys must stay the same as those the decoding constructor reads. Missing fields are written
// as null values, not left out.
void MXKImageDescriptor::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(type_), "type");
  coder.encodeValue(imageOrNull(systemName_), "systemName");
  coder.encodeValue(imageOrNull(data_), "data");
  coder.encodeValue(imageOrNull(url_), "url");
  coder.encodeValue(bundle_ ? PFValue(bundle_->bundlePath()) : PFValue(), "bundle");
  coder.encodeValue(imageOrNull(bundleImageName_), "bundleImageName");
  coder.encodeValue(PFValue(requiresLocalization_), "requiresLocalization");
}

std::shared_ptr<MXKImageDescriptor> MXKImageDescriptor::descriptorWithSystemName(
    const std::optional<std::string>& systemName) {
  // The factories take optionals so that a missing argument can be reported here by its name.
  require(systemName.has_value(), "systemName");
  return std::make_shared<MXKImageDescriptor>(MXKImageDescriptorTypeSystemName, systemName, std::nullopt, std::nullopt,
                                              nullptr, std::nullopt);
}

std::shared_ptr<MXKImageDescriptor> MXKImageDescriptor::descriptorWithData(const std::optional<PFData>& data) {
  require(data.has_value(), "data");
  return std::make_shared<MXKImageDescriptor>(MXKImageDescriptorTypeData, std::nullopt, data, std::nullopt, nullptr,
                                              std::nullopt);
}

std::shared_ptr<MXKImageDescriptor> MXKImageDescriptor::descriptorWithURL(const std::optional<PFURL>& url) {
  require(url.has_value(), "url");
  return std::make_shared<MXKImageDescriptor>(MXKImageDescriptorTypeURL, std::nullopt, std::nullopt, url, nullptr,
                                              std::nullopt);
}

std::shared_ptr<MXKImageDescriptor> MXKImageDescriptor::descriptorWithBundleImageName(
    const PFBundleRef& bundle, const std::optional<std::string>& imageName) {
  require(bundle != nullptr, "bundle");
  require(imageName.has_value(), "imageName");
  return std::make_shared<MXKImageDescriptor>(MXKImageDescriptorTypeBundle, std::nullopt, std::nullopt, std::nullopt,
                                              bundle, imageName);
}

std::shared_ptr<MXKImageDescriptor> MXKImageDescriptor::descriptorWithSystemNameFallbackBundle(
    const std::optional<std::string>& systemName, const PFBundleRef& bundle) {
  require(systemName.has_value(), "systemName");
  require(bundle != nullptr, "bundle");
  // The name is passed twice, as symbol name and as bundle image name: "star" is looked for among
  // the system symbols first and then, if not found, in the bundle under the same name.
  return std::make_shared<MXKImageDescriptor>(MXKImageDescriptorTypeSystemNameWithBundleFallback, systemName,
                                              std::nullopt, std::nullopt, bundle, systemName);
}

MXKImageDescriptor::Resolver MXKImageDescriptor::resolve() const {
  // The resolver keeps what it needs, so it outlives the descriptor safely.
  return [type = type_, systemName = systemName_, data = data_, url = url_, bundle = bundle_,
          imageName = bundleImageName_](const SystemNameHandler& systemNameHandler, const DataHandler& dataHandler,
                                        const URLHandler& urlHandler, const BundleHandler& bundleHandler) {
    // A decoded descriptor may lack the field its type needs: then nothing is called.
    const bool hasBundleImage = bundle && imageName && bundleHandler;
    switch (type) {
      case MXKImageDescriptorTypeSystemName:
        // An empty handler is skipped, so a caller may pass one for a source it does not support.
        // The handler's answer is ignored here because this type has nothing to fall back on.
        if (systemName && systemNameHandler) systemNameHandler(*systemName);
        break;
      case MXKImageDescriptorTypeData:
        if (data && dataHandler) dataHandler(*data);
        break;
      case MXKImageDescriptorTypeURL:
        if (url && urlHandler) urlHandler(*url);
        break;
      case MXKImageDescriptorTypeBundle:
        if (hasBundleImage) bundleHandler(bundle, *imageName);
        break;
      case MXKImageDescriptorTypeSystemNameWithBundleFallback: {
        // A missing name or an empty handler counts as not found, just like a handler that returns
        // false, so the bundle image still gets its turn.
        const bool found = systemName && systemNameHandler && systemNameHandler(*systemName);
        if (!found && hasBundleImage) bundleHandler(bundle, *imageName);
        break;
      }
      // Reached by type numbers outside the enum, which the constructors let through.
      default:
        break;
    }
  };
}

bool MXKImageDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact class must match. This makes the cast below valid and keeps the comparison the same
  // in both directions if a subclass exists.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKImageDescriptor&>(other);
  return type_ == o.type_ && systemName_ == o.systemName_ && data_ == o.data_ && url_ == o.url_ &&
         PFObjectsEqual(bundle_.get(), o.bundle_.get()) && bundleImageName_ == o.bundleImageName_ &&
         requiresLocalization_ == o.requiresLocalization_;
}

// Uses the same fields as isEqual, so equal descriptors get equal hashes. The localization flag is
// among them and can be changed: do not change it while the descriptor is a key in a hashed
// container.
std::size_t MXKImageDescriptor::hash() const {
  return PFValue(type_).hash() ^ imageOrNull(systemName_).hash() ^ imageOrNull(data_).hash() ^ imageOrNull(url_).hash() ^
         (bundle_ ? bundle_->hash() : 0) ^ imageOrNull(bundleImageName_).hash() ^ PFValue(requiresLocalization_).hash();
}

// Missing fields print as "(null)" and the flag as 1 or 0, so the text has the same layout for
// each type.
std::string MXKImageDescriptor::description() const {
  return PFFormat(
      "<%@: type=%@, systemName=%@, data=%@, url=%@, bundle=%@, bundleImageName=%@, requiresLocalization=%@>",
      className(), PFValue(type_).description(), text(imageOrNull(systemName_)), text(imageOrNull(data_)), text(imageOrNull(url_)),
      bundle_ ? bundle_->description() : std::string("(null)"), text(imageOrNull(bundleImageName_)),
      requiresLocalization_ ? "1" : "0");
}
