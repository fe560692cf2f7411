/*
 * Builds the mascot tables from constant rows on first use and answers lookups by position, image
 * name and directory number from them. Listed mascots go into an ordered list and two maps, while
 * the book stack goes into the maps alone. The lookups share this one set of tables, so a mascot
 * reached by index and by name is the same object. Unknown input yields null, 0 or "Reading",
 * depending on the lookup.
 */
#include "MentorixKit/catalog/MXKCourseMascot.h"

#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"

namespace {

struct MascotRow {
  const char* imageName;
  const char* symbolName;
  const char* labelKey;
  std::uint64_t directoryNumber;
};

// Row order is the order of allMascots() and the meaning of an index, and row 0 is the default.
// The directory number is independent of position: "Reading" is at index 0 but has number 7.
constexpr MascotRow kListedMascots[] = {
    {"Reading", "book.closed.fill", "Book", 7},
    {"Geography", "globe.desk.fill", "Globe", 2},
    {"Science", "atom", "Atom", 8},
    {"Language", "globe", "International Symbol", 4},
    {"Art", "theatermask.and.paintbrush.fill", "Theater Mask and Paintbrush", 1},
    {"History", "building.columns.fill", "Building", 3},
    {"Math", "calculator.fill", "Calculator", 6},
    {"Writing", "pencil.line", "Pencil", 9},
};
// Kept out of the list, so no index reaches it, yet it can be found by name and by number 5.
constexpr MascotRow kBookStack = {"BookStack", "books.vertical.fill", "Book stack", 5};

struct MascotTables {
  std::vector<std::shared_ptr<const MXKCourseMascot>> list;
  std::map<std::string, std::shared_ptr<const MXKCourseMascot>> byImageName;
  std::map<std::string, std::uint64_t> typeByName;
};

std::shared_ptr<const MXKCourseMascot> makeMascot(const MascotRow& row) {
  return std::make_shared<MXKCourseMascot>(row.imageName, row.symbolName, MXKBridgedLocalizedString(row.labelKey));
}

// Labels are localized during the build and then stay as they are for the life of the process.
const MascotTables& tables() {
  // Function-local static: built once, thread-safe, immutable afterwards.
  static const MascotTables built = [] {
    MascotTables t;
    for (const MascotRow& row : kListedMascots) {
      // One object goes into both list and map; separate objects would compare unequal, since
      // equality is identity.
      auto mascot = makeMascot(row);
      t.list.push_back(mascot);
      t.byImageName[row.imageName] = mascot;
      t.typeByName[row.imageName] = row.directoryNumber;
    }
    t.byImageName[kBookStack.imageName] = makeMascot(kBookStack);
    t.typeByName[kBookStack.imageName] = kBookStack.directoryNumber;
    return t;
  }();
  return built;
}

}  // namespace

MXKCourseMascot::MXKCourseMascot(std::string imageName, std::string symbolName, std::string accessibilityLabel)
    : imageName_(std::move(imageName)),
      symbolName_(std::move(symbolName)),
      accessibilityLabel_(std::move(accessibilityLabel)) {}

std::shared_ptr<MXKImageDescriptor> MXKCourseMascot::imageDescriptor() const {
  auto descriptor = MXKImageDescriptor::descriptorWithSystemNameFallbackBundle(symbolName_, MXKImages::mentorixKitBundle());
  descriptor->setRequiresLocalization(true);
  return descriptor;
}

const std::vector<std::shared_ptr<const MXKCourseMascot>>& MXKCourseMascot::allMascots() { return tables().list; }

std::shared_ptr<const MXKCourseMascot> MXKCourseMascot::defaultMascot() { return mascotForIndex(0); }

std::shared_ptr<const MXKCourseMascot> MXKCourseMascot::defaultImmutableMascot() {
  // Being a new object, this is not equal to the "BookStack" entry found by name, and its label
  // differs too.
  return std::make_shared<MXKCourseMascot>(kBookStack.imageName, kBookStack.symbolName,
                                           MXKBridgedLocalizedString("Books"));
}

std::shared_ptr<const MXKCourseMascot> MXKCourseMascot::mascotForIndex(std::size_t index) {
  const auto& list = allMascots();
  // With eight rows, index 10 gives 10 % 8 = 2, "Science"; the list is never empty, so the modulo
  // is defined.
  return list[index % list.size()];
}

std::shared_ptr<const MXKCourseMascot> MXKCourseMascot::mascotWithImageName(const std::string& imageName) {
  const auto& byName = tables().byImageName;
  auto it = byName.find(imageName);
  return it == byName.end() ? nullptr : it->second;
}

const std::map<std::string, std::uint64_t>& MXKCourseMascot::mascotTypeByMascotName() { return tables().typeByName; }

std::uint64_t MXKCourseMascot::courseMascotTypeForImageName(const std::string& imageName) {
  const auto& types = mascotTypeByMascotName();
  auto it = types.find(imageName);
  // 0 cannot be confused with a real mascot, because the rows use 1 to 9.
  return it == types.end() ? 0 : it->second;
}

std::string MXKCourseMascot::courseMascotNameForCourseMascotType(std::uint64_t type) {
  // Searches the map by value; the numbers are unique, so at most one name fits. 5 gives
  // "BookStack", while 0 or 12 falls through to "Reading".
  for (const auto& [name, number] : mascotTypeByMascotName()) {
    if (number == type) return name;
  }
  return "Reading";
}
