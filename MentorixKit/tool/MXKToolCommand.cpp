#include "MentorixKit/tool/MXKToolCommand.h"

#include "MentorixKit/core/MXK.h"
#include "MentorixKit/core/MXKConcretePrimitives.h"

MXKToolCommand::MXKToolCommand() { prepareEnvironment(); }

void MXKToolCommand::prepareEnvironment() { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
