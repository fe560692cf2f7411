#pragma once
// Writes a libplist tree as a binary property list ("bplist00") in time
// linear in its size: scalars and strings are shared by value, containers
// written as they are. For large trees (keyed archives of whole catalogs)
// libplist's own writer spends most of its time in a fixed-size hash table.

#include "platform/foundation/PFData.h"

// `root` is a libplist node (plist_t); nothing is taken over.
PFData PFBinaryPropertyListDataFromPlistNode(const void* root);
