/*
 * Looks up the library's texts under table names with a prefix of their own, so they cannot mix
 * with another library's tables of the same name. The plain lookups end in one call with an
 * explicit table, and the bridge also picks a plural form and fills in the arguments.
 */
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"

#include "platform/foundation/PFBundle.h"

namespace {
// Only its address matters: it lies in the library's own image.
const char kLVMBundleAnchor = 0;
}  // namespace

std::shared_ptr<PFBundle> LVMBundle() {
  // Looked up once, on first use; C++ makes this initialization safe between threads.
  static const std::shared_ptr<PFBundle> bundle = PFBundle::bundleForAddress(&kLVMBundleAnchor);
  return bundle;
}

std::string LVMStringsTableName(std::string_view table) {
  std::string name = "LessonaryViewModelKit/";
  name += table;
  return name;
}

std::string LVMLocalizedStringFromTable(std::string_view key, std::string_view table, std::string_view /*comment*/) {
  return PFLocalizedString(key, LVMStringsTableName(table));
}

std::string LVMLocalizedString(std::string_view key, std::string_view comment) {
  return LVMLocalizedStringFromTable(key, "Localizable", comment);
}

std::string LVMLocalizedStringsDictBridge(std::string_view key, std::initializer_list<PFFormatArg> args) {
  const std::string table = LVMStringsTableName("Localizable");
  for (const PFFormatArg& arg : args) {
    // Only the first integer picks the form, but all arguments go into the format: with a text, 1
    // and 5, the 1 decides.
    if (arg.kind() == PFFormatArg::Kind::Signed || arg.kind() == PFFormatArg::Kind::Unsigned) {
      const double count = arg.kind() == PFFormatArg::Kind::Signed ? static_cast<double>(arg.asSigned())
                                                                   : static_cast<double>(arg.asUnsigned());
      return PFFormatArgs(PFLocalizedPluralString(key, count, table), args);
    }
  }
  return PFFormatArgs(PFLocalizedString(key, table), args);
}
