#pragma once
// Texts of the view-model library, from its own compiled-in tables
// ("Localizable", the default, and "Plural"), kept apart from the model
// library's tables of the same names. A key a table lacks gives the key
// itself; nothing is logged. The translator comment takes no part in a
// lookup. Safe from any thread.
//
// A file registers the texts it uses at namespace scope:
//   LVM_LOCALIZED_TABLE("Localizable", {{"Classes", "Classes"}});
//   LVM_LOCALIZED_PLURALS("Localizable", {{"%lu apps", {{"one", "%lu app"}, {"other", "%lu apps"}}}});

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"

class PFBundle;

// The library's own bundle (the folder of the shared library), never the app's.
std::shared_ptr<PFBundle> LVMBundle();

// The registry name of one of the library's tables.
std::string LVMStringsTableName(std::string_view table);

std::string LVMLocalizedStringFromTable(std::string_view key, std::string_view table, std::string_view comment);
std::string LVMLocalizedString(std::string_view key, std::string_view comment);

// The "Localizable" text of `key` as a format filled with `args`; a key with
// plural forms takes the form for its first integer argument under the
// current locale's plural rules ("%lu apps" with 1 gives "1 app").
std::string LVMLocalizedStringsDictBridge(std::string_view key, std::initializer_list<PFFormatArg> args);

// The foundation's registration, under the library's own table names.
#define LVM_LOCALIZED_TABLE(table, ...) PF_LOCALIZED_TABLE(LVMStringsTableName(table), __VA_ARGS__)
#define LVM_LOCALIZED_PLURALS(table, ...) PF_LOCALIZED_PLURALS(LVMStringsTableName(table), __VA_ARGS__)
