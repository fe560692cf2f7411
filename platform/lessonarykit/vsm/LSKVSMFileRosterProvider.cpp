/*
 * Serves the school directory from a roster file and writes class edits back to it. A read
 * produces contents_, the one snapshot that the roster, the user directories and the fetcher
 * answer from, and setContents swaps it and tells observers. Class edits are queued with
 * performEdit and end in applyEdit, which reads the file again, changes a copy of its document,
 * checks it, writes it and only then publishes it. Certificates go through applyEdit directly, so
 * their result is known on return. Nothing here locks contents_; the work belongs on the main
 * thread.
 */
#include "platform/lessonarykit/vsm/LSKVSMFileRosterProvider.h"

#include <algorithm>
#include <set>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterDirectory.h"

namespace {

const PFLogger& rosterProviderLogger() {
  static const PFLogger log("LessonaryKit", "Roster");
  return log;
}

using Role = LSKVSMRosterUser::Role;

// The array under `key` of a document's object, made when missing.
PFValue::Array& arrayMember(PFValue& object, std::string_view key) {
  PFValue& value = object[key];
  // A member of another kind is replaced as well, so callers can rely on getting an array. Even a
  // lookup through here may therefore alter the document, which is why edits work on a copy.
  if (!value.isArray()) value = PFValue(PFValue::Array{});
  return *value.arrayValue();
}

// The course object with that identifier in the document, or null.
PFValue* courseObject(PFValue& document, const std::string& identifier, std::size_t* index = nullptr) {
  auto& courses = arrayMember(document, "courses");
  for (std::size_t i = 0; i < courses.size(); ++i) {
    // The cast picks the const subscript, so looking at an entry without an identifier does not
    // add one to it.
    const auto* id = static_cast<const PFValue&>(courses[i])["identifier"].stringValue();
    if (id && *id == identifier) {
      if (index) *index = i;
      // This points into the courses array, so it must not be used after a course is added or
      // erased.
      return &courses[i];
    }
  }
  return nullptr;
}

// Every user must be in the roster and have the role the list asks for.
PFErrorRef checkUsers(const LSKVSMRosterContents& contents, const std::vector<LSKVSMUserRef>& users, Role role,
                      const std::string& parameter) {
  // The first failure ends the check: an unknown person is reported by identifier, a wrong role by
  // the name of the parameter. An empty list passes. Entries are dereferenced unchecked because
  // the setters of the update properties drop empty pointers.
  for (const auto& user : users) {
    auto found = contents.usersByIdentifier.find(user->identifier());
    if (found == contents.usersByIdentifier.end()) return LSKErrorWithCodeAndItemName(LSKErrorMissingItem, user->identifier());
    if (!found->second->hasRole(role)) return LSKInvalidParameterError(parameter);
  }
  return nullptr;
}

// Removes `toRemove` from an identifier list, then appends the members of
// `toAdd` it does not hold yet, keeping the order of the rest.
void editIdentifierList(PFValue& course, std::string_view key, const std::vector<LSKVSMUserRef>& toAdd,
                        const std::vector<LSKVSMUserRef>& toRemove) {
  auto& list = arrayMember(course, key);
  std::set<std::string> removed;
  for (const auto& user : toRemove) removed.insert(user->identifier());
  // Removal comes before adding, so a person in both lists ends up in the class, moved to the end.
  // With a, b, c in the list, removing b and adding b, c, d gives a, c, b, d. Entries that are not
  // text are left alone.
  std::erase_if(list, [&](const PFValue& v) { return v.stringValue() && removed.count(*v.stringValue()); });
  for (const auto& user : toAdd) {
    PFValue id(user->identifier());
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(std::move(id));
  }
}

// Needs no check for repeats: the lists come from update properties, whose setters have already
// dropped them.
PFValue identifierList(const std::vector<LSKVSMUserRef>& users) {
  PFValue::Array ids;
  for (const auto& user : users) ids.emplace_back(user->identifier());
  return PFValue(std::move(ids));
}

std::vector<LSKVSMLocationRef> manageableLocations(const LSKVSMRosterContents* contents) {
  std::vector<LSKVSMLocationRef> locations;
  // Null contents count as no locations, which lets setContents compare the lists when a roster
  // appears or goes away.
  if (!contents) return locations;
  for (const auto& location : contents->locations) {
    if (location->canManage()) locations.push_back(location);
  }
  return locations;
}

bool sameLocations(const std::vector<LSKVSMLocationRef>& a, const std::vector<LSKVSMLocationRef>& b) {
  // Lists of different length are unequal, and so are the same sites in another order. Permissions
  // need no comparison, because both lists hold manageable sites only.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x->identifier() == y->identifier() && x->name() == y->name();
  });
}

}  // namespace

