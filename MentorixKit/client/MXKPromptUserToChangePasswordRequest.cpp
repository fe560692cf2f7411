#include "MentorixKit/client/MXKPromptUserToChangePasswordRequest.h"

// Known by name for the texts' class lookup; archives name the superclass.
PF_REGISTER_CLASS(MXKPromptUserToChangePasswordRequest, LSKAssignUserRequest);
