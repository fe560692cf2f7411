// The tool frame without a daemon: argument helpers, tables over key paths,
// the tree and its matching, output-flag stripping, the base's finish and
// the host's own failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/cli/LSKKeyValuePair.h"
#include "platform/lessonarykit/cli/LSKTable.h"
#include "platform/lessonarykit/cli/LSKToolArguments.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"
#include "platform/lessonarykit/cli/LSKToolHost.h"
#include "platform/lessonarykit/cli/LSKToolKeyValueCoding.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"
#include "platform/lessonarykit/cli/LSKToolTextEscaping.h"
#include "platform/lessonarykit/cli/LSKToolTree.h"

namespace {
using Args = LSKToolArgumentList;

// Installs a capturing sink for its life.
class CapturedOutput {
 public:
  // The constructor swaps the sink in and remembers the one it replaced; objects that overlap in
  // one scope are destroyed in reverse order, so each restores the right one.
  CapturedOutput() : sink_(std::make_shared<LSKToolCapturingOutputSink>()), previous_(LSKToolSetOutputSink(sink_)) {}
  ~CapturedOutput() { LSKToolSetOutputSink(previous_); }
  const LSKToolCapturingOutputSink& operator*() const { return *sink_; }
  const LSKToolCapturingOutputSink* operator->() const { return sink_.get(); }

 private:
  // Must stay ahead of previous_, whose initializer already passes this sink on.
  std::shared_ptr<LSKToolCapturingOutputSink> sink_;
  std::shared_ptr<LSKToolOutputSink> previous_;
};

// A model value with keys for tables.
class ToolTestPerson : public PFObject {
 public:
  // An unset name and a null group are allowed; the table test uses both to check that they print
  // as empty cells.
  ToolTestPerson(std::optional<std::string> name, std::vector<std::string> pets, FWFControlGroupIdentifierRef group)
      : name(std::move(name)), pets(std::move(pets)), group(std::move(group)) {}
  std::optional<std::string> name;
  std::vector<std::string> pets;
  FWFControlGroupIdentifierRef group;
};
// The third argument is the expression that reads the key from `object`. Key paths reach a plain
// model value through such registrations, so a member without one, like an unknown key, would
// answer null.
LSK_REGISTER_TOOL_VALUE(ToolTestPerson, name, object.name);
LSK_REGISTER_TOOL_VALUE(ToolTestPerson, pets, object.pets);
LSK_REGISTER_TOOL_VALUE(ToolTestPerson, group, object.group);

// Answers keys through its own valueForKey and has no registered ones, which lets the key path
// test tell the two ways of reading a value apart.
class ToolTestObservable : public PFObject, public PFObservable {
 public:
  PFValue valueForKey(std::string_view key) const override { return key == "title" ? PFValue("Observed") : PFValue(); }
};

// A request that expects a result object.
class ToolTestFetchRequest : public KXTTaskRequest {
 public:
  // Naming a class here is what makes a success without a result count as an error when the
  // command finishes; the plain KXTTaskRequest used below expects none.
  std::string whitelistedClassForResultObject() const override { return "ToolTestResult"; }
};

// Declares both output flags; needs a thing.
class ToolTestFlagsCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"flags"}; }
  static bool supportsJSON() { return true; }
  static bool supportsVerboseOutput() { return true; }
  // The first line completes the usage line after the command's name; the second is printed below
  // it, indented.
  static std::optional<std::string> help() { return std::string("<thing>\nSays what a thing is"); }
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override {
    // A refusal gives a null request and keeps the reason. The host then prints the reason and the
    // usage and ends with status 2, without connecting.
    if (arguments.empty()) return refuseArguments("missing the thing");
    return std::make_shared<ToolTestFetchRequest>();
  }
};
// Registration is for the whole process, so this command appears in the listing of the hosts built
// below, and its alias is among the words they suggest.
LSK_REGISTER_TOOL_COMMAND(ToolTestFlagsCommand);

// Declares neither; takes any words.
class ToolTestPlainCommand : public LSKToolCommand {
 public:
  // No options are declared, so the host passes words such as "-x" through. "-json" is the
  // exception: the host refuses it, because this command does not support JSON.
  static std::vector<std::string> aliases() { return {"plain"}; }
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList&) override {
    return std::make_shared<ToolTestFetchRequest>();
  }
};
LSK_REGISTER_TOOL_COMMAND(ToolTestPlainCommand);

// Declares its options: "-n" with a value, "-w" alone, and the output flag.
class ToolTestOptionsCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"options"}; }
  static bool supportsJSON() { return true; }
  // The first entry takes the word after it as its value and the second stands alone. "-json" is
  // not listed, since supportsJSON already admits it.
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-n", true}, {"-w"}}}; }
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList&) override {
    return std::make_shared<ToolTestFetchRequest>();
  }
};
LSK_REGISTER_TOOL_COMMAND(ToolTestOptionsCommand);

