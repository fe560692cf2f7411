#pragma once
// A closed interval of dates (start <= end): containment, clamping,
// subtraction and random sampling. Immutable; secure-coded with the keys
// "startDate" and "endDate".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"

class MXKDateRange;
using MXKDateRangeRef = std::shared_ptr<const MXKDateRange>;

class MXKDateRange : public PFObject {
 public:
  // Both ends are the current date.
  MXKDateRange();
  explicit MXKDateRange(PFDate date);
  // A start later than the end is fatal.
  MXKDateRange(PFDate startDate, PFDate endDate);
  // Fails the decode (never asserts) when a date is missing or the start is
  // later than the end.
  explicit MXKDateRange(PFCoder& coder);

  PFDate startDate() const { return startDate_; }
  PFDate endDate() const { return endDate_; }
  // End minus start plus 2^-52, so a single instant has a positive length.
  double length() const;

  bool containsDateRange(const MXKDateRange& other) const;
  bool containsDate(std::optional<PFDate> date) const;
  std::optional<PFDate> clampedDate(std::optional<PFDate> date) const;
  // The parts not covered by `ranges`, in time order, kept 0.1 s clear of them.
  std::vector<MXKDateRangeRef> dateRangesBySubtractingDateRanges(const std::vector<MXKDateRangeRef>& ranges) const;

  static MXKDateRangeRef rangeContainingDateInRanges(PFDate date, const std::vector<MXKDateRangeRef>& ranges);
  // The range starting after `date` nearest to it (the first on a tie).
  static MXKDateRangeRef nextRangeAfterDateInRanges(PFDate date, const std::vector<MXKDateRangeRef>& ranges);

  PFDate randomDate() const;
  static double randomDoubleWithFloorCeiling(double floor, double ceiling);
  MXKDateRangeRef randomSubrange() const;

  bool isEqualToDateRange(const MXKDateRange& other) const;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  static std::string formattedStringFromDate(PFDate date);

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  PFDate startDate_;
  PFDate endDate_;
};
