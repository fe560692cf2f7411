#include "MentorixKit/client/MXKUnassignUserRequest.h"

// Known by name for the texts' class lookup; archives name the superclass.
PF_REGISTER_CLASS(MXKUnassignUserRequest, LSKAssignUserRequest);
