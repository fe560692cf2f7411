#pragma once
// What the class card shows, as values: the welcome title, the joining
// instructions, the mascot's image, the class colour, and the invitation PIN
// (four decimal digits once the invitation has one), which changes while the
// card shows; the object that `pinObservable` returns announces the key
// "invitationPin" at each change. The app's class-info view model hands
// itself in through this interface.

#include <memory>
#include <string>

#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "platform/deskframe/DFGraphics.h"
#include "platform/foundation/PFObservable.h"

class LDGClassInfoViewModel {
 public:
  virtual ~LDGClassInfoViewModel() = default;
  virtual std::string title() const = 0;
  virtual std::string subtitle() const = 0;
  virtual std::shared_ptr<MXKImageDescriptor> mascotImageDescriptor() const = 0;
  virtual DFColor classColor() const = 0;
  virtual std::string invitationPin() const = 0;
  virtual PFObservable& pinObservable() = 0;
};
