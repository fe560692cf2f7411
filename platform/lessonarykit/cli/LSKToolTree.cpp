/*
 * Turns the flat lists of registered areas and commands into a tree, then uses it to interpret a
 * command line and to write help. The constructor places each description by its path, creating
 * nodes as needed, and resolving walks down from the root word by word until it meets a command, a
 * request for help or a word it does not know. Suggestions, listings and usage lines start from
 * the node or command so found. Nodes own their subareas but only point to command descriptions,
 * so the list given to the constructor must outlive the tree and stay unchanged.
 */
#include "platform/lessonarykit/cli/LSKToolTree.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/cli/LSKToolRegistry.h"

namespace {
bool contains(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += separator;
    text += words[i];
  }
  return text;
}

// Two columns: names padded to the widest, then the texts.
void appendColumns(std::string& text, const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  // Width is counted in graphemes, not bytes, so names with multi-byte characters still line up.
  for (const auto& row : rows) width = std::max(width, PFGraphemeCount(row.first));
  for (const auto& [name, summary] : rows) {
    std::string line = "  " + name;
    if (!summary.empty()) {
      // The widest name gets three spaces and shorter ones more: with a width of 4, a two-letter
      // name gets 4 - 2 + 3 = 5. The subtraction cannot wrap, since width is the maximum over
      // these rows.
      line.append(width - PFGraphemeCount(name) + 3, ' ');
      line += summary;
    }
    text += line + "\n";
  }
}
// Optimal string alignment distance of the two words in lower case: typing
// slips are mostly a wrong, missing, extra or swapped letter.
std::size_t editDistance(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // d[i][j] is the distance between the first i letters of a and the first j of b. Row and column
  // 0 stand for an empty word, so they hold plain lengths.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbouring letters swapped count as one slip: "ve" against "ev" would cost 2 as two
      // replacements, but here it costs d[0][0] + 1 = 1.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}
}  // namespace

// Matches exactly, case included, and the first subarea in order wins when two share a word.
const LSKToolTreeNode* LSKToolTreeNode::subareaNamed(std::string_view word) const {
  for (const auto& area : subareas) {
    if (area->name == word || contains(area->aliases, word)) return area.get();
  }
  return nullptr;
}

const LSKToolCommandDescription* LSKToolTreeNode::commandNamed(std::string_view word) const {
  for (const auto* command : commands) {
    if (contains(command->aliases(), word)) return command;
  }
  return nullptr;
}

// Help prints the first alias where there is one, otherwise the full name; both are accepted when
// typed.
std::string LSKToolTreeNode::typedName() const { return aliases.empty() ? name : aliases.front(); }

LSKToolTree::LSKToolTree(const std::vector<LSKToolAreaDescription>& areas,
                         const std::vector<LSKToolCommandDescription>& commands)
    : root_(std::make_unique<LSKToolTreeNode>()) {
  // Shorter paths first, so that parents exist before their children take
  // their descriptions.
  std::vector<const LSKToolAreaDescription*> sorted;
  for (const auto& area : areas) sorted.push_back(&area);
  // The stable sort keeps registration order among paths of equal length, so if two descriptions
  // share a path, the one registered later sets the aliases and summary.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->subareaPath().size() < b->subareaPath().size(); });
  for (const auto* area : sorted) {
    const auto path = area->subareaPath();
    // An empty path would select the root and overwrite its aliases and summary.
    if (path.empty()) continue;
    auto& node = nodeForPath(path);
    node.aliases = area->aliases();
    node.summary = area->subareaSummary();
  }
  // A command may sit in a place no area describes; the node is then created with a name but no
  // aliases or summary. An empty place path puts the command at the root.
  for (const auto& command : commands) nodeForPath(command.placePath()).commands.push_back(&command);
}

// The tree points into the registry's own vector, so build it after the last registration.
LSKToolTree LSKToolTree::fromRegistry() { return LSKToolTree(LSKToolRegisteredAreas(), LSKToolRegisteredCommands()); }

// Walks by full name, not by alias, and creates each missing node on the way. Nodes are held by
// unique_ptr, so a returned reference stays valid when a later call makes a subareas vector grow.
LSKToolTreeNode& LSKToolTree::nodeForPath(const std::vector<std::string>& path) {
  LSKToolTreeNode* node = root_.get();
  for (const auto& name : path) {
    auto it = std::find_if(node->subareas.begin(), node->subareas.end(), [&](const auto& area) { return area->name == name; });
    if (it == node->subareas.end()) {
      auto area = std::make_unique<LSKToolTreeNode>();
      area->name = name;
      area->path = node->path;
      area->path.push_back(name);
      node->subareas.push_back(std::move(area));
      // The push may have reallocated the vector, so the iterator is taken afresh.
      it = std::prev(node->subareas.end());
    }
    node = it->get();
  }
  return *node;
}