// The process's provider, counting the connections asked for.
class CountingProvider : public LSKTransportProviding {
 public:
  // Counts before handing on, so an attempt is counted even when nothing answers at the other end.
  void fetchTransportWithCompletion(Completion completion) override {
    ++fetches;
    inner_.fetchTransportWithCompletion(std::move(completion));
  }
  int fetches = 0;

 private:
  LSKCurrentPlatformMentorixdTransportProvider inner_;
};
class ToolTestResult : public KXTTaskResultObject {};

// A finished remote task with the given outcome, without a connection.
std::shared_ptr<KXTRemoteTaskOperation> finishedOperation(std::shared_ptr<KXTTaskRequest> request, PFErrorRef error,
                                                          std::shared_ptr<PFObject> result) {
  // The request is kept with the operation because the finish looks at it to decide whether a
  // result was due. The null error given here is not the outcome; that is set below.
  auto operation = std::make_shared<KXTRemoteTaskOperation>(std::move(request), PFErrorRef());
  // An error takes precedence: if both are given, the result is dropped.
  if (error) {
    operation->endOperationWithError(error);
  } else {
    operation->endOperationWithResultObject(std::move(result));
  }
  return operation;
}
}  // namespace

TEST(LSKToolArguments, HelpersFollowTheArgumentConventions) {
  struct Case {
    const char* what;
    Args arguments;
    // Gets the row's arguments by reference, since several helpers take words out of them; what
    // remains is then compared with `left`.
    std::function<std::string(Args&)> apply;  // what the helper answered
    std::string answer;
    Args left;
  };
  // Puts quotes around a value so that an empty one, shown as two quotes, differs from an absent
  // one, shown as nil.
  auto show = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("nil"); };
  // Brackets each word, so that two words cannot be mistaken for one that contains a space.
  auto list = [](const Args& v) {
    std::string text;
    for (const auto& s : v) text += "[" + s + "]";
    return text;
  };
  // The rows fix how the helpers differ. Remove takes out each occurrence and pluck the first
  // alone. Reading a named value changes nothing, while plucking it removes flag and value, and
  // removes a flag that stands last even though the answer is nil. Collect takes the words up to
  // the next flag: "--add a b --remove c" gives a and b and leaves "--remove c".
  const std::vector<Case> cases{
      {"remove takes every occurrence", {"-v", "a", "-v"}, [](Args& a) { return std::to_string(lsk_removeFlag(a, "-v")); }, "1", {"a"}},
      {"remove of an absent flag", {"a"}, [](Args& a) { return std::to_string(lsk_removeFlag(a, "-v")); }, "0", {"a"}},
      {"remove compares whole arguments", {"-verbose"}, [](Args& a) { return std::to_string(lsk_removeFlag(a, "-v")); }, "0", {"-verbose"}},
      {"pluck takes the first only", {"-v", "a", "-v"}, [](Args& a) { return std::to_string(lsk_pluckFlag(a, "-v")); }, "1", {"a", "-v"}},
      {"pluck of an absent flag", {"a"}, [](Args& a) { return std::to_string(lsk_pluckFlag(a, "-v")); }, "0", {"a"}},
      {"named value", {"-n", "Math", "-n", "Art"}, [&](Args& a) { return show(lsk_valueForNamedArgument(a, "-n")); }, "\"Math\"", {"-n", "Math", "-n", "Art"}},
      {"named value of a last flag", {"x", "-n"}, [&](Args& a) { return show(lsk_valueForNamedArgument(a, "-n")); }, "nil", {"x", "-n"}},
      {"named value of an absent flag", {"x"}, [&](Args& a) { return show(lsk_valueForNamedArgument(a, "-n")); }, "nil", {"x"}},
      {"named value may be empty", {"-n", ""}, [&](Args& a) { return show(lsk_valueForNamedArgument(a, "-n")); }, "\"\"", {"-n", ""}},
      {"pluck with flag", {"a", "-n", "Math", "b"}, [&](Args& a) { return show(lsk_pluckArgumentWithFlag(a, "-n")); }, "\"Math\"", {"a", "b"}},
      {"pluck with a last flag", {"a", "-n"}, [&](Args& a) { return show(lsk_pluckArgumentWithFlag(a, "-n")); }, "nil", {"a"}},
      {"pluck with an absent flag", {"a"}, [&](Args& a) { return show(lsk_pluckArgumentWithFlag(a, "-n")); }, "nil", {"a"}},
      {"collect add", {"c", "--add", "a", "b", "--remove", "c"}, [&](Args& a) { return list(lsk_collectArgumentsForFlag(a, "--add")); }, "[a][b]", {"c", "--remove", "c"}},
      {"collect remove to the end", {"c", "--add", "a", "--remove", "c"}, [&](Args& a) { return list(lsk_collectArgumentsForFlag(a, "--remove")); }, "[c]", {"c", "--add", "a"}},
      {"collect an empty list", {"--add", "--remove", "c"}, [&](Args& a) { return list(lsk_collectArgumentsForFlag(a, "--add")); }, "", {"--remove", "c"}},
      {"collect an absent flag", {"c", "x"}, [&](Args& a) { return list(lsk_collectArgumentsForFlag(a, "--add")); }, "", {"c", "x"}},
  };
  // Copied on purpose: the table is const and the helper changes the arguments.
  for (auto c : cases) {
    // Must run before the next check, which looks at what this call left behind.
    EXPECT_EQ(c.apply(c.arguments), c.answer) << c.what;
    EXPECT_EQ(c.arguments, c.left) << c.what;
  }
}

