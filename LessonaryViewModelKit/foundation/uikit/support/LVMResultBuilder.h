#pragma once
// The lists that screens describe statement by statement (toolbar items,
// menu elements, menu sections): a builder function returns
// LVMResultBuilder<T>::build(part, part, ...), where each part is an element,
// an absent-or-present element (an empty pointer or an empty optional adds
// nothing), a list, or what when() and either() give. Order is kept and
// nothing is dropped or merged.
//
//   return ItemBuilder::build(doneItem,
//                             ItemBuilder::when(canDelete, [&] { return deleteItem; }),
//                             ItemBuilder::either(isEditing, [&] { return stopItem; },
//                                                            [&] { return editItem; }));

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
struct LVMResultBuilder {
  using List = std::vector<T>;

  // One statement: the list of zero or one element.
  static List buildExpression(const T& element) {
    List out;
    append(out, element);
    return out;
  }
  static List buildExpression(const std::optional<T>& element) {
    List out;
    if (element) append(out, *element);
    return out;
  }
  // The two branches of an if/else: the taken branch's list, unchanged.
  static List buildEitherFirst(List list) { return list; }
  static List buildEitherSecond(List list) { return list; }

  // A sequence of statements: the concatenation of what each contributes.
  template <class... Parts>
  static List build(Parts&&... parts) {
    List out;
    (append(out, std::forward<Parts>(parts)), ...);
    return out;
  }

  // An if without else: the body's contribution when the condition holds.
  template <class Body>
  static List when(bool condition, Body&& body) {
    if (!condition) return {};
    return build(body());
  }
  // An if/else.
  template <class First, class Second>
  static List either(bool condition, First&& first, Second&& second) {
    return condition ? buildEitherFirst(build(first())) : buildEitherSecond(build(second()));
  }

 private:
  static void append(List& out, const T& element) {
    if constexpr (requires { element == nullptr; }) {
      if (element == nullptr) return;
    }
    out.push_back(element);
  }
  static void append(List& out, const std::optional<T>& element) {
    if (element) append(out, *element);
  }
  static void append(List& out, const List& list) { out.insert(out.end(), list.begin(), list.end()); }
};
