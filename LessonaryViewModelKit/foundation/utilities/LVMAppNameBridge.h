#pragma once
// The app's name for texts of the older view-model layer (the class-session
// title, the toolbar's back button): LVM::P()'s app-state primitives, read
// afresh at each call. Before LVM::setUpWith it is LVM::P()'s fatal assertion.

#include <string>

class LVMAppNameBridge {
 public:
  static std::string appName();
};
