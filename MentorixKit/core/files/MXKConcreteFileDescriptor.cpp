/*
 * Wraps a descriptor number that is present while open and absent once closed; flag operations go
 * through rawValue(), so they need an open descriptor.
 */
#include "MentorixKit/core/files/MXKConcreteFileDescriptor.h"

#include <unistd.h>

#include <cerrno>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFDocumentIdentity.h"

MXKConcreteFileDescriptor::~MXKConcreteFileDescriptor() { close(); }

std::int32_t MXKConcreteFileDescriptor::rawValue() const {
  PF_ASSERT(backingValue_.has_value(), "Attempted to access raw value after closing file descriptor");
  return *backingValue_;
}

void MXKConcreteFileDescriptor::close() {
  // Makes a second close do nothing, so the destructor can follow an explicit close().
  if (!backingValue_) return;
  const int fd = *backingValue_;
  backingValue_.reset();  // forgotten first: a failed close must not be retried on a reused number
  // A failure is only logged, as neither close() nor the destructor can report it to the caller.
  if (::close(fd) != 0) {
    mxk_lessonaryGeneral().error("Failed to close file descriptor. Error: %{public}@",
                                 PFError::posixError(errno)->verboseDescription());
  }
}

bool MXKConcreteFileDescriptor::fetchFlags(std::uint32_t* flags, PFErrorRef* error) {
  return PFFetchDocumentFlags(rawValue(), flags, error);
}

bool MXKConcreteFileDescriptor::changeFlags(std::uint32_t flags, PFErrorRef* error) {
  return PFChangeDocumentFlags(rawValue(), flags, error);
}
