/*
 * Codes, describes and stores a key list held through a shared pointer to const. The coding struct
 * unwraps the pointer, so sharing stays a local matter, and both read() and setPropertyKeys() turn
 * an absent list into a null pointer.
 */
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKDevicePropertyNotificationSubscriptionRequest, KXTTaskRequest);

namespace {

// On the wire the same array of strings as a list of one's own.
struct SharedPropertyKeysCoding {
  using Keys = LSKDevicePropertyNotificationSubscriptionRequest::PropertyKeys;
  using Plain = PFFieldCoding<Keys>;
  static PFValue value(const LSKDevicePropertyNotificationSubscriptionRequest::SharedPropertyKeys& keys) {
    return keys ? Plain::value(*keys) : PFValue();
  }
  static LSKDevicePropertyNotificationSubscriptionRequest::SharedPropertyKeys read(
      PFCoder& coder, std::string_view key, const PFFieldReadContext& context) {
    // Only a present list is allocated. An empty list counts as present, so it stays distinct from
    // none.
    auto keys = Plain::read(coder, key, context);
    return keys ? std::make_shared<const Keys>(std::move(keys)) : nullptr;
  }
};

}  // namespace

PF_FIELDS(LSKDevicePropertyNotificationSubscriptionRequest, KXTTaskRequest,
          PF_FIELD(propertyKeys).codedAs<SharedPropertyKeysCoding>())

const LSKDevicePropertyNotificationSubscriptionRequest::PropertyKeys&
LSKDevicePropertyNotificationSubscriptionRequest::propertyKeys() const {
  // The getter returns a reference, so the case without a list needs an object that outlives the
  // call.
  static const PropertyKeys none;
  return propertyKeys_ ? *propertyKeys_ : none;
}

void LSKDevicePropertyNotificationSubscriptionRequest::setPropertyKeys(PropertyKeys value) {
  // Points to a new list instead of writing through the old pointer, which other subscriptions may
  // still hold.
  propertyKeys_ = value ? std::make_shared<const PropertyKeys>(std::move(value)) : nullptr;
}

std::string LSKDevicePropertyNotificationSubscriptionRequest::description() const { return PFFieldsDescription(*this); }