TEST(LSKTable, ColumnsOverDictionariesAndModelValuesWithKeyPaths) {
  auto group = FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:12");
  ASSERT_TRUE(group);
  // One column set is read from three kinds of row: a full model value, one with nothing in it,
  // and a dictionary whose group is itself a dictionary.
  std::vector<PFValue> objects{
      PFValue(std::make_shared<ToolTestPerson>("Ada", std::vector<std::string>{"cat", "dog"}, group)),
      PFValue(std::make_shared<ToolTestPerson>(std::nullopt, std::vector<std::string>{}, nullptr)),
      PFValue::dictionary({{"name", "Zoë"}, {"pets", PFValue::array({"fish"})}, {"group", PFValue::dictionary({{"stringValue", "G"}})}}),
  };
  auto table = LSKTable::tableWithHeadersKeyPathsObjects({"Name", "Pets", "Group"}, {"name", "pets.@count", "group.stringValue"},
                                                         objects);
  // Columns are padded to the header or the widest cell, plus two spaces: "Ada" is filled up to 4
  // and then separated, giving three spaces. "Zoë" gets the same three, so width is counted in
  // characters, not in UTF-8 bytes. The rule under a header has the header's length, and a row
  // carries no trailing blanks, as the one ending in "0" shows.
  EXPECT_EQ(table->stringValue(),
            "Name  Pets  Group\n"
            "----  ----  -----\n"
            "Ada   2     E621E1F8-C36C-495A-93FC-0C247A3E6E5F:12\n"
            "      0\n"
            "Zoë   1     G");

  // Unknown keys, keys of objects without registered keys and @count of
  // nothing print as empty cells and 0; observable objects answer their own keys.
  EXPECT_TRUE(LSKToolValueForKeyPath(objects[0], "name.length").isNull());
  EXPECT_TRUE(LSKToolValueForKeyPath(objects[0], "missing").isNull());
  EXPECT_EQ(LSKToolValueForKeyPath(PFValue(), "@count"), PFValue(0));
  // The value comes from the object's own valueForKey, as no key was registered for its class.
  EXPECT_EQ(LSKToolValueForKeyPath(PFValue(std::make_shared<ToolTestObservable>()), "title"), PFValue("Observed"));

  auto empty = LSKTable::tableWithHeadersKeyPathsObjects({"Course Identifier", "Name"}, {"a", "b"}, {});
  // A table without rows still prints its headers and their rules, and has no line break at the
  // end.
  EXPECT_EQ(empty->stringValue(), "Course Identifier  Name\n-----------------  ----");
}

TEST(LSKTable, ParsableKeyValueTableKeepsTheOrderGiven) {
  auto table = LSKTable::parsableTableWithKeyValuePairs({std::make_shared<LSKKeyValuePair>("Identifier", "t-1"),
                                                         std::make_shared<LSKKeyValuePair>("DisplayName", "Ms. Jones"),
                                                         std::make_shared<LSKKeyValuePair>("Flag", true)});
  // Nothing is padded here, so that a script can split each line at the first ": ". A true value
  // prints as YES.
  EXPECT_EQ(table->stringValue(), "Identifier: t-1\nDisplayName: Ms. Jones\nFlag: YES");
}

