#pragma once
// A lesson plan: an identifier, a title and the ordered items. The title is
// not part of the agenda's dictionary (the package keeps it in its metadata
// and sets it after reading); a "title" key in the file is carried along like
// any unrecognised key. Dictionary keys: "identifier" (string) and "items"
// (array of item dictionaries), both required; refused items are dropped and
// items with an identifier seen earlier are dropped.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"

class MXKAgendaAsset;
class MXKMutableAgenda;

class MXKAgenda : public MXKDictionaryCodableObject {
 public:
  // Fresh identifier, title "", no items.
  MXKAgenda();
  MXKAgenda(std::string identifier, std::string title, std::vector<MXKAgendaItemRef> items);
  // Copy initialiser: takes the fields, then merges the retained dictionary.
  explicit MXKAgenda(const MXKAgenda& agenda);
  explicit MXKAgenda(PFCoder& coder);

  static std::shared_ptr<MXKAgenda> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const std::string& identifier() const { return identifier_; }
  const std::string& title() const { return title_; }
  const std::vector<MXKAgendaItemRef>& items() const { return items_; }

  MXKAgendaItemRef itemWithIdentifier(const std::string& identifier) const;
  static std::vector<MXKAgendaItemRef> deduplicatedItems(const std::vector<MXKAgendaItemRef>& items);

  std::shared_ptr<MXKAgenda> copy() const;
  std::shared_ptr<MXKMutableAgenda> mutableCopy() const;
  std::shared_ptr<MXKMutableAgenda> mutableAgenda() const { return mutableCopy(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  // Kind either direction; identifier, title, items.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  static std::vector<MXKAgendaItemRef> copiedItems(const std::vector<MXKAgendaItemRef>& items);

  std::string identifier_;
  std::string title_;
  std::vector<MXKAgendaItemRef> items_;
};

using MXKAgendaRef = std::shared_ptr<const MXKAgenda>;

class MXKMutableAgenda : public MXKAgenda {
 public:
  using MXKAgenda::MXKAgenda;
  explicit MXKMutableAgenda(const MXKAgenda& agenda) : MXKAgenda(agenda) {}
  explicit MXKMutableAgenda(PFCoder& coder) : MXKAgenda(coder) {}

  void setTitle(std::string title) { title_ = std::move(title); }
  // Stores copies; duplicates are kept.
  void setItems(const std::vector<MXKAgendaItemRef>& items) { items_ = copiedItems(items); }

  // Replaces in place the first item with the same identifier when it is not
  // equal, appends an item with a new identifier; later items see the effect
  // of earlier ones.
  void upsertItem(const MXKAgendaItemRef& item) { upsertItems({item}); }
  void upsertItems(const std::vector<MXKAgendaItemRef>& items);
  void removeItemWithIdentifier(const std::string& identifier) { removeItemsWithIdentifiers({identifier}); }
  void removeItemsWithIdentifiers(const std::vector<std::string>& identifiers);
  // `from` and `to` must both be below the number of items.
  void moveItemAtIndexToIndex(std::size_t from, std::size_t to);
  void replaceAssetWithAsset(const std::shared_ptr<const MXKAgendaAsset>& oldAsset,
                             const std::shared_ptr<const MXKAgendaAsset>& newAsset);
};

using MXKMutableAgendaRef = std::shared_ptr<MXKMutableAgenda>;
