#pragma once
// A file an agenda hands out to students: one cross-platform bookmark (a
// bookmark that still finds the file after the agenda moved between devices,
// platforms and the cloud) in the model's dictionary conventions. Key
// "bookmarkURL": the bookmark's dictionary form; archive key "bookmarkURL".
// Equal (kind either direction) when the bookmarks are; the hash uses the
// bookmark only, as equality does.
//
// The cross-platform bookmark belongs to the agenda store module, which sits
// above this one (it files agendas made of this model). A process's start-up
// registers how such a bookmark is made (MXKAgendaAssetBookmarkMaker, through
// the agenda store's mxk_registerAgendaAssetBookmarks); the asset holds it
// through the MXKBookmarkURL interface.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"

class MXKMutableAgendaAsset;

struct MXKAgendaAssetBookmarkMaker {
  // The class name under which the bookmark is archived and decoded.
  std::string className;
  // The empty bookmark.
  std::function<MXKBookmarkURLRef()> emptyBookmark;
  // The bookmark of a dictionary form, or nothing when it is refused.
  std::function<MXKBookmarkURLRef(const PFValue::Dictionary&)> bookmarkWithDictionary;
};
void MXKAgendaAssetSetBookmarkMaker(MXKAgendaAssetBookmarkMaker maker);
// Fatal when no maker is registered: a start-up that forgot it.
const MXKAgendaAssetBookmarkMaker& MXKAgendaAssetBookmarkMakerInstalled();

class MXKAgendaAsset : public MXKDictionaryCodableObject {
 public:
  // The empty cross-platform bookmark.
  MXKAgendaAsset();
  explicit MXKAgendaAsset(MXKBookmarkURLRef bookmarkURL);
  // Copy initialiser: the same bookmark object and the retained dictionary.
  explicit MXKAgendaAsset(const MXKAgendaAsset& asset);
  explicit MXKAgendaAsset(PFCoder& coder);

  static std::shared_ptr<MXKAgendaAsset> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const MXKBookmarkURLRef& bookmarkURL() const { return bookmarkURL_; }
  // The bookmark's last-known display name.
  std::optional<std::string> title() const { return bookmarkURL_->lastKnownDisplayName(); }

  std::shared_ptr<MXKAgendaAsset> copy() const;
  std::shared_ptr<MXKMutableAgendaAsset> mutableCopy() const;
  std::shared_ptr<MXKMutableAgendaAsset> mutableAsset() const { return mutableCopy(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  MXKAgendaAsset(PFValue::Dictionary dictionary, MXKBookmarkURLRef bookmarkURL);

  MXKBookmarkURLRef bookmarkURL_;
};

class MXKMutableAgendaAsset : public MXKAgendaAsset {
 public:
  using MXKAgendaAsset::MXKAgendaAsset;
  explicit MXKMutableAgendaAsset(const MXKAgendaAsset& asset) : MXKAgendaAsset(asset) {}
  explicit MXKMutableAgendaAsset(PFCoder& coder) : MXKAgendaAsset(coder) {}
  // An empty bookmark is a programming error.
  void setBookmarkURL(MXKBookmarkURLRef bookmarkURL);
};

using MXKAgendaAssetRef = std::shared_ptr<const MXKAgendaAsset>;
