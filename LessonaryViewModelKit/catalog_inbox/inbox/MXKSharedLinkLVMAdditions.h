#pragma once
// Preview images of shared links for the inbox's rows, through one
// process-wide memory cache keyed by the link's identifier (at most
// kLVMSharedLinkPreviewCacheCapacity pictures, the oldest out first; a test
// runner's start-over empties it). Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "platform/foundation/PFUUID.h"

class MXKImage;
class MXKWorkspaceUIPrimitives;

inline constexpr std::size_t kLVMSharedLinkPreviewCacheCapacity = 256;

using LVMSharedLinkImageCompletion = std::function<void(const std::shared_ptr<MXKImage>& image)>;
using LVMSharedLinkPreviewCompletion =
    std::function<void(const std::shared_ptr<MXKImage>& image, const std::optional<PFUUID>& identifier)>;

// From the cache at once (before returning), else loaded.
void lvm_previewImage(const MXKSharedLink& link, LVMSharedLinkPreviewCompletion completion);
std::shared_ptr<MXKImage> lvm_cachedPreviewImage(const MXKSharedLink& link);
// The preview file (read off the main thread, inside this system's home
// only), kept in the cache when it gave a picture; without a preview, the
// workspace's icon of the item, which is not kept.
void lvm_loadImage(const MXKSharedLink& link, LVMSharedLinkImageCompletion completion);
std::shared_ptr<MXKWorkspaceUIPrimitives> lvm_workspaceUIPrimitives();
