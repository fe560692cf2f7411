#pragma once
// A structural check of a binary property list for readers that hand it to a
// parser which recurses without bound: the header, the trailer, the offset
// table, every object's extent, every reference in range, and containers
// nested at most `maxDepth` (at most 250) deep; a reference cycle counts as
// too deep.

#include <cstddef>
#include <cstdint>
#include <string>

bool PFBinaryPropertyListIsWellFormed(const std::uint8_t* bytes, std::size_t length, std::size_t maxDepth,
                                      std::size_t maxObjects, std::string* reason);
