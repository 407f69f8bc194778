// The movie that the module saves from: casts of members (bitmaps hold a
// packed DIB), the stage, and the services through which the module reaches
// them and their media, and the window a dialog would belong to.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "host_objects.h"
#include "image_files.h"
#include "value_services.h"

namespace zelhost {

struct Member {
  std::string name;
  std::string castType;  // "bitmap", "text", ...
  // Bitmap: the packed DIB, read-only once made. Media handed to the module
  // share it (the module only reads what it locks) and keep it alive until
  // their record is released, even if the member is replaced meanwhile.
  std::shared_ptr<const zel::ImageBlock> dib;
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
  zel::ImageBlock stage;
  SymbolTable* symbols;

  Counted<zel::Movie, MovieModel> movie;
  Counted<zel::MovieService, MovieModel> movieService;
  Counted<zel::MediaService, MovieModel> mediaService;
  Counted<zel::WindowService, MovieModel> windowService;

  Member* FindMember(int cast, int member);
};

// The stage of a movie that was given none: white, 640 x 480, 32 bits.
zel::ImageBlock DefaultStageDIB();

}  // namespace zelhost
