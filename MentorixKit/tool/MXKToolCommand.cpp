/*
 * Installs the platform primitives in the base constructor, so they are in place before a derived
 * command's own members are constructed.
 */
#include "MentorixKit/tool/MXKToolCommand.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"

MXKToolCommand::MXKToolCommand() { prepareEnvironment(); }

void MXKToolCommand::prepareEnvironment() { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
