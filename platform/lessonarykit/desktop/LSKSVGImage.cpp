/*
 * Turns an SVG document into a square picture. The entry point for files reads the bytes and hands
 * them to the one for data, which checks its arguments, takes the function table from svg(),
 * parses the document, fits the drawing into the square, renders it through cairo and copies the
 * pixels out. The table is the only shared state, filled once and only read afterwards. A failure
 * at any of these steps gives a null picture; the details from librsvg are dropped.
 */
#include "platform/lessonarykit/desktop/LSKSVGImage.h"

#include <librsvg/rsvg.h>

#include <algorithm>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLoadedLibrary.h"
#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/desktop/LSKIconTheme.h"

namespace {

// At four bytes a pixel, a surface of this side takes 4096 * 4096 * 4 bytes, or 64 MiB, and the
// copy for the picture takes as much again.
constexpr int kLargestSide = 4096;

// librsvg with the GLib, GObject and cairo functions it brings, bound once
// for the process.
struct SVGLibrary {
  decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels = nullptr;
  decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  bool loaded = false;
};

// The static is initialised once even when threads race here. A failed load is kept as well, so it
// is logged once and not tried again. The pointers are used after `loaded` has gone out of scope,
// so the library has to stay mapped. A field added to the struct needs its own bind line here, or
// its pointer stays null.
const SVGLibrary& svg() {
  static const SVGLibrary library = [] {
    SVGLibrary library;
    PFLoadedLibrary loaded("librsvg-2.so.2");
    loaded.bind(library.handle_new_from_data, "rsvg_handle_new_from_data");
    loaded.bind(library.handle_get_intrinsic_size_in_pixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    loaded.bind(library.handle_render_document, "rsvg_handle_render_document");
    loaded.bind(library.object_unref, "g_object_unref");
    loaded.bind(library.error_free, "g_error_free");
    loaded.bind(library.image_surface_create, "cairo_image_surface_create");
    loaded.bind(library.image_surface_get_data, "cairo_image_surface_get_data");
    loaded.bind(library.image_surface_get_stride, "cairo_image_surface_get_stride");
    loaded.bind(library.surface_flush, "cairo_surface_flush");
    loaded.bind(library.surface_destroy, "cairo_surface_destroy");
    loaded.bind(library.surface_status, "cairo_surface_status");
    loaded.bind(library.create, "cairo_create");
    loaded.bind(library.destroy, "cairo_destroy");
    library.loaded = loaded.isUsable();
    if (!library.loaded) {
      static const PFLogger log("com.vorel.lessonary", "Drawing");
      log.error("SVG pictures cannot be drawn: %{public}@", loaded.problem());
    }
    return library;
  }();
  return library;
}

}  // namespace

PFImageRef LSKImageWithSVGData(const PFData& data, int side) {
  // Tested before svg(), so that a call which cannot succeed does not load the library.
  if (side < 1 || side > kLargestSide || data.empty()) return nullptr;
  const SVGLibrary& lib = svg();
  if (!lib.loaded) return nullptr;
  GError* error = nullptr;
  RsvgHandle* handle =
      lib.handle_new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &error);
  if (error) lib.error_free(error);
  if (!handle) return nullptr;
  // The drawing's own proportions in the square; a document without a size
  // of its own fills it.
  double width = 0, height = 0;
  RsvgRectangle viewport{0, 0, static_cast<double>(side), static_cast<double>(side)};
  if (lib.handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0 && height > 0) {
    // The smaller factor makes both sides fit: a 200 x 100 drawing in a side of 512 gets min(2.56,
    // 5.12) = 2.56, so it is 512 x 256 and starts at y = 128.
    const double scale = std::min(side / width, side / height);
    viewport.width = width * scale;
    viewport.height = height * scale;
    viewport.x = (side - viewport.width) / 2;
    viewport.y = (side - viewport.height) / 2;
  }
  cairo_surface_t* surface = lib.image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  PFImageRef image;
  // cairo reports a failed creation through the status of the surface, not with a null pointer, so
  // the surface is destroyed below in either case.
  if (lib.surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cairo = lib.create(surface);
    error = nullptr;
    const bool drawn = lib.handle_render_document(handle, cairo, &viewport, &error);
    if (error) lib.error_free(error);
    lib.destroy(cairo);
    // Drawing may still be pending in cairo until the flush; the pixels may be read directly only
    // after it.
    lib.surface_flush(surface);
    const unsigned char* pixels = lib.image_surface_get_data(surface);
    const auto stride = static_cast<std::size_t>(lib.image_surface_get_stride(surface));
    if (drawn && pixels) {
      // The pixels belong to the surface, which is destroyed below, so the picture needs its own
      // copy, row padding included.
      std::vector<std::uint8_t> bytes(pixels, pixels + stride * static_cast<std::size_t>(side));
      image = std::make_shared<PFImage>(static_cast<std::size_t>(side), static_cast<std::size_t>(side), stride,
                                        std::move(bytes), PFColorSpace::sRGB());
    }
  }
  lib.surface_destroy(surface);
  lib.object_unref(handle);
  return image;
}

PFImageRef LSKImageWithSVGFile(const std::string& path, int side) {
  auto data = PFFileManager::defaultManager().contentsAtPath(path, LSKIconTheme::kMaximumIconFileBytes);
  if (!data) return nullptr;
  return LSKImageWithSVGData(*data, side);
}
