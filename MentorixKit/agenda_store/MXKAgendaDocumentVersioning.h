#pragma once
// The document-versioning mark of an agenda package: the package's own
// document identifier, which the library lists it by. A package gets it when
// the store writes, moves or copies it, and when the store first finds it
// without one of its own (copied with its attributes, restored from a
// backup, moved in from another folder): the mark belongs to the inode it was
// made for, so each copy gets an identifier of its own.

#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"

class MXKFileSystemPrimitives;

// Marks the package at `url` (never through a symbolic link) unless it is
// marked already; answers whether it was marked now.
PFResult<bool> mxk_markAgendaPackageForDocumentVersioning(MXKFileSystemPrimitives& fileSystem, const PFURL& url);