namespace {
// A small tree, independent of what the binary registers.
struct TreeFixture {
  // The path is counted from the root, so this area sits directly below it. Its alias replaces the
  // name in usage lines.
  struct RootArea : LSKToolArea {
    static std::vector<std::string> subareaPath() { return {"Mentorix"}; }
    static std::vector<std::string> aliases() { return {"mxk"}; }
    static std::string subareaSummary() { return "Commands for interacting with mentorixd"; }
  };
  struct CoursesArea : LSKToolArea {
    static std::vector<std::string> subareaPath() { return {"Mentorix", "Courses"}; }
    static std::vector<std::string> aliases() { return {"c"}; }
    static std::string subareaSummary() { return "Subcommands for managing courses"; }
  };
  // Gives its place in full through subcommandPath, and so lands in Courses although
  // mentorixCommand is set too.
  struct FetchCommand : LSKToolCommand {
    static std::optional<std::vector<std::string>> subcommandPath() { return std::vector<std::string>{"Mentorix", "Courses"}; }
    static std::vector<std::string> aliases() { return {"fetch"}; }
    static std::string commandDescription() { return "Lists the courses"; }
    static bool mentorixCommand() { return true; }
  };
  // Has no path of its own, so mentorixCommand places it directly in the Mentorix area. The first
  // alias is its primary name; the others are further ways to type it.
  struct DeleteCommand : LSKToolCommand {
    static std::vector<std::string> aliases() { return {"deleteCourse", "delete", "d"}; }
    static std::string commandDescription() { return "Deletes a course"; }
    static std::optional<std::string> help() { return std::string("<courseIdentifier>"); }
    static bool mentorixCommand() { return true; }
  };
  // Neither a path nor mentorixCommand, so it belongs to the root.
  struct RootCommand : LSKToolCommand {
    static std::vector<std::string> aliases() { return {"version"}; }
  };
  struct ClashCommand : LSKToolCommand {  // "c" also names the courses area
    static std::vector<std::string> aliases() { return {"clash", "c"}; }
    static bool mentorixCommand() { return true; }
  };
  // The inner area is listed before the one that contains it, so the tree cannot rely on parents
  // being described first.
  std::vector<LSKToolAreaDescription> areas{LSKToolAreaDescription::of<CoursesArea>(),
                                            LSKToolAreaDescription::of<RootArea>()};
  // The usage test picks commands by index: 0 is fetch and 1 is deleteCourse.
  std::vector<LSKToolCommandDescription> commands{LSKToolCommandDescription::of<FetchCommand>(),
                                                  LSKToolCommandDescription::of<DeleteCommand>(),
                                                  LSKToolCommandDescription::of<RootCommand>()};
};
}  // namespace

TEST(LSKToolTree, MatchesAreasByNameOrAliasAndCommandsByAnyAlias) {
  TreeFixture f;
  // The tree keeps pointers to these descriptions, so the fixture has to live at least as long.
  LSKToolTree tree(f.areas, f.commands);
  using Kind = LSKToolTree::Resolution::Kind;
  struct Case {
    Args line;
    Kind kind;
    std::string command;  // primary name, or the unknown word
    Args arguments;
    std::vector<std::string> area;
  };
  // In "mxk d X", "mxk" descends into Mentorix, "d" names no sub-area there and so is tried as a
  // command, and "X" is left as its argument. "mxk fetch" is unknown because commands of deeper
  // areas are not searched. "--help" counts anywhere among a command's arguments and stays in the
  // list.
  const std::vector<Case> cases{
      {{"mxk", "c", "fetch", "-json"}, Kind::Command, "fetch", {"-json"}, {"Mentorix", "Courses"}},
      {{"Mentorix", "Courses", "fetch"}, Kind::Command, "fetch", {}, {"Mentorix", "Courses"}},
      {{"mxk", "d", "X"}, Kind::Command, "deleteCourse", {"X"}, {"Mentorix"}},
      {{"mxk", "deleteCourse", "fetch"}, Kind::Command, "deleteCourse", {"fetch"}, {"Mentorix"}},
      {{"version"}, Kind::Command, "version", {}, {}},
      {{}, Kind::Listing, "", {}, {}},
      {{"mxk"}, Kind::Listing, "", {}, {"Mentorix"}},
      {{"mxk", "c"}, Kind::Listing, "", {}, {"Mentorix", "Courses"}},
      {{"mxk", "fetch"}, Kind::Unknown, "fetch", {}, {"Mentorix"}},
      {{"MXK"}, Kind::Unknown, "MXK", {}, {}},
      {{"mxk", "c", "nope", "fetch"}, Kind::Unknown, "nope", {}, {"Mentorix", "Courses"}},
      {{"help"}, Kind::Listing, "", {}, {}},
      {{"mxk", "--help"}, Kind::Listing, "", {}, {"Mentorix"}},
      {{"mxk", "c", "-h", "fetch"}, Kind::Listing, "", {}, {"Mentorix", "Courses"}},
      {{"mxk", "c", "fetch", "--help"}, Kind::Usage, "fetch", {"--help"}, {"Mentorix", "Courses"}},
      {{"mxk", "d", "X", "-h"}, Kind::Usage, "deleteCourse", {"X", "-h"}, {"Mentorix"}},
      // "help" after a command is an argument like any other.
      {{"mxk", "d", "help"}, Kind::Command, "deleteCourse", {"help"}, {"Mentorix"}},
  };
  for (const auto& c : cases) {
    auto r = tree.resolve(c.line);
    SCOPED_TRACE(c.line.empty() ? std::string("(nothing)") : c.line[0] + "...");
    EXPECT_EQ(r.kind, c.kind);
    // The area is set for each kind of answer, an unknown word included, so that the caller can
    // say where matching stopped.
    EXPECT_EQ(r.area->path, c.area);
    if (c.kind == Kind::Command || c.kind == Kind::Usage) {
      ASSERT_TRUE(r.command);
      EXPECT_EQ(r.command->primaryName(), c.command);
      EXPECT_EQ(r.arguments, c.arguments);
    }
    if (c.kind == Kind::Unknown) {
      EXPECT_EQ(r.unknownWord, c.command);
    }
  }
  EXPECT_TRUE(tree.ambiguousNames().empty());

  // Adding an element may move the vector's contents and leave the first tree with dangling
  // pointers, so `tree` must not be used from here on; a second one is built instead.
  f.commands.push_back(LSKToolCommandDescription::of<TreeFixture::ClashCommand>());
  LSKToolTree clashing(f.areas, f.commands);
  // "c" is an alias of both the Courses area and the clash command inside Mentorix; "clash" itself
  // remains unique and is not reported.
  EXPECT_EQ(clashing.ambiguousNames(), std::vector<std::string>{"Mentorix: c"});
  // The sub-area wins.
  EXPECT_EQ(clashing.resolve({"mxk", "c"}).kind, Kind::Listing);
}

