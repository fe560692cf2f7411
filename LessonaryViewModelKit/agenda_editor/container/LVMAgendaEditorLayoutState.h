#pragma once
// The editor's mode and the layout snapshot the container hands its list:
// the screen's width, the inspector's width beside the list and the list's
// padding, whether the inspector is hidden and the screen's width class.
// Main thread.

#include <optional>

enum class LVMAgendaEditorMode { editing = 0, selection = 1 };
// The mode of a raw value; none for any other value.
std::optional<LVMAgendaEditorMode> LVMAgendaEditorModeFromRawValue(long rawValue);

enum class LVMAgendaEditorCompactMode { compact = 0, normal = 1 };

// Reported by the view, in points.
struct LSAgendaContainerDimensions {
  double screenWidth = 0;
  double inspectorWidth = 0;
  double agendaEditorPadding = 0;
  bool operator==(const LSAgendaContainerDimensions&) const = default;
};

class LVMAgendaEditorLayoutState {
 public:
  LVMAgendaEditorLayoutState(bool isInspectorHidden, LVMAgendaEditorCompactMode compactMode,
                             std::optional<LSAgendaContainerDimensions> dimensions = std::nullopt)
      : isInspectorHidden_(isInspectorHidden), compactMode_(compactMode), dimensions_(dimensions) {}

  bool isInspectorHidden() const { return isInspectorHidden_; }
  void setInspectorHidden(bool hidden) { isInspectorHidden_ = hidden; }
  // 0 when the inspector takes no width beside the list.
  double inspectorWidthInContainer() const;
  // The width left to the item column; 0 without dimensions.
  double editorWidth() const;
  LVMAgendaEditorCompactMode compactMode() const { return compactMode_; }
  void setCompactMode(LVMAgendaEditorCompactMode mode) { compactMode_ = mode; }
  // The app's orientation, read at each access.
  bool isLandscape() const;
  const std::optional<LSAgendaContainerDimensions>& dimensions() const { return dimensions_; }
  void setDimensions(std::optional<LSAgendaContainerDimensions> dimensions) { dimensions_ = dimensions; }

 private:
  bool inspectorTakesWidth() const { return !isInspectorHidden_ && compactMode_ == LVMAgendaEditorCompactMode::normal; }

  bool isInspectorHidden_;
  LVMAgendaEditorCompactMode compactMode_;
  std::optional<LSAgendaContainerDimensions> dimensions_;
};