LSKVSMFileRosterProvider::LSKVSMFileRosterProvider(std::string rosterPath) : path_(std::move(rosterPath)) {
  PF_ASSERT_MAIN_THREAD();
  // An edit killed midway leaves its staging file beside the roster.
  PFFileManager::defaultManager().removeStaleStagingItemsInDirectory(PFPathByDeletingLastPathComponent(path_));
  // Reads the file at once, so the roster can be asked for as soon as the provider exists. A
  // failed read does not fail construction; it leaves contents_ null and the reason in
  // lastReadError_.
  refresh();
}

LSKVSMRosterRef LSKVSMFileRosterProvider::roster() const { return contents_ ? contents_->roster : nullptr; }

std::vector<LSKVSMLocationRef> LSKVSMFileRosterProvider::locationsWithManagePermissions() const {
  return manageableLocations(contents_.get());
}

// Without a list of sites, everyone with the role is included. With one, a person needs at least
// one site in common with it: sites s1 and s2 admit someone at s2 and s3. An empty list therefore
// admits nobody, and a person without sites is found only when no list is given.
LSKVSMUserDirectoryRef LSKVSMFileRosterProvider::directoryForRole(
    Role role, const std::optional<std::vector<std::string>>& locationIDs) const {
  std::vector<LSKVSMRosterUserRef> users;
  if (contents_) {
    std::set<std::string> sites;
    if (locationIDs) sites.insert(locationIDs->begin(), locationIDs->end());
    for (const auto& user : contents_->users) {
      if (!user->hasRole(role)) continue;
      const auto& own = user->locationIdentifiers();
      if (locationIDs && std::none_of(own.begin(), own.end(), [&](const auto& id) { return sites.count(id); })) {
        continue;
      }
      users.push_back(user);
    }
  }
  // With no roster the result is an empty directory, not null. The directory is handed the people
  // known now; a later change of contents_ is not passed on to it.
  return std::make_shared<LSKVSMRosterDirectory>(std::move(users));
}

LSKVSMUserDirectoryRef LSKVSMFileRosterProvider::studentDirectoryForLocationIDs(
    const std::optional<std::vector<std::string>>& locationIDs) {
  PF_ASSERT_MAIN_THREAD();
  return directoryForRole(Role::Student, locationIDs);
}

LSKVSMUserDirectoryRef LSKVSMFileRosterProvider::mentorixDirectoryForLocationIDs(
    const std::optional<std::vector<std::string>>& locationIDs) {
  PF_ASSERT_MAIN_THREAD();
  return directoryForRole(Role::Teacher, locationIDs);
}

// The provider is its own fetcher, so fetched users come from the same contents_ as the roster.
LSKVSMUserFetcherRef LSKVSMFileRosterProvider::userFetcher() { return sharedAs<LSKVSMFileRosterProvider>(); }

void LSKVSMFileRosterProvider::fetchVSMUsersWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                                                      LSKVSMUserFetcher::Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion);
  std::map<std::string, LSKVSMUserRef> found;
  PFErrorRef error;
  // Only a missing roster is an error. An identifier the roster does not know is simply absent
  // from the result, so callers must compare what they asked for with what they got.
  if (!contents_) {
    error = LSKErrorWithCodeAndItemName(LSKErrorMissingItem, "roster");
  } else {
    for (const auto& identifier : identifiers) {
      auto user = contents_->usersByIdentifier.find(identifier);
      if (user != contents_->usersByIdentifier.end()) found[identifier] = user->second;
    }
  }
  // The lookup is already done; only the answer goes through the main queue. It therefore shows
  // the roster as it was at the time of the call, even if a refresh comes in between.
  PFDispatchMain([completion = std::move(completion), found = std::move(found), error]() mutable {
    completion(error ? std::map<std::string, LSKVSMUserRef>() : std::move(found), error);
  });
}

