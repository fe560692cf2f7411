/*
 * Takes over a listening socket from systemd after checking that it is the one expected. An empty
 * result has two meanings: with no error set nothing was passed, and with an error set something
 * unusable was. Rejected descriptors are closed here, while an accepted one becomes the caller's
 * to close or hand on.
 */
#include "extension_host/MXDSocketActivation.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/foundation/PFFormat.h"

namespace {
PFErrorRef activationError(int code, const std::string& path, std::string description) {
  return PFError::posixError(code, {{PFFilePathErrorKey, path}, {PFLocalizedDescriptionKey, std::move(description)}});
}

std::string boundPath(int descriptor) {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  // An unnamed socket reports a length that ends before sun_path, so there is no path to read.
  if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX ||
      length <= offsetof(sockaddr_un, sun_path))
    return {};
  // The path need not end in a zero byte, so the search for one is bounded by the reported length.
  return std::string(address.sun_path, ::strnlen(address.sun_path, length - offsetof(sockaddr_un, sun_path)));
}
}  // namespace

std::optional<int> MXDTakePassedAdminSocket(const std::string& expectedPath, PFErrorRef* error) {
  // The argument 1 asks for the environment variables to be cleared, so a second call would find
  // nothing.
  const int count = ::sd_listen_fds(1);
  if (count == 0) return std::nullopt;
  if (count < 0) {
    // sd_listen_fds reports failure as a negative errno value, hence the sign change.
    PFSetError(error, activationError(-count, expectedPath, "The sockets passed by the service manager cannot be read."));
    return std::nullopt;
  }
  if (count != 1) {
    // Passed descriptors are numbered consecutively from SD_LISTEN_FDS_START.
    for (int i = 0; i < count; ++i) ::close(SD_LISTEN_FDS_START + i);
    PFSetError(error, activationError(EINVAL, expectedPath,
                                      PFFormat("The service manager passed %ld sockets; the daemon takes one, the "
                                               "admin socket %@.",
                                               static_cast<long>(count), expectedPath)));
    return std::nullopt;
  }
  const int descriptor = SD_LISTEN_FDS_START;
  // The 1 demands a socket that is already listening, and the length 0 says the path is a plain C
  // string. Zero means no match and a negative value a failed check; both are refused.
  if (::sd_is_socket_unix(descriptor, SOCK_STREAM, 1, expectedPath.c_str(), 0) <= 0) {
    // Read before the close, after which the descriptor can no longer be asked.
    const std::string passed = boundPath(descriptor);
    ::close(descriptor);
    PFSetError(error, activationError(EINVAL, expectedPath,
                                      PFFormat("The service manager passed the socket %@, not a listening socket "
                                               "at %@ (the admin socket of $LESSONARY_HOME).",
                                               passed.empty() ? std::string("of another kind") : passed,
                                               expectedPath)));
    return std::nullopt;
  }
  return descriptor;
}