TEST(LSKToolTree, ListingAndUsageTexts) {
  TreeFixture f;
  LSKToolTree tree(f.areas, f.commands);
  // The usage line shows the word people type, "mxk", while entries show the name followed by the
  // other words in brackets. A command has no separate name, so its first alias takes that place.
  EXPECT_EQ(tree.listing(*tree.areaForPath({"Mentorix"}), "lessonary"),
            "usage: lessonary mxk [<area> ...] <command> [arguments]\n"
            "\n"
            "Commands for interacting with mentorixd\n"
            "\n"
            "Areas:\n"
            "  Courses (c)   Subcommands for managing courses\n"
            "\n"
            "Commands:\n"
            "  deleteCourse (delete, d)   Deletes a course\n");
  // The root is checked for one line only, since the rest of its listing is covered by the same
  // form above.
  EXPECT_NE(tree.listing(tree.root(), "lessonary").find("  Mentorix (mxk)   Commands for interacting with mentorixd\n"),
            std::string::npos);
  // The area words come from the command's place in the tree, using each area's first alias.
  // Without help text, as for fetch below, the line ends after the command's name.
  EXPECT_EQ(tree.usage(f.commands[1], "lessonary"), "usage: lessonary mxk deleteCourse <courseIdentifier>\n");
  EXPECT_EQ(tree.usage(f.commands[0], "lessonary"), "usage: lessonary mxk c fetch\n");
}

TEST(LSKToolCommand, StripsOnlyTheOutputFlagsItDeclares) {
  auto flags = std::make_shared<ToolTestFlagsCommand>();
  // Both flags are taken out wherever they stand and however often; "-vv" stays because whole
  // arguments are compared. The command remembers what it saw, which the next two checks read.
  EXPECT_EQ(flags->arrayByParsingAndRemovingArgumentFlags({"-json", "a", "-v", "-json", "-vv"}), (Args{"a", "-vv"}));
  EXPECT_TRUE(flags->shouldPrintJSON());
  EXPECT_TRUE(flags->shouldPrintVerbose());

  auto plain = std::make_shared<ToolTestPlainCommand>();
  // An output flag that is not declared stays in the list like any other word and switches nothing
  // on.
  EXPECT_EQ(plain->arrayByParsingAndRemovingArgumentFlags({"-json", "a", "-v"}), (Args{"-json", "a", "-v"}));
  EXPECT_FALSE(plain->shouldPrintJSON());
  EXPECT_FALSE(plain->shouldPrintVerbose());

  CapturedOutput output;
  flags->printHelp();
  // The second help line is indented by seven spaces, the length of "usage: ", so that it lines up
  // with the tool's name. printHelp writes to standard error, unlike help that was asked for on
  // the command line.
  EXPECT_EQ(output->standardError(), "usage: lessonary flags <thing>\n       Says what a thing is\n");
}