void LSKVSMFileRosterProvider::refresh() {
  PF_ASSERT_MAIN_THREAD();
  auto result = LSKVSMRosterFile::readAtPath(path_);
  // A read has three outcomes: an error, success with a null value when there is no roster, or
  // success with contents. The first two both leave the provider without a roster, and
  // lastReadError_ tells them apart.
  if (!result.ok()) {
    // Stored before setContents, so an observer told that the roster is gone can already find the
    // reason.
    lastReadError_ = result.error();
    rosterProviderLogger().error("Failed to read the school directory roster: %{public}@", lastReadError_->localizedDescription());
    setContents(nullptr);
    return;
  }
  lastReadError_ = nullptr;
  if (!result.value()) rosterProviderLogger().info("No school directory roster; the directory is not populated");
  setContents(result.value());
}

void LSKVSMFileRosterProvider::setContents(LSKVSMRosterContentsRef contents) {
  // Also covers null replacing null, so repeated failed reads do not notify anyone.
  if (contents == contents_) return;
  // A file read again unchanged keeps the roster observers already have.
  if (contents && contents_ && contents->document == contents_->document) return;
  // Both comparisons need the old contents, so they come before the swap. When the first roster
  // with a manageable site arrives, all three keys are announced; when only a class is renamed
  // later, just "roster" is.
  bool populatedChanged = (contents != nullptr) != isPopulated();
  bool locationsChanged = !sameLocations(locationsWithManagePermissions(), manageableLocations(contents.get()));
  // The will calls must run while contents_ is still old and the did calls once it is new, because
  // valueForKey reads the current state. The pairs are nested, closing in the reverse of the order
  // they opened.
  willChangeValueForKey("roster");
  if (populatedChanged) willChangeValueForKey("populated");
  if (locationsChanged) willChangeValueForKey("locationsWithManagePermissions");
  contents_ = std::move(contents);
  if (locationsChanged) didChangeValueForKey("locationsWithManagePermissions");
  if (populatedChanged) didChangeValueForKey("populated");
  didChangeValueForKey("roster");
}

// Answers the keys that setContents announces, so a key added in one place is needed in the other.
// Without a roster, "roster" gives an empty value and the locations an empty array.
PFValue LSKVSMFileRosterProvider::valueForKey(std::string_view key) const {
  if (key == "roster") {
    auto current = roster();
    return current ? PFValue(current) : PFValue();
  }
  if (key == "populated") return PFValue(isPopulated());
  if (key == "locationsWithManagePermissions") {
    PFValue::Array locations;
    for (const auto& location : locationsWithManagePermissions()) {
      locations.emplace_back(std::dynamic_pointer_cast<PFObject>(location));
    }
    return PFValue(std::move(locations));
  }
  return PFObservable::valueForKey(key);
}

PFErrorRef LSKVSMFileRosterProvider::applyEdit(const Edit& edit) {
  // Edit what is on disk now, so a roster the school exported since the last
  // read is not overwritten with an older copy.
  auto fresh = LSKVSMRosterFile::readAtPath(path_);
  // An unreadable file ends the edit and drops the roster, so the provider does not go on showing
  // contents it can no longer confirm.
  if (!fresh.ok()) {
    lastReadError_ = fresh.error();
    setContents(nullptr);
    return fresh.error();
  }
  // Observers learn of changes found on disk here, before the edit runs, and keep them even if the
  // edit is then refused.
  setContents(fresh.value());
  if (!contents_) return LSKErrorWithCodeAndItemName(LSKErrorMissingItem, "roster");
  // The edit gets a copy, so it may return an error halfway through its changes: the copy is
  // thrown away and contents_ stays as read.
  PFValue document = contents_->document;
  if (auto error = edit(*contents_, document)) return error;
  // An edit that changes nothing succeeds without writing the file or notifying observers.
  if (document == contents_->document) return nullptr;
  // The edited document must itself pass as a roster before it replaces the file. If it does not,
  // neither the file nor contents_ has changed.
  auto checked = LSKVSMRosterFile::contentsFromDocument(std::move(document));
  if (!checked.ok()) return checked.error();
  auto written = LSKVSMRosterFile::writeDocumentAtPath(checked.value()->document, path_);
  if (!written.ok()) {
    rosterProviderLogger().error("Failed to write the school directory roster: %{public}@", written.error()->localizedDescription());
    return written.error();
  }
  // Published only after the write succeeded, so observers are not shown an edit that is missing
  // from the disk.
  setContents(checked.value());
  return nullptr;
}