// Accepts full names only, unlike resolve, which also takes aliases. An empty path gives the root.
const LSKToolTreeNode* LSKToolTree::areaForPath(const std::vector<std::string>& path) const {
  const LSKToolTreeNode* node = root_.get();
  for (const auto& name : path) {
    auto it = std::find_if(node->subareas.begin(), node->subareas.end(), [&](const auto& area) { return area->name == name; });
    if (it == node->subareas.end()) return nullptr;
    node = it->get();
  }
  return node;
}

LSKToolTree::Resolution LSKToolTree::resolve(const LSKToolArgumentList& commandLine) const {
  Resolution resolution;
  resolution.area = root_.get();
  std::size_t index = 0;
  while (index < commandLine.size()) {
    // Areas are tried before commands, so a word naming both at one level always opens the area;
    // ambiguousNames reports such clashes.
    if (const auto* area = resolution.area->subareaNamed(commandLine[index])) {
      resolution.area = area;
      ++index;
      continue;
    }
    if (const auto* command = resolution.area->commandNamed(commandLine[index])) {
      resolution.command = command;
      resolution.arguments.assign(commandLine.begin() + static_cast<std::ptrdiff_t>(index) + 1, commandLine.end());
      // A help option anywhere after the command word turns the call into a usage request, even
      // behind other arguments.
      const bool asksForHelp = contains(resolution.arguments, "--help") || contains(resolution.arguments, "-h");
      resolution.kind = asksForHelp ? Resolution::Kind::Usage : Resolution::Kind::Command;
      return resolution;
    }
    // Reached only when no area or command here has that word, so a registered command called
    // "help" would take precedence. Words after it are ignored.
    if (commandLine[index] == "help" || commandLine[index] == "--help" || commandLine[index] == "-h") break;
    resolution.kind = Resolution::Kind::Unknown;
    // The area stays at the deepest one reached, which is where suggestions for the unknown word
    // can start.
    resolution.unknownWord = commandLine[index];
    return resolution;
  }
  // Running out of words also ends here: an empty command line lists the root, and one made up of
  // area words lists the last of them.
  resolution.kind = Resolution::Kind::Listing;
  return resolution;
}

std::string LSKToolTree::typedPath(const LSKToolTreeNode& area, std::string_view toolName) const {
  std::vector<std::string> words{std::string(toolName)};
  const LSKToolTreeNode* node = root_.get();
  for (const auto& name : area.path) {
    node = node->subareaNamed(name);
    // The names are looked up again from this tree's root; if one is not found, the path ends with
    // the words gathered so far.
    if (!node) break;
    words.push_back(node->typedName());
  }
  return joined(words, " ");
}

std::string LSKToolTree::shortUsage(const LSKToolTreeNode& area, std::string_view toolName) const {
  return "usage: " + typedPath(area, toolName) + (area.subareas.empty() ? "" : " [<area> ...]") +
         " <command> [arguments]\n";
}

std::vector<std::string> LSKToolTree::suggestions(const LSKToolTreeNode& area, std::string_view word) const {
  // The words of one area, each with the area words that lead to it from `area`.
  const auto wordsOf = [](const LSKToolTreeNode& node, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& subarea : node.subareas) {
      names.push_back(prefix + subarea->name);
      for (const auto& alias : subarea->aliases) names.push_back(prefix + alias);
    }
    for (const auto* command : node.commands) {
      for (const auto& alias : command->aliases()) names.push_back(prefix + alias);
    }
    return names;
  };
  // An option is never a slip of a command's name ("-V" is not "ev").
  if (!word.empty() && word.front() == '-') return {};
  // One slip is allowed per three letters, and at least one: words of up to 5 letters get 1, 6 to
  // 8 letters get 2.
  const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
  // The typed forms at the least distance, and that distance.
  const auto nearestOf = [&](std::vector<std::pair<std::string, std::string>> candidates) {
    std::size_t best = limit;
    std::vector<std::string> nearest;
    for (auto& [name, typed] : candidates) {
      const auto distance = editDistance(word, name);
      // Something of each must be kept: a word of one letter is no slip of
      // any other word of one letter.
      if (distance > best || distance >= word.size() || distance >= name.size()) continue;
      // Equal distances accumulate and a smaller one starts over: candidates at distances 2, 2 and
      // 1 leave just the last. Since best starts at the limit, anything beyond it was skipped
      // above.
      if (distance < best) nearest.clear();
      best = distance;
      nearest.push_back(std::move(typed));
    }
    std::sort(nearest.begin(), nearest.end());
    // An alias may repeat its area's name or another alias, so the same text can arrive more than
    // once; sorting first puts duplicates side by side for unique.
    nearest.erase(std::unique(nearest.begin(), nearest.end()), nearest.end());
    return std::make_pair(std::move(nearest), best);
  };

  std::vector<std::pair<std::string, std::string>> here;
  // Each pair holds the word to compare and the text to suggest; at this level they are the same.
  for (auto& name : wordsOf(area, "")) here.emplace_back(name, name);
  // A command typed without its area: the words further down, with the area
  // words they need; they win only when nearer than any word here.
  std::vector<std::pair<std::string, std::string>> below;
  std::vector<std::pair<const LSKToolTreeNode*, std::string>> pending;
  for (const auto& subarea : area.subareas) pending.emplace_back(subarea.get(), subarea->typedName() + " ");
  while (!pending.empty()) {
    // This copies the entry, so node and prefix survive the pop and the pushes below.
    auto [node, prefix] = pending.back();
    pending.pop_back();
    // Only the last word is compared, while the full text is suggested: with the prefix "a b ",
    // the entry "a b list" is measured as "list".
    for (auto& typed : wordsOf(*node, prefix)) below.emplace_back(typed.substr(prefix.size()), typed);
    for (const auto& subarea : node->subareas) pending.emplace_back(subarea.get(), prefix + subarea->typedName() + " ");
  }
  auto nearestHere = nearestOf(std::move(here));
  auto nearestBelow = nearestOf(std::move(below));
  // The empty check is needed because an empty result carries the limit as its distance, so a
  // match below lying exactly at the limit would otherwise lose. On a tie the words of this area
  // win.
  if (nearestHere.first.empty() || (!nearestBelow.first.empty() && nearestBelow.second < nearestHere.second))
    return std::move(nearestBelow.first);
  return std::move(nearestHere.first);
}

