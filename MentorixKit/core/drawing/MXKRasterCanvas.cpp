#include "MentorixKit/core/drawing/MXKRasterCanvas.h"

#include <string>

#include "MentorixKit/core/drawing/MXKCairoCanvasLibrary.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFLoadedLibrary.h"
#include "platform/foundation/PFPath.h"

namespace {

// The cairo library beside this one, loaded on the first drawing and kept
// for the process (contexts it made may outlive any caller). A program
// whose library stands without it is a broken installation: it ends here
// with the loader's reason rather than draw nothing.
const MXKCairoCanvasFunctions& cairoCanvas() {
  static const MXKCairoCanvasFunctions* const functions = [] {
    const std::string folder = PFBundle::bundleForAddress(reinterpret_cast<const void*>(&cairoCanvas))->bundlePath();
    const std::string path = PFPathByAppendingComponent(folder, kMXKCairoCanvasLibraryName);
    PFLoadedLibrary library(path.c_str());
    decltype(&mxk_cairoCanvasFunctions) entry = nullptr;
    library.bind(entry, kMXKCairoCanvasFunctionsSymbol);
    PF_ASSERT(library.isUsable(), "The drawing library %@ cannot be used: %@", path, library.problem());
    return entry();
  }();
  return *functions;
}

}  // namespace

std::shared_ptr<PFGraphicsContext> MXKMakeRasterGraphicsContext(PFSize size, double scale, bool opaque) {
  return cairoCanvas().makeGraphicsContext(size, scale, opaque);
}

PFRect MXKRasterBoundingRectForText(const std::string& text, PFSize size, const PFTextStyle& style) {
  return cairoCanvas().boundingRectForText(text, size, style);
}
