/*
 * Tells whether a frame's requested maximum size covers a stream's preferred width and height.
 */
#include "MentorixKit/client/MXKAnnotatedScreenshot.h"

#include "MentorixKit/client/MXKScreenshotStream.h"

bool MXKAnnotatedScreenshot::isSuitableForStream(const MXKScreenshotStream& stream) const {
  return stream.preferredWidth() <= width_ && stream.preferredHeight() <= height_;
}