void LSKVSMFileRosterProvider::performEdit(Edit edit, LSKVSMRosterProviding::Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  // The edit holds the provider weakly: if it is gone by the time the edit runs, nothing is
  // written and the completion gets a missing-item error. Since each edit reads the file again,
  // one queued behind another builds on what the first wrote. The completion may be empty.
  PFDispatchMain([weakSelf, edit = std::move(edit), completion = std::move(completion)] {
    auto self = std::dynamic_pointer_cast<LSKVSMFileRosterProvider>(weakSelf.lock());
    PFErrorRef error = self ? self->applyEdit(edit) : LSKErrorWithCodeAndItemName(LSKErrorMissingItem, "roster");
    if (completion) completion(error);
  });
}

void LSKVSMFileRosterProvider::createCourseWithPropertiesCompletion(const LSKVSMCourseCreatePropertiesRef& properties,
                                                                    LSKVSMRosterProviding::Completion completion) {
  // The edit runs after this call, so it captures the pointer by value. The properties object is
  // shared, not copied: changes made to it before the edit runs still count.
  performEdit(
      [properties](const LSKVSMRosterContents& contents, PFValue& document) -> PFErrorRef {
        if (!properties) return LSKInvalidParameterError("properties");
        const auto& location = properties->location();
        if (!location) return LSKInvalidParameterError("properties.location");
        // The site is looked up again by identifier, because the caller's location may come from
        // an older roster. The permission that counts is the one in the file just read.
        auto site = contents.locationWithIdentifier(location->identifier());
        if (!site) return LSKErrorWithCodeAndItemName(LSKErrorMissingItem, location->identifier());
        if (!site->canManage()) return LSKErrorWithCodeAndItemName(LSKErrorItemNotModifiable, location->identifier());
        const auto& update = properties->updateProperties();
        if (!update || !update->name() || update->name()->empty()) {
          return LSKInvalidParameterError("properties.updateProperties.name");
        }
        if (auto error = checkUsers(contents, update->usersToAdd(), Role::Teacher, "usersToAdd")) return error;
        if (auto error = checkUsers(contents, update->trustedUsersToAdd(), Role::Student, "trustedUsersToAdd")) {
          return error;
        }
        // The class keeps the identifier its creator already answered with.
        std::string identifier = properties->identifier().value_or(PFUUID::UUID().UUIDString());
        // Only an absent identifier is replaced by a new UUID. One that is given but empty, or
        // already used by a class, is refused.
        if (identifier.empty() || contents.roster->courseWithIdentifier(identifier)) {
          return LSKInvalidParameterError("properties.identifier");
        }
        // A colour or mascot left unset is stored as 0. The removal lists are not consulted, since
        // a new class has nobody to remove.
        PFValue course = PFValue::dictionary({
            {"identifier", identifier},
            {"name", *update->name()},
            {"color", static_cast<std::int64_t>(update->color().value_or(0))},
            {"mascot", static_cast<std::int64_t>(update->mascot().value_or(0))},
            {"editable", true},
            {"location", site->identifier()},
            {"teachers", identifierList(update->usersToAdd())},
            {"students", identifierList(update->trustedUsersToAdd())},
        });
        arrayMember(document, "courses").push_back(std::move(course));
        return nullptr;
      },
      std::move(completion));
}

