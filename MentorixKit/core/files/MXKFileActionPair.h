/*
 * Holds two URLs fixed at construction and compares them by value, so separately built pairs with
 * equal URLs count as equal.
 */
#pragma once
// A source and a destination for a coordinated copy or move. Immutable.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKFileActionPair : public PFObject {
 public:
  MXKFileActionPair(PFURL sourceURL, PFURL destinationURL)
      : sourceURL_(std::move(sourceURL)), destinationURL_(std::move(destinationURL)) {}

  // The reference points into the pair and is valid only while the pair lives.
  const PFURL& sourceURL() const { return sourceURL_; }
  const PFURL& destinationURL() const { return destinationURL_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  PFURL sourceURL_;
  PFURL destinationURL_;
};
