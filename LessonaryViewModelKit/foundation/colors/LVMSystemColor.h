#pragma once
// Three system colours the app's own views name.

enum class LVMSystemColor { clear, red, blue };
