#pragma once
// Operations added to file URLs for agenda assets: the asset identifier kept
// in the file's extended attribute (so a copied, moved or synced file is
// still known as the asset), the display name of a file and file URLs made
// from paths. They reach files only through the file-system primitives and
// report failures by logging them; callers see only a missing value.
//
// The attribute name is passed to the primitives unchanged; they keep it in
// the "user." namespace.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"

inline constexpr const char* MXKAgendaAssetIdentifierExtendedAttribute = "com.vorel.lessonary.assetUUID#N";

// The UUID in the asset identifier attribute (ASCII text, either case), or nothing.
std::optional<PFUUID> mxk_agendaAssetIdentifier(const PFURL& url);
// Writes the UUID's upper-case text, or an empty value for none.
void mxk_setAgendaAssetIdentifier(const PFURL& url, const std::optional<PFUUID>& identifier);
// The attribute exists with at least one byte.
bool mxk_hasAgendaAssetIdentifier(const PFURL& url);

// Coordinated write of a UUID's text into the named attribute.
void mxk_setExtendedAttributeValueUUID(const PFURL& url, const std::optional<PFUUID>& uuid, const std::string& name);
// Coordinated read of the named attribute's bytes.
std::optional<PFData> mxk_dataForExtendedAttribute(const PFURL& url, const std::string& name);
// Plain write of bytes (no bytes: an empty attribute).
void mxk_setExtendedAttributeValue(const PFURL& url, const std::optional<PFData>& value, const std::string& name);

// The name to show for the file: the platform's display name, or the last
// path component without its extension when the platform answers the path.
std::string mxk_displayName(const PFURL& url);
// A file URL for `path` (relative to `base` when given); it names a folder
// exactly when the path ends with "/".
PFURL mxk_inferTypeFromFilePath(const std::string& path, const std::optional<PFURL>& base);
