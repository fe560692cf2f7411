#pragma once
// A translucent light blur over what lies behind it; here a veil of white
// (material, blending mode and state are kept as the toolkit's numbers).

#include "platform/deskframe/DFView.h"

class DFVisualEffectView : public DFView {
 public:
  explicit DFVisualEffectView(PFRect frame = {}) : DFView(frame) {}
  int material() const { return material_; }
  void setMaterial(int material) { material_ = material; }
  int blendingMode() const { return blendingMode_; }
  void setBlendingMode(int mode) { blendingMode_ = mode; }
  int state() const { return state_; }
  void setState(int state) { state_ = state; }
  void drawContent(DFDrawingContext& context) override;

 private:
  int material_ = 0;
  int blendingMode_ = 0;
  int state_ = 0;
};
