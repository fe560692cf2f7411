#pragma once
// The tree of areas and commands the tool host builds from the registered
// descriptions, how a command line is matched against it, and the listing
// and usage texts.
//
// Matching: from the root, each word that names a sub-area of the current
// area (its name or an alias, exactly) descends into it; the next word must
// name a command of that area (any of its aliases); the words after it are
// the command's arguments. Sub-areas are tried before commands. An area
// that a command names but no class describes exists with no aliases.
//
// Help, as people type it: "help", "--help" or "-h" where an area or
// command word is expected (and names neither) asks for the area's listing;
// "--help" or "-h" among a command's arguments asks for its usage.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolArea.h"
#include "platform/lessonarykit/cli/LSKToolArguments.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

struct LSKToolTreeNode {
  std::string name;
  std::vector<std::string> aliases;
  std::string summary;
  std::vector<std::string> path;
  std::vector<std::unique_ptr<LSKToolTreeNode>> subareas;
  std::vector<const LSKToolCommandDescription*> commands;

  const LSKToolTreeNode* subareaNamed(std::string_view word) const;
  const LSKToolCommandDescription* commandNamed(std::string_view word) const;
  // The word the listing and usage show for this area: its first alias, else its name.
  std::string typedName() const;
};

class LSKToolTree {
 public:
  // The descriptions must outlive the tree.
  LSKToolTree(const std::vector<LSKToolAreaDescription>& areas, const std::vector<LSKToolCommandDescription>& commands);
  // Every registered area and command.
  static LSKToolTree fromRegistry();

  const LSKToolTreeNode& root() const { return *root_; }
  const LSKToolTreeNode* areaForPath(const std::vector<std::string>& path) const;

  struct Resolution {
    enum class Kind { Command, Usage, Listing, Unknown };
    Kind kind = Kind::Listing;
    const LSKToolTreeNode* area = nullptr;            // where matching stopped
    const LSKToolCommandDescription* command = nullptr;  // Command and Usage
    LSKToolArgumentList arguments;                    // Command and Usage
    std::string unknownWord;                          // Unknown only
  };
  // `commandLine` without the tool's own name.
  Resolution resolve(const LSKToolArgumentList& commandLine) const;

  // An area's summary, sub-areas and commands with their descriptions,
  // after its short usage.
  std::string listing(const LSKToolTreeNode& area, std::string_view toolName) const;
  // The words that reach `area`, after the tool's name ("lessonary mxk c").
  std::string typedPath(const LSKToolTreeNode& area, std::string_view toolName) const;
  // "usage: <tool> <area words> [[<area> ...]] <command> [arguments]", one line.
  std::string shortUsage(const LSKToolTreeNode& area, std::string_view toolName) const;
  // The words of `area` (sub-area names and aliases, command aliases)
  // nearest to `word` by edit distance, ignoring case, a swap of two
  // neighbours counting one: those at the least distance, when it is at most
  // a third of the word's length (at least 1); sorted, each once. Words of
  // the areas below it, each after the area words that reach it ("mxk
  // start"), instead when they are nearer than any word of `area`.
  std::vector<std::string> suggestions(const LSKToolTreeNode& area, std::string_view word) const;
  // "usage: <tool> <area words> <name> <first help line>", further help lines indented.
  std::string usage(const LSKToolCommandDescription& command, std::string_view toolName) const;

  // Words that name more than one entry (sub-area or command) of one area,
  // as "<area path>: <word>"; such a word reaches only the first.
  std::vector<std::string> ambiguousNames() const;

 private:
  LSKToolTreeNode& nodeForPath(const std::vector<std::string>& path);
  std::unique_ptr<LSKToolTreeNode> root_;
};
