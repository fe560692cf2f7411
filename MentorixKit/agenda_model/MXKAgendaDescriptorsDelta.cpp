/*
 * Carries a change to a set of agenda descriptors to and from a dictionary: whole descriptors for
 * additions and updates, bare identifiers for subtractions. The reader insists on the three lists
 * but skips entries it cannot use, and the writer emits the three even when they are empty, so an
 * empty delta survives the round trip. The human-readable variant is meant for output, since it
 * replaces the numeric codes the reader requires with words.
 */
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"

namespace {
constexpr const char* kDeltaAdditions = "Additions";
constexpr const char* kDeltaUpdates = "Updates";
constexpr const char* kDeltaSubtractions = "Subtractions";

// Resolves the bookmark of each descriptor that has one, so it does more work than the plain form.
PFValue::Array deltaHumanReadable(const std::vector<MXKAgendaDescriptorRef>& descriptors) {
  PFValue::Array out;
  out.reserve(descriptors.size());
  for (const auto& descriptor : descriptors) out.emplace_back(descriptor->humanReadableDictionaryValue());
  return out;
}

// The range constructor converts each string to a PFValue and keeps the order.
PFValue::Array deltaStrings(const std::vector<std::string>& strings) {
  return PFValue::Array(strings.begin(), strings.end());
}
}  // namespace

// Elements that are not dictionaries, or that the descriptor refuses, are dropped: three elements
// with one malformed give two descriptors. Order is kept, but positions may no longer match the
// input.
std::vector<MXKAgendaDescriptorRef> mxk_agendaDescriptorsFromArray(const PFValue::Array& array) {
  std::vector<MXKAgendaDescriptorRef> descriptors;
  for (const auto& element : array)
    if (auto* form = element.dictionaryValue())
      if (auto descriptor = MXKAgendaDescriptor::initWithDictionary(*form)) descriptors.push_back(std::move(descriptor));
  return descriptors;
}

PFValue::Array mxk_agendaDescriptorDictionaries(const std::vector<MXKAgendaDescriptorRef>& descriptors) {
  PFValue::Array out;
  out.reserve(descriptors.size());
  for (const auto& descriptor : descriptors) out.emplace_back(descriptor->dictionaryValue());
  return out;
}

std::shared_ptr<MXKAgendaDescriptorsDelta> MXKAgendaDescriptorsDelta::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  auto* additions = MXKDictionaryArray(dictionary, kDeltaAdditions);
  auto* updates = MXKDictionaryArray(dictionary, kDeltaUpdates);
  auto* subtractions = MXKDictionaryArray(dictionary, kDeltaSubtractions);
  // A missing list refuses the whole delta, whereas an empty one is valid and means no change of
  // that kind.
  if (!additions || !updates || !subtractions) return nullptr;
  // Identifiers are texts; anything else in the list identifies nothing.
  std::vector<std::string> identifiers;
  for (const auto& element : *subtractions)
    if (auto* text = element.stringValue()) identifiers.push_back(*text);
  return std::make_shared<MXKAgendaDescriptorsDelta>(mxk_agendaDescriptorsFromArray(*additions),
                                                     mxk_agendaDescriptorsFromArray(*updates), std::move(identifiers));
}

PFValue::Dictionary MXKAgendaDescriptorsDelta::dictionaryValue() const {
  return {{kDeltaAdditions, mxk_agendaDescriptorDictionaries(additions_)},
          {kDeltaUpdates, mxk_agendaDescriptorDictionaries(updates_)},
          {kDeltaSubtractions, deltaStrings(subtractions_)}};
}

PFValue::Dictionary MXKAgendaDescriptorsDelta::humanReadableDictionaryValue() const {
  // Subtractions are the same here as in the plain form, as an identifier is already readable
  // text.
  return {{kDeltaAdditions, deltaHumanReadable(additions_)},
          {kDeltaUpdates, deltaHumanReadable(updates_)},
          {kDeltaSubtractions, deltaStrings(subtractions_)}};
}
