#include "MentorixKit/core/files/MXKConcreteFileDescriptor.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"

MXKConcreteFileDescriptor::~MXKConcreteFileDescriptor() { close(); }

std::int32_t MXKConcreteFileDescriptor::rawValue() const {
  PF_ASSERT(backingValue_.has_value(), "Attempted to access raw value after closing file descriptor");
  return *backingValue_;
}

void MXKConcreteFileDescriptor::close() {
  if (!backingValue_) return;
  const int fd = *backingValue_;
  backingValue_.reset();  // forgotten first: a failed close must not be retried on a reused number
  if (::close(fd) != 0) {
    mxk_lessonaryGeneral().error("Failed to close file descriptor. Error: %{public}@",
                                 PFError::posixError(errno)->verboseDescription());
  }
}

bool MXKConcreteFileDescriptor::fetchFlags(std::uint32_t* flags, PFErrorRef* error) {
  int value = 0;
  if (::ioctl(rawValue(), FS_IOC_GETFLAGS, &value) != 0) return PFSetError(error, PFError::posixError(errno));
  if (flags) *flags = static_cast<std::uint32_t>(value);
  return true;
}

bool MXKConcreteFileDescriptor::changeFlags(std::uint32_t flags, PFErrorRef* error) {
  int value = static_cast<int>(flags);
  if (::ioctl(rawValue(), FS_IOC_SETFLAGS, &value) != 0) return PFSetError(error, PFError::posixError(errno));
  return true;
}
