/*
 * Compares with the clock read anew at each call.
 */
#include "platform/lessonarykit/LSKDateAdditions.h"

bool lsk_isInPast(PFDate date) { return date < PFDate::now(); }