TEST(LSKToolCommand, BaseFinishReportsErrorsAndMissingResults) {
  struct Case {
    const char* what;
    std::shared_ptr<KXTTaskRequest> request;
    PFErrorRef error;
    std::shared_ptr<PFObject> result;
    std::string standardError;
    int status;
  };
  // The first and third rows both lack a result and an error; only the request differs, and with
  // it the outcome: status 0 where no result is expected, status 1 where one is.
  const std::vector<Case> cases{
      {"success without a result where none is expected", std::make_shared<KXTTaskRequest>(), nullptr, nullptr, "", 0},
      {"success with a result", std::make_shared<ToolTestFetchRequest>(), nullptr, std::make_shared<ToolTestResult>(), "", 0},
      {"a missing result", std::make_shared<ToolTestFetchRequest>(), nullptr, nullptr,
       "Error: The teacher daemon sent no result for " + PFDemangle(typeid(ToolTestFetchRequest).name()) + ".\n", 1},
  };
  for (const auto& c : cases) {
    CapturedOutput output;
    auto command = std::make_shared<ToolTestPlainCommand>();
    command->remoteTaskDidFinish(finishedOperation(c.request, c.error, c.result));
    EXPECT_EQ(output->standardError(), c.standardError) << c.what;
    // The base prints nothing on success; a command that has something to show must do so itself.
    EXPECT_EQ(output->standardOutput(), "") << c.what;
    EXPECT_EQ(command->exitStatus(), c.status) << c.what;
  }

  CapturedOutput output;
  auto command = std::make_shared<ToolTestPlainCommand>();
  // An error from the connection goes to standard error in its verbose form and makes the status
  // 1.
  auto error = KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost);
  command->remoteTaskDidFinish(finishedOperation(std::make_shared<KXTTaskRequest>(), error, nullptr));
  EXPECT_EQ(output->standardError(), "Error: " + error->verboseDescription() + "\n");
  EXPECT_EQ(command->exitStatus(), 1);

  // A result of another class than the one asked for is reported, not fatal.
  CapturedOutput other;
  auto typed = std::make_shared<ToolTestPlainCommand>();
  auto wrong = finishedOperation(std::make_shared<ToolTestFetchRequest>(), nullptr,
                                                   std::make_shared<LSKKeyValuePair>("k", "v"));
  // The accessor does three things on a mismatch: it gives null, prints the expected and the
  // actual class, and sets the status to 1. A command can therefore simply return when it gets
  // null.
  EXPECT_EQ(typed->resultObjectOfClass<ToolTestResult>(wrong), nullptr);
  EXPECT_EQ(other->standardError(), "Error: expected " + PFDemangle(typeid(ToolTestResult).name()) + ", got LSKKeyValuePair\n");
  EXPECT_EQ(typed->exitStatus(), 1);
}

TEST(LSKToolCommand, ErrorsAreOneLineOrAJSONObjectWhenJSONWasAskedFor) {
  auto inner = PFError::posixError(13, {{PFFilePathErrorKey, "/srv/catalog"}});
  // The POSIX error is wrapped so that the text form has a cause to add after the semicolon.
  auto error = KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost, {{PFUnderlyingErrorKey, PFErrorValue(inner)}});
  {
    CapturedOutput output;
    auto command = std::make_shared<ToolTestFlagsCommand>();
    command->remoteTaskDidFinish(finishedOperation(std::make_shared<KXTTaskRequest>(), error, nullptr));
    // All of it is on one line: the outer description with domain and code, then the underlying
    // error with its own details and the file path.
    EXPECT_EQ(output->standardError(), "Error: " + error->localizedDescription() + " (" + error->domain() + ", code " +
                                           std::to_string(error->code()) +
                                           "); underlying error: Permission denied (NSPOSIXErrorDomain, code 13, path "
                                           "/srv/catalog)\n");
    EXPECT_EQ(command->exitStatus(), 1);
  }
  {
    CapturedOutput output;
    auto command = std::make_shared<ToolTestFlagsCommand>();
    // Called for its effect: it switches JSON output on for this command. The returned list is not
    // needed, but without the call the finish would print the text form.
    command->arrayByParsingAndRemovingArgumentFlags({"-json"});
    command->remoteTaskDidFinish(finishedOperation(std::make_shared<KXTTaskRequest>(), error, nullptr));
    // With JSON on, the failure moves to standard output, so that a reader of that stream gets an
    // object in either case.
    EXPECT_EQ(output->standardError(), "");
    auto parsed = PFJSON::parse(output->standardOutput(), 0, nullptr);
    // Comparing the whole dictionary also shows that the object has these three keys and no more;
    // the underlying error is left out.
    EXPECT_EQ(parsed, PFValue::dictionary({{"domain", error->domain()},
                                           {"code", static_cast<std::int64_t>(error->code())},
                                           {"message", error->localizedDescription()}}))
        << output->standardOutput();
    EXPECT_EQ(command->exitStatus(), 1);
  }
}

