/*
 * Keeps the list of ordered-in windows, stacks them by level, and turns display reconfigurations
 * into a notification. Each call of shared() checks which display services are current, so the
 * callback moves to new ones at the next call.
 */
#include "platform/deskframe/DFApplication.h"

#include <algorithm>

#include "platform/foundation/PFNotificationCenter.h"

namespace {
void screenParametersCallback(DFDisplayID, std::uint32_t flags, void* userInfo) {
  // The begin flag announces a change still to come; only the callbacks that follow it post.
  if (!userInfo || (flags & kDFDisplayBeginConfigurationFlag)) return;
  static_cast<DFApplication*>(userInfo)->postScreenParametersDidChange();
}
}  // namespace

DFApplication& DFApplication::shared() {
  static DFApplication application;
  application.followCurrentDisplayServices();
  return application;
}

void DFApplication::followCurrentDisplayServices() {
  auto services = DFDisplayServices::currentShared();
  if (followed_.lock() == services) return;
  // Removal names the same function and pointer as the registration. Services that no longer exist
  // fail the lock and are skipped.
  if (auto old = followed_.lock()) (void)old->removeReconfigurationCallback(screenParametersCallback, this);
  followed_ = services;
  (void)services->registerReconfigurationCallback(screenParametersCallback, this);
}

void DFApplication::postScreenParametersDidChange() {
  PFNotificationCenter::defaultCenter().postNotificationName(kDFApplicationDidChangeScreenParametersNotification);
}

void DFApplication::reset() {
  // The loop runs over a copy, so windows_ may shrink while windows close.
  const auto windows = windows_;
  for (const auto& window : windows) window->close();
  windows_.clear();
  keyWindow_.reset();
  mainWindow_.reset();
  generalHelpShown_ = 0;
  helpAnchorsOpened_.clear();
}

void DFApplication::windowDidOrderFront(const DFWindowRef& window) {
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
  restackWindows();
}

void DFApplication::windowDidClose(DFWindow* window) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](const DFWindowRef& w) { return w.get() == window; }),
                 windows_.end());
}

void DFApplication::restackWindows() {
  auto ordered = windows_;
  // Raising goes from the lowest level up, so the last one raised ends on top. With levels 3, 0, 0
  // the two at 0 go first, in list order, which the stable sort preserves.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const DFWindowRef& a, const DFWindowRef& b) { return a->level() < b->level(); });
  for (const auto& window : ordered) window->raiseSurface();
}
