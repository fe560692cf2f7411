#pragma once
// Tests open agenda packages as the app does: the stand-in's document of the
// URL, opened on the main loop (a bounded wait).

#include <gtest/gtest.h>

#include <memory>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "app/LSAAgendaDocument.h"
#include "platform/foundation/testing/PFTestSupport.h"

// The open document, or none (with a failed expectation naming the error).
inline std::shared_ptr<LSALiveAgendaDocument> LSAOpenAgendaDocument(const PFURL& url) {
  bool answered = false;
  std::shared_ptr<LVMLiveAgendaDocument> opened;
  LVM::P()->agendaDocumentPrimitives()->agendaDocumentAt(url)->openCompletion(
      [&](std::shared_ptr<LVMLiveAgendaDocument> document, PFErrorRef error) {
        answered = true;
        EXPECT_NE(document, nullptr) << PFVerboseDescription(error);
        opened = std::move(document);
      });
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return answered; }));
  return std::dynamic_pointer_cast<LSALiveAgendaDocument>(opened);
}