TEST(LSKToolOutput, ControlCharactersAreEscapedAndEachCallIsOneLine) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const std::vector<Case> cases{
      {"plain Zo\u00eb", "plain Zo\u00eb"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},            // an escape sequence that would clear the screen
      {"one\ntwo\r\t", "one\\ntwo\\r\\t"},  // a forged line
      {"bell\x07 del\x7f", "bell\\x07 del\\u007f"},
      {"csi\xc2\x9b" "2J nbsp\xc2\xa0", "csi\\u009b2J nbsp\xc2\xa0"},  // a C1 control in UTF-8, then a character that is none
      {"cut\xc2", "cut\xc2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LSKToolEscapedText(c.text), c.escaped) << c.escaped;
    CapturedOutput output;
    // The value is escaped when it is put into the format, so the only line break printed is the
    // one the call adds itself.
    LSKToolLog("%@", c.text);
    LSKToolLogError("Error: %@", c.text);
    EXPECT_EQ(output->standardOutput(), c.escaped + "\n");
    EXPECT_EQ(output->standardError(), "Error: " + c.escaped + "\n");
  }
  // Text that is several lines by design keeps its line breaks only.
  CapturedOutput output;
  LSKToolLogText("{\n  \"a\": \"\x1b\"\n}");
  EXPECT_EQ(output->standardOutput(), "{\n  \"a\": \"\\x1b\"\n}\n");
  // Cells are escaped as well: a line break inside a value would otherwise look like a further
  // row.
  auto table = LSKTable::tableWithHeadersKeyPathsObjects({"Name"}, {"name"}, {PFValue::dictionary({{"name", "Bad\nRow\x1b"}})});
  EXPECT_EQ(table->stringValue(), "Name\n----\nBad\\nRow\\x1b");
}

TEST(LSKToolOutput, CapturingSinkKeepsTextsAndTheFirstExit) {
  CapturedOutput output;
  // "%ld" reads a long, hence 3L and not a plain 3.
  LSKToolLog("%@ has %ld courses", "Ms. Jones", 3L);
  LSKToolLogError("Error: %@", "bad");
  // With the capturing sink installed the call returns and records its status, which is what lets
  // the test go on. The second call does not replace the first status.
  LSKToolExit(1);
  LSKToolExit(0);
  EXPECT_EQ(output->standardOutput(), "Ms. Jones has 3 courses\n");
  EXPECT_EQ(output->standardError(), "Error: bad\n");
  EXPECT_EQ(output->exitStatus(), 1);
}

TEST(LSKToolHost, ListsUnknownWordsAndAMissingDaemon) {
  PFTestHome home;  // no daemon listens here
  auto provider = std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>();
  {
    CapturedOutput output;
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments({}, 10.0), 0);
    // Entries of a listing are indented by two spaces, so the search matches the entry and not a
    // mention of the word elsewhere.
    EXPECT_NE(output->standardOutput().find("  flags"), std::string::npos) << output->standardOutput();
    EXPECT_EQ(output->exitStatus(), std::nullopt) << "a run's end is the host's answer, not an exit of the process";
  }
  // An unknown word: the nearest words, the level's usage line and where
  // its listing is, never the listing itself.
  const struct {
    Args line;
    std::string error;
  } unknownWords[] = {
      {{"nope"},
       "Unknown area or command \"nope\".\nusage: lessonary [<area> ...] <command> [arguments]\n"
       "Run \"lessonary help\" for the list.\n"},
      {{"flasg", "x"}, "Unknown area or command \"flasg\". Did you mean \"flags\"?\n"},
      {{"PLAIN"}, "Unknown area or command \"PLAIN\". Did you mean \"plain\"?\n"},
      {{"optoins"}, "Unknown area or command \"optoins\". Did you mean \"options\"?\n"},
  };
  // The limit is a third of the word's length. "flasg" is one swap away from "flags", within the
  // limit of 1 for five letters; "optoins" is one swap from "options". "PLAIN" differs only in
  // case, which costs nothing. "nope" has no word near enough and gets the usage line instead.
  for (const auto& c : unknownWords) {
    CapturedOutput output;
    // Status 2 stands for a line the tool could not read; 1 is used when a run was started and
    // failed.
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments(c.line, 10.0), 2) << c.line[0];
    // Only the beginning is compared, which leaves room for further text after a suggestion.
    EXPECT_EQ(output->standardError().substr(0, c.error.size()), c.error);
    EXPECT_EQ(output->standardError().find("  flags"), std::string::npos) << output->standardError();
    EXPECT_EQ(output->standardOutput(), "");
  }
  const std::string socket = home.path() + "/run/mentorixd.sock";
  // Names the socket and the home folder in use, so that a tool pointed at the wrong folder can be
  // recognized from the message.
  const std::string notRunning = "Error: The teacher daemon is not running. Nothing answers on " + socket +
                                 " ($LESSONARY_HOME is " + home.path() + "); start the daemon with \"mentorixd-varnix\".\n";
  {
    CapturedOutput output;
    auto host = std::make_shared<LSKToolHost>(provider);
    EXPECT_EQ(host->runWithArguments({"plain", "x"}, 10.0), 1);
    EXPECT_EQ(output->standardError(), notRunning);
    EXPECT_EQ(output->standardOutput(), "");
  }
  for (const char* json : {"-json", "--json"}) {
    // "-json" (or "--json") of a command that declares it: the failure as
    // JSON; of one that does not: an unknown option (below).
    CapturedOutput output;
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments({"flags", "x", json}, 10.0), 1);
    EXPECT_EQ(output->standardError(), "");
    auto parsed = PFJSON::parse(output->standardOutput(), 0, nullptr);
    ASSERT_TRUE(parsed && parsed->isDictionary()) << output->standardOutput();
    // The message holds the first sentence alone; the socket and the advice belong to the text
    // form.
    EXPECT_EQ((*parsed)["message"], PFValue("The teacher daemon is not running."));
    EXPECT_TRUE((*parsed)["domain"].stringValue() && (*parsed)["code"].integerValue()) << output->standardOutput();
  }
  {
    CapturedOutput output;
    // Unlike other words with a dash, the JSON flag is refused even for a command that declares no
    // options, since ignoring it would leave a script waiting for JSON with plain text.
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments({"plain", "-json"}, 10.0), 2);
    EXPECT_EQ(output->standardError(), "unknown option '-json'\nusage: lessonary plain\n");
  }
}

