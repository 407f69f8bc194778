/*
 * Fetches the host's current movie, empty when the movie service is missing or its call fails.
 */
#include "save/sources.h"

namespace zel {

HostRef<Movie> TakeCurrentMovie(const SaveContext& context) {
  if (!context.movieService) return {};
  HostRef<Movie> movie;
  if (context.movieService->ops->GetCurrentMovie(context.movieService, movie.out()) != kStatusOk)
    movie.reset();
  return movie;
}

}  // namespace zel
