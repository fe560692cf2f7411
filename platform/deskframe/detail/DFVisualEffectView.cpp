/*
 * Paints the view's whole area with one flat translucent colour, without blurring what lies
 * behind.
 */
#include "platform/deskframe/DFVisualEffectView.h"

#include "platform/deskframe/detail/DFDrawingContext.h"

void DFVisualEffectView::drawContent(DFDrawingContext& context) {
  cairo_rectangle(context.cairo, 0, 0, frame().size.width, frame().size.height);
  df_setSourceColor(context.cairo, DFColor::grey(1.0, 0.6));
  cairo_fill(context.cairo);
}
