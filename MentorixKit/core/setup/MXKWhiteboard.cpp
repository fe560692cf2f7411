/*
 * Defines the whiteboard's constructor and destructor out of line, both defaulted.
 */
#include "MentorixKit/core/setup/MXKWhiteboard.h"

MXKWhiteboard::MXKWhiteboard() = default;
MXKWhiteboard::~MXKWhiteboard() = default;