void LSKVSMFileRosterProvider::updateCourseWithIdentifierPropertiesCompletion(
    const std::string& identifier, const LSKVSMCourseUpdatePropertiesRef& properties,
    LSKVSMRosterProviding::Completion completion) {
  performEdit(
      [identifier, properties](const LSKVSMRosterContents& contents, PFValue& document) -> PFErrorRef {
        auto existing = contents.roster->courseWithIdentifier(identifier);
        PFValue* course = courseObject(document, identifier);
        // The class is needed in both forms: the parsed course tells whether it may be edited, and
        // the document's object is what gets changed.
        if (!existing || !course) return LSKErrorWithCodeAndItemName(LSKErrorMissingItem, identifier);
        if (!existing->isEditable()) return LSKErrorWithCodeAndItemName(LSKErrorItemNotModifiable, identifier);
        if (!properties) return LSKInvalidParameterError("properties");
        // Fields are changed before the people are checked. That leaves no half-made edit, because
        // applyEdit discards the document when an error is returned.
        if (properties->name()) {
          if (properties->name()->empty()) return LSKInvalidParameterError("properties.name");
          (*course)["name"] = *properties->name();
        }
        if (properties->color()) (*course)["color"] = static_cast<std::int64_t>(*properties->color());
        if (properties->mascot()) (*course)["mascot"] = static_cast<std::int64_t>(*properties->mascot());
        // Only people being added are checked. Those being removed need not be in the roster, so
        // someone who has left the school can still be taken off a class.
        if (auto error = checkUsers(contents, properties->usersToAdd(), Role::Teacher, "usersToAdd")) return error;
        if (auto error = checkUsers(contents, properties->trustedUsersToAdd(), Role::Student, "trustedUsersToAdd")) {
          return error;
        }
        editIdentifierList(*course, "teachers", properties->usersToAdd(), properties->usersToRemove());
        editIdentifierList(*course, "students", properties->trustedUsersToAdd(), properties->trustedUsersToRemove());
        return nullptr;
      },
      std::move(completion));
}

void LSKVSMFileRosterProvider::removeCourseWithIdentifierCompletion(const std::string& identifier,
                                                                    LSKVSMRosterProviding::Completion completion) {
  performEdit(
      [identifier](const LSKVSMRosterContents& contents, PFValue& document) -> PFErrorRef {
        auto existing = contents.roster->courseWithIdentifier(identifier);
        std::size_t index = 0;
        // The index is filled in only when the class is found, and erasing needs that position,
        // not the pointer. Only the class goes; its teachers and students stay in the document's
        // users.
        if (!existing || !courseObject(document, identifier, &index)) return LSKErrorWithCodeAndItemName(LSKErrorMissingItem, identifier);
        if (!existing->isEditable()) return LSKErrorWithCodeAndItemName(LSKErrorItemNotModifiable, identifier);
        auto& courses = arrayMember(document, "courses");
        courses.erase(courses.begin() + static_cast<std::ptrdiff_t>(index));
        return nullptr;
      },
      std::move(completion));
}

bool LSKVSMFileRosterProvider::ingestCertificatesForTrustedUserIdentifier(const std::vector<PFData>& certificates,
                                                                          const std::string& trustedUserIdentifier,
                                                                          PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (certificates.empty()) return PFSetError(error, LSKInvalidParameterError("certificates"));
  // The whole list is checked before the file is touched, so one malformed certificate refuses
  // them all.
  for (const auto& certificate : certificates) {
    if (!LSKVSMRosterFile::isCertificateData(certificate)) {
      return PFSetError(error, LSKInvalidParameterError("certificates"));
    }
  }
  // Capturing by reference works here because applyEdit calls the edit before it returns; an edit
  // given to performEdit must own its captures.
  PFErrorRef failure = applyEdit([&](const LSKVSMRosterContents& contents, PFValue& document) -> PFErrorRef {
    auto user = contents.usersByIdentifier.find(trustedUserIdentifier);
    if (user == contents.usersByIdentifier.end()) return LSKErrorWithCodeAndItemName(LSKErrorMissingItem, trustedUserIdentifier);
    auto& users = arrayMember(document, "users");
    auto entry = std::find_if(users.begin(), users.end(), [&](const PFValue& v) {
      const auto* id = v["identifier"].stringValue();
      return id && *id == trustedUserIdentifier;
    });
    if (entry == users.end()) return LSKErrorWithCodeAndItemName(LSKErrorMissingItem, trustedUserIdentifier);
    // A copy that grows with each certificate stored, so repeats within the list are caught too:
    // with A known, the list A, B, B adds B once.
    auto known = user->second->certificates();
    auto& stored = arrayMember(*entry, "certificates");
    for (const auto& certificate : certificates) {
      if (std::find(known.begin(), known.end(), certificate) != known.end()) continue;
      known.push_back(certificate);
      stored.emplace_back(PFBase64Encode(certificate));
    }
    return nullptr;
  });
  if (failure) return PFSetError(error, failure);
  // Also reached when all the certificates were already known, in which case none is added.
  return true;
}
