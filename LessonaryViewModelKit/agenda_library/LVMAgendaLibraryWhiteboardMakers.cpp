/*
 * Sets the maker that builds the asset bookmark resolver with its default file system and query
 * timeout.
 */
#include "LessonaryViewModelKit/agenda_library/LVMAgendaLibraryWhiteboardMakers.h"

#include "LessonaryViewModelKit/agenda_library/assets/LVMAssetBookmarkResolver.h"

void lvm_agenda_library_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers) {
  makers.assetBookmarkResolver = [](LVM::Whiteboard&) { return std::make_shared<LVMAssetBookmarkResolver>(); };
}
