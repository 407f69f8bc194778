// The stage source: the current movie's stage, or the rectangle of it.
#include "image/capture.h"
#include "save/pipeline.h"
#include "save/stage_source.h"
#include "save/current_movie.h"

namespace zel {

SaveOutcome SaveStageArea(const SaveContext& context, const char* fileName, std::int32_t format,
                          std::int32_t depth, std::int32_t width, std::int32_t height,
                          const Rect& rect) {
  HostRef<Movie> movie = TakeCurrentMovie(context);
  if (!movie) return Outcome(Result::NoCurrentMovie);
  HostRef<GraphicsContext> stage;
  if (movie->ops->GetStageContext(movie.get(), stage.out()) != kStatusOk || !stage)
    return Outcome(Result::NoHostService);
  const std::optional<SurfaceInfo> surface = DescribeSurface(stage.get());
  const std::optional<CaptureArea> whole = surface ? WholeSurface(*surface) : std::nullopt;
  if (!whole) return Outcome(Result::NoHostService);
  const std::optional<CaptureArea> area = AreaOfRect(rect, *whole);
  if (!area) return Outcome(Result::NothingToCapture);

  const Image image = CaptureSurface(stage.get(), *area, context.limits);
  // A device context's copy that left no image answers Lock, reported as such.
  if (!image) return Outcome(image.result());
  // The capture is the requested area already: nothing more to crop.
  return CropAndDeliver(context, fileName, image.get(), format, depth, width, height,
                        Rect{0, 0, 0, 0});
}

}  // namespace zel
