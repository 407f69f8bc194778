/*
 * Points inst.currentMovie at the host's current movie, leaving it null and holding no reference
 * when none is given.
 */
#include "image/sources.h"

namespace zel {

bool TakeCurrentMovie(ExporterInstance& inst) {
  inst.currentMovie = nullptr;
  if (!inst.movieService) return false;
  Movie* movie = nullptr;
  if (inst.movieService->ops->GetCurrentMovie(inst.movieService, &movie) != kStatusOk || !movie) {
    if (movie) movie->ops->Release(movie);
    return false;
  }
  inst.currentMovie = movie;
  return true;
}

}  // namespace zel
