// The movie that the module saves from: casts of members (bitmaps hold a
// packed DIB), the stage, and the services through which the module reaches
// them and their media, and the window a dialog would belong to.
#pragma once
#include <map>
#include <string>

#include "host_objects.h"
#include "value_services.h"

namespace zelhost {

struct Member {
  std::string name;
  std::string castType;  // "bitmap", "text", ...
  std::string dib;       // bitmap: the packed DIB
};

class MovieModel {
 public:
  explicit MovieModel(SymbolTable* symbols);
  MovieModel(const MovieModel&) = delete;
  MovieModel& operator=(const MovieModel&) = delete;

  // Casts numbered from 1, members numbered from 1 within a cast.
  std::map<int, std::map<int, Member>> casts;
  // The stage's packed DIB; empty until a script first captures it, when the
  // default stage is made (most runs never look at the stage).
  std::string stage;
  SymbolTable* symbols;

  Counted<zel::Movie, MovieModel> movie;
  Counted<zel::MovieService, MovieModel> movieService;
  Counted<zel::MediaService, MovieModel> mediaService;
  Counted<zel::WindowService, MovieModel> windowService;

  Member* FindMember(int cast, int member);
};

// The stage of a movie that was given none: white, 640 x 480, 32 bits.
std::string DefaultStageDIB();

}  // namespace zelhost