std::string LSKToolTree::listing(const LSKToolTreeNode& area, std::string_view toolName) const {
  std::string text = shortUsage(area, toolName);
  if (!area.summary.empty()) text += "\n" + area.summary + "\n";

  if (!area.subareas.empty()) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& subarea : area.subareas) {
      std::string name = subarea->name;
      if (!subarea->aliases.empty()) name += " (" + joined(subarea->aliases, ", ") + ")";
      rows.emplace_back(std::move(name), subarea->summary);
    }
    std::sort(rows.begin(), rows.end());
    text += "\nAreas:\n";
    appendColumns(text, rows);
  }
  if (!area.commands.empty()) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto* command : area.commands) {
      auto aliases = command->aliases();
      std::string name = command->primaryName();
      // The first alias is left out of the parentheses, and the size check keeps the range valid
      // when there are no aliases.
      if (aliases.size() > 1) name += " (" + joined({aliases.begin() + 1, aliases.end()}, ", ") + ")";
      rows.emplace_back(std::move(name), command->commandDescription());
    }
    std::sort(rows.begin(), rows.end());
    text += "\nCommands:\n";
    appendColumns(text, rows);
  }
  return text;
}

std::string LSKToolTree::usage(const LSKToolCommandDescription& command, std::string_view toolName) const {
  std::vector<std::string> words{std::string(toolName)};
  const LSKToolTreeNode* node = root_.get();
  for (const auto& name : command.placePath()) {
    // Once a name is not found, node stays null and the remaining names are printed as they are,
    // so the usage line still shows the full place.
    node = node ? node->subareaNamed(name) : nullptr;
    words.push_back(node ? node->typedName() : name);
  }
  words.push_back(command.primaryName());
  std::string text = "usage: " + joined(words, " ");
  const auto help = command.help();
  if (help && !help->empty()) {
    std::size_t start = 0;
    bool first = true;
    // The bound includes the end so that help ending in a line break yields a last empty line;
    // substr at exactly the size is valid and gives an empty string.
    while (start <= help->size()) {
      const auto end = help->find('\n', start);
      const auto line = help->substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Seven spaces match the width of "usage: ", so further lines begin under the tool's name.
      text += first ? " " + line : "\n       " + line;
      first = false;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return text + "\n";
}

// Counts, area by area, how many times each word is claimed by subarea names, subarea aliases and
// command aliases together. The same word in two different areas is no clash, but an alias
// repeating its own area's name is. Entries read like "a/b: word", with nothing before the colon
// for the root.
std::vector<std::string> LSKToolTree::ambiguousNames() const {
  std::vector<std::string> found;
  std::vector<const LSKToolTreeNode*> pending{root_.get()};
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    std::map<std::string, int> uses;
    for (const auto& area : node->subareas) {
      ++uses[area->name];
      for (const auto& alias : area->aliases) ++uses[alias];
      pending.push_back(area.get());
    }
    for (const auto* command : node->commands) {
      for (const auto& alias : command->aliases()) ++uses[alias];
    }
    for (const auto& [word, count] : uses) {
      if (count > 1) found.push_back(joined(node->path, "/") + ": " + word);
    }
  }
  return found;
}
