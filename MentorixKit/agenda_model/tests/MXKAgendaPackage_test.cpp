/*
 * These tests read, update and write agenda packages: .lessonagenda folders in which Agenda.plist
 * holds the agenda and Info.plist its metadata. Most of them write a folder by hand, open it
 * through the fixture and then look at the parsed models, the node tree or the files on disk.
 * Failures travel by two routes. The static parsers and the write calls hand an error back to the
 * caller, while a package's own getters return a default and report to the delegate. The title
 * links the two members, since it is shown by the agenda but stored with the metadata.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKFileSystemNode.h"
#include "MentorixKit/core/files/MXKFileSystemNodeDescriptor.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Keeps the reported errors in order, so a test can check how often a getter reported as well as
// what it said.
class AgendaPackageTestDelegate : public MXKAgendaPackageDelegate {
 public:
  void agendaPackageEncounteredError(MXKAgendaPackage&, const PFErrorRef& error) override { errors.push_back(error); }
  std::vector<PFErrorRef> errors;
};

// The parameter a malformed-package error names, or "" for any other error.
std::string agendaPackageTestParameter(const PFErrorRef& error) {
  // Both layers must match before the parameter is read: a malformed-file error outside and an
  // invalid-parameter error beneath it. An error passed on straight from the property list reader
  // therefore gives "".
  if (!error || !error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeAgendaFileMalformed)) return "";
  auto underlying = error->underlyingError();
  if (!underlying || !underlying->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter)) return "";
  auto* parameter = underlying->userInfoValue(kLSKInvalidParameterErrorKey).stringValue();
  return parameter ? *parameter : "";
}

// The result is unwrapped without a check, so the dictionary must hold only values that a property
// list can encode.
PFData agendaPackageTestPlist(const PFValue::Dictionary& dictionary,
                              PFPropertyListFormat format = PFPropertyListFormat::XML) {
  return PFPropertyList::dataWithPropertyList(PFValue(dictionary), format).value();
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, not as a failure.
std::string agendaPackageTestRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void agendaPackageTestWrite(const std::string& path, const PFData& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}

// Stands for data with parts the model does not know: an action of type 42 with a nested
// dictionary, and an extra top-level key. It has no title, because an opened package takes that
// from Info.plist.
PFValue::Dictionary agendaPackageTestAgendaForm() {
  PFValue::Dictionary futureAction{{"identifier", "F-1"}, {"actionType", 42}, {"hologram", PFValue::Dictionary{{"size", 3}}}};
  PFValue::Dictionary item{{"identifier", "I-1"}, {"title", "Warm-up"}, {"duration", 120},
                           {"autoAdvance", false}, {"endingBehavior", 1}, {"notes", "Start quietly"},
                           {"actions", PFValue::Array{futureAction}}};
  return {{"identifier", "A-1"}, {"items", PFValue::Array{item}}, {"futureKey", "from a newer version"}};
}

// Null covers both a root without children and a name that is not among them.
std::shared_ptr<MXKFileSystemNode> agendaPackageTestChild(const MXKAgendaPackage& package, const std::string& name) {
  auto children = package.rootNode()->children();
  if (!children) return nullptr;
  auto it = children->find(name);
  return it == children->end() ? nullptr : it->second;
}

// XML output starts with these five characters and the binary encoding does not, which tells the
// two apart without parsing. The size is tested first so that the five-byte range stays inside the
// content. A null node or one without content gives false.
bool agendaPackageTestIsXML(const std::shared_ptr<MXKFileSystemNode>& node) {
  auto content = node ? node->content() : std::nullopt;
  return content && content->size() > 5 && std::string(content->begin(), content->begin() + 5) == "<?xml";
}

// Set up before any member is made: new metadata asks the primitives for the platform.
struct AgendaPackageTestPrimitives {
  AgendaPackageTestPrimitives() { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
};

// C++ builds base classes before data members, so inheriting the set-up puts it ahead of the
// metadata member below. Turning it into a member, or moving it to SetUp(), could run it too late.
class MXKAgendaPackageTest : public testing::Test, private AgendaPackageTestPrimitives {
 protected:

  // A package folder written by hand: the members given, as they are.
  std::string makePackage(const std::string& name, const std::optional<PFData>& agenda,
                          const std::optional<PFData>& info) {
    // A member passed as nullopt is simply not written, which is how the tests make packages with
    // a missing file.
    const std::string folder = home.path() + "/made/" + name + ".lessonagenda";
    std::filesystem::create_directories(folder);
    if (agenda) agendaPackageTestWrite(folder + "/Agenda.plist", *agenda);
    if (info) agendaPackageTestWrite(folder + "/Info.plist", *info);
    return folder;
  }

  // Opening succeeds even when a member is missing or malformed, since those faults show up only
  // on parsing. The delegate is attached after opening, so an error from the opening itself
  // arrives through the local variable.
  std::shared_ptr<MXKAgendaPackage> open(const std::string& folder) {
    PFErrorRef error;
    auto package = MXKAgendaPackage::packageOpeningURL(PFURL::fileURLWithPath(folder, true), &error);
    // EXPECT is used because ASSERT returns without a value and so works only in void functions.
    // Callers must test the result for null themselves.
    EXPECT_TRUE(package) << PFVerboseDescription(error);
    if (package) package->setDelegate(delegate);
    return package;
  }

  std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  PFTestHome home;
  // Shared by the packages a test opens, so error counts add up across them.
  std::shared_ptr<AgendaPackageTestDelegate> delegate = std::make_shared<AgendaPackageTestDelegate>();
  // Supplies a complete metadata dictionary for Info.plist, which tests then alter key by key. A
  // dictionary holding just a title would be refused.
  MXKAgendaMetadata metadata;
};

}  // namespace

// Renames a package that is full of unfamiliar content and checks that the title in Info.plist is
// the only stored value to change.
TEST_F(MXKAgendaPackageTest, UnknownKeysKindsAndMembersSurviveAnUpdateAndAWrite) {
  auto infoForm = metadata.dictionaryValue();
  infoForm["title"] = "Fractions";
  infoForm["infoFromTheFuture"] = 7;
  const std::string folder = makePackage("Fractions", agendaPackageTestPlist(agendaPackageTestAgendaForm()),
                                         agendaPackageTestPlist(infoForm));
  // Neither plist mentions this file, so it reaches the written package only if the node tree
  // carries unfamiliar members along.
  agendaPackageTestWrite(folder + "/Thumbnail.png", PFData{0x89, 'P', 'N', 'G'});

  auto package = open(folder);
  ASSERT_TRUE(package);
  auto agenda = package->agenda();
  EXPECT_EQ(agenda->title(), "Fractions") << "the title comes from the metadata";
  ASSERT_EQ(agenda->items().size(), 1u);
  ASSERT_EQ(agenda->items()[0]->actions().size(), 1u);
  // The unfamiliar action type must become a placeholder action. If it were dropped, the later
  // write would lose it.
  EXPECT_TRUE(std::dynamic_pointer_cast<const MXKUnknownAgendaAction>(agenda->items()[0]->actions()[0]));

  // The edit is made on a mutable copy and reaches the package only through updateToAgenda.
  auto renamed = agenda->mutableAgenda();
  renamed->setTitle("Fractions, part 2");
  PFErrorRef error;
  ASSERT_TRUE(package->updateToAgenda(*renamed, &error)) << PFVerboseDescription(error);
  const std::string library = home.path() + "/library";
  auto written = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(library, true), "Part 2", &error);
  ASSERT_TRUE(written) << PFVerboseDescription(error);
  EXPECT_EQ(written->path(), library + "/Part 2.lessonagenda");
  EXPECT_EQ(entries(library), (std::vector<std::string>{"Part 2.lessonagenda"})) << "no staging copy is left";
  EXPECT_TRUE(delegate->errors.empty());

  const std::string out = written->path();
  EXPECT_EQ(entries(out), (std::vector<std::string>{"Agenda.plist", "Info.plist", "Thumbnail.png"}));
  // The hex escape ends at P, which is not a hex digit, so the literal is the same four bytes that
  // were written above.
  EXPECT_EQ(agendaPackageTestRead(out + "/Thumbnail.png"), std::string("\x89PNG"));
  auto agendaBack = PFPropertyList::propertyListWithData(agendaPackageTestRead(out + "/Agenda.plist"));
  ASSERT_TRUE(agendaBack.ok());
  // The renamed agenda still writes no title here, so this member equals the original form. The
  // new title is looked for in Info.plist below.
  EXPECT_EQ(agendaBack.value(), PFValue(agendaPackageTestAgendaForm())) << "the agenda member is unchanged";
  auto infoBack = PFPropertyList::propertyListWithData(agendaPackageTestRead(out + "/Info.plist"));
  ASSERT_TRUE(infoBack.ok());
  auto expectedInfo = infoForm;
  expectedInfo["title"] = "Fractions, part 2";
  EXPECT_EQ(infoBack.value(), PFValue(expectedInfo));
  // Encodes the untouched form again and compares bytes with the source folder, which neither the
  // update nor the write to another directory may alter.
  const PFData originalInfo = agendaPackageTestPlist(infoForm);
  EXPECT_EQ(agendaPackageTestRead(folder + "/Info.plist"), std::string(originalInfo.begin(), originalInfo.end()))
      << "an update changes the node tree only";

  // Equality includes the title, so this also proves that the title is joined to the agenda again
  // on reading.
  auto reopened = open(out);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->agenda()->isEqual(*renamed));
}

// Writes two new packages under one name. The second write must fail and leave both the directory
// listing and the first package's content as they were.
TEST_F(MXKAgendaPackageTest, ATakenNameIs151AndLeavesNoStagingCopy) {
  const std::string library = home.path() + "/library";
  PFErrorRef error;
  auto first = MXKAgendaPackage::emptyPackageWithError(&error);
  ASSERT_TRUE(first) << PFVerboseDescription(error);
  ASSERT_TRUE(first->writeToDirectoryURLWithName(PFURL::fileURLWithPath(library, true), "Plan", &error));
  // Read before the second attempt, so that replaced content would be noticed even though the
  // folder name stays the same.
  const std::string before = agendaPackageTestRead(library + "/Plan.lessonagenda/Agenda.plist");

  auto second = MXKAgendaPackage::emptyPackageWithError(&error);
  ASSERT_TRUE(second);
  // Cleared so that the checks below can only see an error set by the second write.
  error = nullptr;
  EXPECT_FALSE(second->writeToDirectoryURLWithName(PFURL::fileURLWithPath(library, true), "Plan", &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeFileNameExists)) << error->verboseDescription();
  EXPECT_EQ(error->localizedDescription(), "A file with the specified name already exists.");
  // The outer error carries the message for the user, and the file system's own reason stays
  // reachable beneath it.
  ASSERT_TRUE(error->underlyingError());
  EXPECT_TRUE(error->underlyingError()->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError));
  EXPECT_EQ(entries(library), (std::vector<std::string>{"Plan.lessonagenda"}));
  EXPECT_EQ(agendaPackageTestRead(library + "/Plan.lessonagenda/Agenda.plist"), before) << "never replaced";
}

TEST_F(MXKAgendaPackageTest, NewPackagesAndNames) {
  PFErrorRef error;
  auto package = MXKAgendaPackage::emptyPackageWithError(&error);
  ASSERT_TRUE(package) << PFVerboseDescription(error);
  auto children = package->rootNode()->children();
  ASSERT_TRUE(children);
  EXPECT_EQ(children->size(), 2u);
  EXPECT_TRUE(package->agenda()->items().empty());

  const PFURL library = PFURL::fileURLWithPath(home.path() + "/library", true);
  // With no name given, the folder is called "My Agenda", the same text that the reopened package
  // shows as its title.
  auto written = package->writeToDirectoryURLWithName(library, std::nullopt, &error);
  ASSERT_TRUE(written) << PFVerboseDescription(error);
  EXPECT_EQ(written->lastPathComponent(), "My Agenda.lessonagenda");
  auto reopened = open(written->path());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->agenda()->title(), "My Agenda");
  EXPECT_TRUE(delegate->errors.empty());

  // A name is one path component as it stands, or nothing is written.
  for (const char* bad : {"../Escaped", "a/b", "", "line\nbreak"}) {
    // Reset on each round, or the error of one bad name would satisfy the check for the next.
    error = nullptr;
    EXPECT_FALSE(package->writeToDirectoryURLWithName(library, std::string(bad), &error)) << bad;
    ASSERT_TRUE(error) << bad;
    EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter)) << bad;
  }
  EXPECT_EQ(entries(library.path()), (std::vector<std::string>{"My Agenda.lessonagenda"}));
  // Joined to the library path, "../Escaped" would land beside the library folder, where the
  // listing above would not show it.
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/Escaped.lessonagenda"));
}

// Parameter names follow the stage that failed: "file" for a member that is absent or not a file,
// "type" for a root that is not a dictionary, and "construct" for a dictionary the model refuses.
// Bytes that are no property list fail earlier, with the reader's own error.
TEST_F(MXKAgendaPackageTest, ReadErrorsNameTheMemberAndWhatIsWrong) {
  const PFData goodAgenda = agendaPackageTestPlist(agendaPackageTestAgendaForm());
  const PFData goodInfo = agendaPackageTestPlist(metadata.dictionaryValue());
  auto noIdentifier = agendaPackageTestAgendaForm();
  noIdentifier.erase("identifier");
  const std::string garbage = "this is no property list";
  const PFData notAPlist(garbage.begin(), garbage.end());
  // A valid property list with the wrong root: it gets past the reader and must fail at the type
  // stage.
  const PFData arrayInfo =
      PFPropertyList::dataWithPropertyList(PFValue(PFValue::Array{PFValue(1)}), PFPropertyListFormat::XML).value();

  // The two expectations are independent, as each parser looks at its own member. In "no-info" the
  // agenda reads fine while the metadata names "metadata.file".
  struct Case {
    const char* name;
    std::optional<PFData> agenda, info;
    const char* agendaParameter;    // "" : read fine; "-" : the reader's own error
    const char* metadataParameter;
  };
  const Case cases[] = {
      {"no-info", goodAgenda, std::nullopt, "", "metadata.file"},
      {"no-agenda", std::nullopt, goodInfo, "agenda.file", ""},
      {"array-info", goodAgenda, arrayInfo, "", "metadata.type"},
      {"no-identifier", agendaPackageTestPlist(noIdentifier), goodInfo, "agenda.construct", ""},
      {"garbage", notAPlist, goodInfo, "-", ""},
      {"metadata-incomplete", goodAgenda, agendaPackageTestPlist({{"title", "x"}}), "", "metadata.construct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto package = open(makePackage(c.name, c.agenda, c.info));
    // Every broken package in the table must still open, because the faults are expected from the
    // parsers.
    ASSERT_TRUE(package);
    PFErrorRef error;
    auto agenda = MXKAgendaPackage::parseAgendaFromRootNode(*package->rootNode(), &error);
    // Wrapped in std::string to compare the text. Comparing the char pointers directly would
    // compare addresses.
    if (std::string(c.agendaParameter).empty()) {
      EXPECT_TRUE(agenda) << PFVerboseDescription(error);
    } else if (std::string(c.agendaParameter) == "-") {
      ASSERT_TRUE(error);
      EXPECT_FALSE(error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeAgendaFileMalformed));
      EXPECT_EQ(error->domain(), PFCocoaErrorDomain);
    } else {
      EXPECT_EQ(agendaPackageTestParameter(error), c.agendaParameter);
    }
    // The agenda parser may have set this, so it is cleared before the second parser runs.
    error = nullptr;
    auto read = MXKAgendaPackage::parseMetadataFromRootNode(*package->rootNode(), &error);
    if (std::string(c.metadataParameter).empty()) {
      EXPECT_TRUE(read) << PFVerboseDescription(error);
    } else {
      EXPECT_EQ(agendaPackageTestParameter(error), c.metadataParameter);
    }
  }

  // A member that is a folder is no member file.
  const std::string folder = makePackage("folder-agenda", std::nullopt, goodInfo);
  // Gives a folder the member's name, so a child called Agenda.plist exists but has no file
  // content. The result must match that of a missing file.
  std::filesystem::create_directories(folder + "/Agenda.plist");
  PFErrorRef error;
  EXPECT_FALSE(MXKAgendaPackage::parseAgendaFromRootNode(*open(folder)->rootNode(), &error));
  EXPECT_EQ(agendaPackageTestParameter(error), "agenda.file");
}

// Getters do not fail outright: they report to the delegate and hand out a default. Only a
// successful read is kept, so a failed one is tried and reported again at the next call.
TEST_F(MXKAgendaPackageTest, GettersReportFailuresEachTimeAndCacheOnlySuccess) {
  auto package = open(makePackage("Lonely", agendaPackageTestPlist(agendaPackageTestAgendaForm()), std::nullopt));
  ASSERT_TRUE(package);
  // The agenda itself is good, but its title needs the missing Info.plist. That costs one report
  // and leaves the default title.
  auto agenda = package->agenda();
  EXPECT_EQ(agenda->identifier(), "A-1");
  EXPECT_EQ(agenda->title(), "My Agenda");
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(agendaPackageTestParameter(delegate->errors[0]), "metadata.file");
  EXPECT_EQ(package->agenda().get(), agenda.get()) << "the agenda is cached";
  auto first = package->metadata();
  auto second = package->metadata();
  EXPECT_NE(first.get(), second.get()) << "a failed read is not cached";
  // One report came from the first agenda() call, none from the cached one, and one from each
  // metadata() call: 1 + 0 + 2 = 3.
  EXPECT_EQ(delegate->errors.size(), 3u);

  auto broken = open(makePackage("Broken", std::nullopt, std::nullopt));
  ASSERT_TRUE(broken);
  auto fresh = broken->agenda();
  EXPECT_TRUE(fresh->items().empty());
  // Default agendas get new identifiers, so differing identifiers show that the earlier default
  // was not kept.
  EXPECT_NE(broken->agenda()->identifier(), fresh->identifier()) << "a fresh default each time";
}

// The members start out binary and updates write XML, so the encoding of a node shows whether it
// has been rewritten.
TEST_F(MXKAgendaPackageTest, UpdatesRewriteOnlyWhatChanged) {
  auto infoForm = metadata.dictionaryValue();
  infoForm["title"] = "Plan";
  auto package = open(makePackage(
      "Binary", agendaPackageTestPlist(agendaPackageTestAgendaForm(), PFPropertyListFormat::Binary),
      agendaPackageTestPlist(infoForm, PFPropertyListFormat::Binary)));
  ASSERT_TRUE(package);
  auto agenda = package->agenda();
  ASSERT_EQ(agenda->items().size(), 1u) << "the binary encoding reads like XML";

  PFErrorRef error;
  // A copy is equal to the current agenda, so the update must succeed and leave both nodes alone.
  ASSERT_TRUE(package->updateToAgenda(*agenda->copy(), &error)) << PFVerboseDescription(error);
  EXPECT_FALSE(agendaPackageTestIsXML(agendaPackageTestChild(*package, "Agenda.plist"))) << "nothing changed";
  EXPECT_FALSE(agendaPackageTestIsXML(agendaPackageTestChild(*package, "Info.plist")));

  auto retitled = agenda->mutableAgenda();
  retitled->setTitle("Plan B");
  ASSERT_TRUE(package->updateToAgenda(*retitled, &error)) << PFVerboseDescription(error);
  // Agenda.plist stores no title, yet it is rewritten, because the comparison that decides this
  // covers the whole agenda.
  EXPECT_TRUE(agendaPackageTestIsXML(agendaPackageTestChild(*package, "Agenda.plist")))
      << "the title is part of the agenda's equality";
  EXPECT_TRUE(agendaPackageTestIsXML(agendaPackageTestChild(*package, "Info.plist")));
  EXPECT_EQ(package->metadata()->title(), "Plan B");
  // Changing the title must keep the other metadata, here the build version that came with the
  // original Info.plist.
  EXPECT_EQ(package->metadata()->creatorOSBuildVersion(), metadata.creatorOSBuildVersion());
  EXPECT_EQ(package->dictionaryValue().at("metadata").dictionaryValue()->at("title"), PFValue("Plan B"));
}

// Both packages open, and the refusal comes when the agenda is parsed. Info.plist is left out
// because parseAgendaFromRootNode does not need it.
TEST_F(MXKAgendaPackageTest, AnOversizedOrTooDeepMemberIsRefusedByTheReader) {
  PFValue deep = PFValue::Array{};
  // Starting from one empty array, 100 rounds of wrapping give 101 nested arrays, inside the
  // form's own dictionary.
  for (int i = 0; i < 100; ++i) deep = PFValue::Array{deep};
  auto form = agendaPackageTestAgendaForm();
  form["deep"] = deep;
  auto package = open(makePackage("Deep", agendaPackageTestPlist(form), std::nullopt));
  ASSERT_TRUE(package);
  PFErrorRef error;
  EXPECT_FALSE(MXKAgendaPackage::parseAgendaFromRootNode(*package->rootNode(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(agendaPackageTestParameter(error), "") << "the reader's own error: " << error->verboseDescription();

  // 17 shifted left by 20 is 17 times 1,048,576, or 17,825,792 bytes of spaces.
  const std::string big(17u << 20, ' ');
  auto huge = open(makePackage("Huge", PFData(big.begin(), big.end()), std::nullopt));
  ASSERT_TRUE(huge);
  error = nullptr;
  EXPECT_FALSE(MXKAgendaPackage::parseAgendaFromRootNode(*huge->rootNode(), &error));
  EXPECT_TRUE(error);
}
