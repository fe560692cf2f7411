/*
 * Binds the provider interface to the file-backed implementation, opened on the default roster
 * path.
 */
#include "platform/lessonarykit/vsm/LSKVSMRosterProviderFactory.h"

#include "platform/lessonarykit/vsm/LSKVSMFileRosterProvider.h"

LSKVSMRosterProvidingRef LSKVSMRosterProviderFactory::makeMentorixRosterProvider() {
  return std::make_shared<LSKVSMFileRosterProvider>(LSKVSMRosterFile::defaultPath());
}
