/*
 * Plain static functions return fixed values and keep no state, so callers need no instance and a
 * changed value reaches every place that reads it. The digit pane takes its colours, corner
 * radius, width limits, aspect ratio and font scale from here, and both text prompts build their
 * field with the same rectangle.
 */
#pragma once
// Metrics, colours and fonts of the class card and of the text prompts
// (lengths in points).

#include "MentorixKit/core/graphics/MXKEdgeInsets.h"
#include "platform/deskframe/DFGraphics.h"
#include "platform/foundation/PFGeometry.h"

class LDGConstants {
 public:
  static PFRect textPromptTextFieldRect() { return {{0, 0}, {200, 24}}; }
  static MXKEdgeInsets classInfoContentInsets() { return {0, 160, 0, -160}; }
  static double classInfoHoriztonalContentStackViewSpacing() { return 100; }
  static double classInfoPinCodeLeadingInset() { return 190; }
  static double classInfoPinCodeTrailingInset() { return -180; }
  static double classInfoMascotContainerRelativeSize() { return 0.5; }
  static double classInfoMascotSizeRelativeToContainerSize() { return 0.7; }
  static double classInfoUnderTitleSpacing() { return 25; }
  static double classInfoUnderInstructionSpacing() { return 80; }
  static double classInfoPinCodeStackViewInterDigitSpacing() { return 15; }
  static double classInfoMascotViewCornerRadius() { return 82; }
  static double classInfoPinCodeDigitContainerCornerRadius() { return 9; }
  static double digitPaneViewMinWidth() { return 70; }
  static double digitPaneViewMaxWidth() { return 128; }
  // Multiplies the pane's width to give its height: the narrowest pane, 70 wide, is 98 tall, and
  // the widest, 128, is 179.2 tall.
  static double digitPaneViewAspectRatio() { return 1.4; }
  // Applied to the pane's actual height, so a pane 98 tall gets a font of 58.8.
  static double digitPaneViewFontSizeRelativeToContainerHeightMultiplier() { return 0.6; }
  static DFColor classInfoTitleColor() { return DFColor::black(); }
  static DFColor classInfoInstructionTextColor() { return DFColor::grey(0.0, 0.7); }
  static DFColor classCardMascotColor() { return DFColor::white(); }
  static DFColor classInfoPinDigitContainerColor() { return DFColor::white(); }
  static DFColor classInfoPinDigitColor() { return {0.2, 0.2, 0.2, 1.0}; }
  static DFFont classInfoTitleFont() { return DFFont::systemFont(85, 0.3); }
  static DFFont classInfoInstructionFont() { return DFFont::systemFont(38); }
};
