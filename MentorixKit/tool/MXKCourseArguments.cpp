/*
 * Reads course options by name from the kept argument list and checks the colour word against the
 * background catalog. The help text and the refusal take their colours from that same catalog, so
 * a new background shows up in both. The refusal depends on courseBackgroundName giving nothing
 * for an unknown word.
 */
#include "MentorixKit/tool/MXKCourseArguments.h"

#include <algorithm>
#include <cctype>

#include "MentorixKit/catalog/MXKCourseBackground.h"

namespace {
// The colours -c takes, as the catalog names them.
std::string courseColourNames(const char* separator) {
  std::string colours;
  // The separator goes before each name but the first: names x, y and z with "|" give "x|y|z".
  for (const auto& background : MXKCourseBackground::allBackgrounds())
    colours += (colours.empty() ? "" : separator) + background->nonLocalizedHumanName();
  return colours;
}
}  // namespace

std::string MXKCourseArguments::helpText(bool nameRequired) {
  return std::string(nameRequired ? "-n className" : "[-n className]") +
         " [-s classSubtitle] [-d classDescription] [-c classColour (" + courseColourNames("|") +
         ")] [-i classMascotImageName] [-l locationIdentifier]. A school class needs its location identifier";
}

std::vector<LSKToolOption> MXKCourseArguments::options() {
  return {{"-n", true}, {"-s", true}, {"-d", true}, {"-c", true}, {"-i", true}, {"-l", true}};
}

std::optional<std::string> MXKCourseArguments::refusal() const {
  const auto word = valueForNamedArgument("-c");
  // An absent "-c" is no error, as the colour is optional; just a word that resolves to no
  // background is refused.
  if (!word || courseBackgroundName()) return std::nullopt;
  return "'" + *word + "' is not a class colour (one of: " + courseColourNames(", ") + ")";
}

std::optional<std::string> MXKCourseArguments::valueForNamedArgument(std::string_view argumentName) const {
  return lsk_valueForNamedArgument(mArguments, argumentName);
}

std::optional<std::string> MXKCourseArguments::courseBackgroundName() const {
  auto word = valueForNamedArgument("-c");
  if (!word) return std::nullopt;
  // The catalog's lookup falls back to the default background; a word that
  // names no colour must not turn into one here.
  auto background = MXKCourseBackground::backgroundForNonLocalizedHumanName(*word);
  if (!background) return std::nullopt;
  std::string lowered = *word;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The typed word is lowered but the catalog name is not, so a match needs catalog names in lower
  // case. If "x" were a colour, "X" would be accepted, while "xx" would get the default
  // background, whose name differs, and give nothing.
  if (background->nonLocalizedHumanName() != lowered) return std::nullopt;
  return background->backgroundName();
}
