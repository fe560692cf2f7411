#pragma once
// Every file operation of the library goes through this seam: well-known
// folders, plain and coordinated file operations, cloud items, metadata
// queries, bookmarks and extended attributes.

class MXKFileSystemPrimitives {
 public:
  virtual ~MXKFileSystemPrimitives() = default;
};