TEST(LSKToolHost, ChecksArgumentsBeforeConnecting) {
  PFTestHome home;  // no daemon listens here
  const struct {
    Args line;
    std::string error;  // empty: the arguments fit, and the run connects
  } cases[] = {
      {{"flags"}, "missing the thing\nusage: lessonary flags <thing>\n"},
      {{"options", "-x"}, "unknown option '-x'\nusage: lessonary options\n"},
      {{"options", "--name"}, "unknown option '--name'\nusage: lessonary options\n"},
      {{"options", "-w", "a", "-q"}, "unknown option '-q'\nusage: lessonary options\n"},
      // A value may begin with "-"; "-" alone and numbers are no options.
      {{"options", "-n", "-x", "-w", "-json", "--json", "-", "-5"}, ""},
      // A command that declares no options reads every word itself.
      {{"plain", "-x"}, ""},
  };
  // In the fifth row "-x" is the value of "-n" and so is not checked as an option, "-w" and both
  // JSON forms are declared, and "-" and "-5" do not count as options. The line passes and the run
  // goes on to connect.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.back());
    CapturedOutput output;
    auto provider = std::make_shared<CountingProvider>();
    // A line that fits still ends with 1, as no daemon listens; a refused one ends with 2.
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments(c.line, 10.0), c.error.empty() ? 1 : 2);
    // The count shows the order of the steps: a refusal comes before a transport is asked for, and
    // a line that fits asks exactly once.
    EXPECT_EQ(provider->fetches, c.error.empty() ? 1 : 0);
    if (!c.error.empty()) {
      EXPECT_EQ(output->standardError().substr(0, c.error.size()), c.error);
    }
  }
}

TEST(LSKToolHost, PrintsTheVersionItWasGiven) {
  PFTestHome home;
  // Shared by both blocks, so the check at the end covers the two runs together.
  auto provider = std::make_shared<CountingProvider>();
  {
    CapturedOutput output;
    auto host = std::make_shared<LSKToolHost>(provider);
    // Has to be set before the run; only a host that was given a version understands "--version".
    host->setVersion("2.5");
    EXPECT_EQ(host->runWithArguments({"--version"}, 10.0), 0);
    EXPECT_EQ(output->standardOutput(), "lessonary 2.5\n");
    EXPECT_EQ(output->standardError(), "");
  }
  {
    // Without one it is an option nobody reads.
    CapturedOutput output;
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments({"--version"}, 10.0), 2);
    // rfind with position 0 can match only at the start, so this tests how the text begins and
    // leaves the rest open.
    EXPECT_EQ(output->standardError().rfind("Unknown option \"--version\".", 0), 0u);
  }
  // Neither printing the version nor refusing the option may ask for a connection.
  EXPECT_EQ(provider->fetches, 0);
}

TEST(LSKToolHost, HelpIsAskedForLikeInOtherTools) {
  PFTestHome home;  // no daemon: help never connects
  auto provider = std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>();
  for (const Args& line : std::vector<Args>{{"help"}, {"--help"}, {"-h"}}) {
    CapturedOutput output;
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments(line, 10.0), 0) << line[0];
    EXPECT_NE(output->standardOutput().find("  flags"), std::string::npos) << output->standardOutput();
    EXPECT_EQ(output->standardError(), "") << line[0];
  }
  // The first line lacks the thing the command needs, yet no complaint appears: help is recognized
  // while the line is matched, before the command reads its arguments.
  for (const Args& line : std::vector<Args>{{"flags", "--help"}, {"flags", "x", "-h"}}) {
    CapturedOutput output;
    EXPECT_EQ(std::make_shared<LSKToolHost>(provider)->runWithArguments(line, 10.0), 0) << line.back();
    // Help that was asked for is the answer to the line, so it goes to standard output with status
    // 0; a usage text after a refusal goes to standard error.
    EXPECT_EQ(output->standardOutput(), "usage: lessonary flags <thing>\n       Says what a thing is\n");
    EXPECT_EQ(output->standardError(), "");
  }
}
