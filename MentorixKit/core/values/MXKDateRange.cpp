/*
 * Implements a closed date interval and the operations on it. The two-date constructor asserts the
 * order of the ends, while decoding reports bad input on the coder, so outside data does not reach
 * the assertion. Subtraction is the main algorithm: it moves a cursor from start to end, using the
 * two static searches to find what covers the cursor or what comes next. Those searches scan the
 * whole list, so the ranges may be unsorted, overlapping or null.
 */
#include "MentorixKit/core/values/MXKDateRange.h"

#include <cfloat>
#include <random>

#include "MentorixKit/core/values/MXKDateAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKDateRange, PFObject);

MXKDateRange::MXKDateRange() : MXKDateRange(PFDate::now()) {}

MXKDateRange::MXKDateRange(PFDate date) : startDate_(date), endDate_(date) {}

MXKDateRange::MXKDateRange(PFDate startDate, PFDate endDate) : startDate_(startDate), endDate_(endDate) {
  PF_ASSERT(startDate <= endDate, "Start date must be <= end date");
}

MXKDateRange::MXKDateRange(PFCoder& coder) {
  const std::optional<PFDate> start = coder.decodeDateForKey("startDate");
  const std::optional<PFDate> end = coder.decodeDateForKey("endDate");
  // The order test is a negated <=, so a pair that does not compare as ordered is refused too. On
  // failure neither member is assigned.
  if (!start || !end || !(*start <= *end)) {
    coder.failWithError(PFError::errorWithDomain(
        PFCocoaErrorDomain, PFCoderReadCorruptError,
        {{PFLocalizedDescriptionKey, !start || !end ? "A date range lacks its start or end date."
                                                    : "A date range starts after it ends."}}));
    return;
  }
  startDate_ = *start;
  endDate_ = *end;
}

void MXKDateRange::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(startDate_, "startDate");
  coder.encodeValue(endDate_, "endDate");
}

double MXKDateRange::length() const { return endDate_.timeIntervalSinceDate(startDate_) + DBL_EPSILON; }

bool MXKDateRange::containsDateRange(const MXKDateRange& other) const {
  return startDate_ <= other.startDate_ && endDate_ >= other.endDate_;
}

bool MXKDateRange::containsDate(std::optional<PFDate> date) const {
  // The date becomes a range of one instant, so both ends count as inside. A missing date is never
  // contained.
  return date && containsDateRange(MXKDateRange(*date));
}

std::optional<PFDate> MXKDateRange::clampedDate(std::optional<PFDate> date) const {
  if (!date) return std::nullopt;
  if (*date < startDate_) return startDate_;
  if (*date > endDate_) return endDate_;
  return date;
}

MXKDateRangeRef MXKDateRange::rangeContainingDateInRanges(PFDate date, const std::vector<MXKDateRangeRef>& ranges) {
  for (const auto& range : ranges)
    if (range && range->containsDate(date)) return range;
  return nullptr;
}

MXKDateRangeRef MXKDateRange::nextRangeAfterDateInRanges(PFDate date, const std::vector<MXKDateRangeRef>& ranges) {
  MXKDateRangeRef best;
  for (const auto& range : ranges) {
    // Strictly later: a range that starts exactly at `date` is not a next range.
    if (!range || !(range->startDate_ > date)) continue;
    if (!best || range->startDate_ < best->startDate_) best = range;
  }
  return best;
}

std::vector<MXKDateRangeRef> MXKDateRange::dateRangesBySubtractingDateRanges(
    const std::vector<MXKDateRangeRef>& ranges) const {
  std::vector<MXKDateRangeRef> result;
  PFDate cursor = startDate_;
  // The cursor is at most endDate_ at the top of each pass. Taking 20...30 from 0...100 (in
  // seconds): 0 is uncovered and the next range starts at 20, so 0...19.9 is added and the cursor
  // becomes 20; that is covered, so it moves to 30.1; nothing follows, so 30.1...100 is added and
  // the loop ends. A fully covered range gives an empty result.
  for (;;) {
    if (MXKDateRangeRef covering = rangeContainingDateInRanges(cursor, ranges)) {
      cursor = mxk_incrementedDate(covering->endDate_);
    } else {
      MXKDateRangeRef next = nextRangeAfterDateInRanges(cursor, ranges);
      // The maximum keeps the end from falling before the cursor when the next range starts less
      // than 0.1 s away, which would trip the constructor's assertion. The clamp handles a next
      // range that starts beyond endDate_: the piece stops at endDate_ and the check below ends
      // the loop.
      const PFDate end =
          next ? *clampedDate(MXKMaxDate(cursor, mxk_decrementedDate(next->startDate_))) : endDate_;
      result.push_back(std::make_shared<MXKDateRange>(cursor, end));
      if (!next) break;
      cursor = next->startDate_;
    }
    if (cursor > endDate_) break;
  }
  return result;
}

double MXKDateRange::randomDoubleWithFloorCeiling(double floor, double ceiling) {
  // One generator per thread, so concurrent callers share no state and need no lock.
  static thread_local std::mt19937 generator{std::random_device{}()};
  const std::uint32_t draw = generator();
  // The divisor is the largest 32-bit draw, so the factor runs from 0 to 1 with both included, and
  // either end of the range can be drawn.
  return floor + (ceiling - floor) * (static_cast<double>(draw) / 4294967295.0);
}

PFDate MXKDateRange::randomDate() const {
  return PFDate(randomDoubleWithFloorCeiling(startDate_.timeIntervalSinceReferenceDate(),
                                             endDate_.timeIntervalSinceReferenceDate()));
}

MXKDateRangeRef MXKDateRange::randomSubrange() const {
  const PFDate a = randomDate(), b = randomDate();
  // The draws come in no particular order; sorting them meets the constructor's start <= end rule.
  return std::make_shared<MXKDateRange>(std::min(a, b), std::max(a, b));
}

bool MXKDateRange::isEqualToDateRange(const MXKDateRange& other) const {
  return startDate_ == other.startDate_ && endDate_ == other.endDate_;
}

bool MXKDateRange::isEqual(const PFObject& other) const {
  const auto* range = dynamic_cast<const MXKDateRange*>(&other);
  return range && isEqualToDateRange(*range);
}

std::size_t MXKDateRange::hash() const {
  // A range of one instant hashes to 0, because its two equal hashes cancel out.
  return std::hash<double>()(startDate_.timeIntervalSinceReferenceDate()) ^
         std::hash<double>()(endDate_.timeIntervalSinceReferenceDate());
}

std::string MXKDateRange::formattedStringFromDate(PFDate date) {
  return PFDateFormatter::localizedStringFromDate(date, PFDateFormatterStyle::Short, PFDateFormatterStyle::Medium);
}

std::string MXKDateRange::description() const {
  return PFFormat("<%@: %p { startDate = %@, endDate = %@ }>", className(), static_cast<const void*>(this),
                  formattedStringFromDate(startDate_), formattedStringFromDate(endDate_));
}
