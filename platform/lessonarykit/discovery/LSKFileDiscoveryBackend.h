#pragma once
// The one-machine default: publications are small files (LSKDiscoveryFile) in
// one folder that the teacher daemon and the simulated devices share.
//
// - A publication is written to a hidden temporary file, locked (flock,
//   exclusive) and linked into place under a name made from its type, domain
//   and service name, so a second publication of the same name finds the
//   place taken: a collision, renamed "name #2" when renaming is allowed. The
//   publisher keeps the file open and locked for the publication's life, and
//   removes it when the publication ends.
// - A file whose lock is free belongs to a process that ended without
//   removing it: readers ignore it and a publisher of the same name takes its
//   place. The publisher's descriptor is open for writing, so its closing at
//   the end of the process is itself a change the watchers see.
// - Browsing and resolving watch the folder with inotify and read it again on
//   every change; unreadable files, and files of another user, are logged and
//   left out.
// Services resolve to 127.0.0.1 ("localhost"), where listening services bind.

#include <memory>
#include <string>

#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"

class LSKFileDiscoveryBackend : public LSKDiscoveryBackend {
 public:
  // The setting that names a shared folder, an environment variable like
  // LESSONARY_HOME.
  static constexpr const char* kFolderEnvironmentVariable = "LESSONARY_DISCOVERY_FOLDER";
  // $LESSONARY_DISCOVERY_FOLDER when set and not empty, else
  // $LESSONARY_HOME/run/discovery. Read afresh on every call.
  static std::string defaultFolder();

  explicit LSKFileDiscoveryBackend(std::string folder);
  ~LSKFileDiscoveryBackend() override;

  const std::string& folder() const { return folder_; }
  // The file a publication of `service` is kept in.
  std::string pathForService(const LSKServiceIdentity& service) const;

  std::string backendName() const override { return "one-machine folder " + folder_; }
  std::string listenAddress() const override { return "127.0.0.1"; }
  std::string defaultServiceName() const override;

  std::unique_ptr<Publication> publish(const LSKServiceIdentity& service, std::uint16_t port,
                                       const PFData& TXTRecordData, bool allowRename,
                                       PublishHandlers handlers) override;
  PFCancelableRef browse(const std::string& type, const std::string& domain, BrowseHandlers handlers) override;
  PFCancelableRef resolve(const LSKServiceIdentity& service, ResolveHandlers handlers) override;

  struct Watcher;

 private:
  std::shared_ptr<Watcher> watcher(PFErrorRef* error);

  std::string folder_;
  std::weak_ptr<Watcher> watcher_;
};
