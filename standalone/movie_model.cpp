/*
 * Hands the module the movie's members, stage, media and window through interface objects.
 * MovieGetMember and MovieStageContext allocate a MemberObject or ContextObject with one reference
 * and count it with CountObjectMade. The movie and its three services are embedded in MovieModel
 * and use the Kept reference functions instead. A bitmap's picture flows through the media calls:
 * MemberGetMedia stores a new MediaBlock in record->data, MdLock and MdUnlock count locks on it,
 * and MdRelease deletes it, which drops its share of the member's DIB.
 */
#include "movie_model.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "image_files.h"

namespace zelhost {

namespace {

// --- Cast members ----------------------------------------------------------------

struct MemberObject {
  // Must stay first: every method reinterpret_casts the zel::CastMember pointer it gets back to
  // MemberObject.
  zel::CastMember iface;
  long refs;
  MovieModel* movie;
  // Numbers rather than a pointer, so each call looks the member up again and fails if it has been
  // removed since.
  int cast, member;
};

// A member's media while the module holds it: the member's own block, not a
// copy.
struct MediaBlock {
  // Shares the member's block, so media still held after the member is replaced keep the old
  // picture alive.
  std::shared_ptr<const zel::ImageBlock> dib;
  int locks = 0;
  // Counted like the interface objects, so a block never given back through MdRelease stays in the
  // count.
  MediaBlock() { CountObjectMade(); }
  ~MediaBlock() { CountObjectGone(); }
};

// Compares the requested symbol with interned names. castType comes back as a symbol and name as a
// string, and any other property fails.
HostStatus ZEL_COM MemberGetProperty(zel::CastMember* self, HostSymbol property, HostValue* out) {
  auto* obj = reinterpret_cast<MemberObject*>(self);
  Member* m = obj->movie->FindMember(obj->cast, obj->member);
  if (!m) return kStatusFailed;
  SymbolTable& symbols = *obj->movie->symbols;
  if (property == symbols.Symbol("castType")) {
    *out = Value::Symbol(symbols.Symbol(m->castType)).Detach();
    return kStatusOk;
  }
  if (property == symbols.Symbol("name")) {
    *out = Value::String(m->name).Detach();
    return kStatusOk;
  }
  return kStatusFailed;
}

HostStatus ZEL_COM MemberGetMedia(zel::CastMember* self, zel::MediaRecord* record) {
  auto* obj = reinterpret_cast<MemberObject*>(self);
  Member* m = obj->movie->FindMember(obj->cast, obj->member);
  SymbolTable& symbols = *obj->movie->symbols;
  // Only a bitmap asked for as label Image in format winDIB is served. On every other request
  // record->data is left as it was.
  if (!m || m->castType != "bitmap" || record->label != symbols.Symbol("Image") ||
      record->format != symbols.Symbol("winDIB"))
    return kStatusFailed;
  // The block goes to the module through record->data and is freed only by MdRelease.
  auto* block = new MediaBlock;
  block->dib = m->dib;
  record->data = reinterpret_cast<std::uintptr_t>(block);
  return kStatusOk;
}

// Entries follow the field order of zel::CastMemberOps. MadeAddRef and MadeRelease suit heap
// objects that start with one reference.
const zel::CastMemberOps kMemberOps = {
    NoQueryInterface<zel::CastMember>, MadeAddRef<MemberObject, zel::CastMember>,
    MadeRelease<MemberObject, zel::CastMember>, MemberGetProperty, MemberGetMedia};

// --- The stage's graphics context --------------------------------------------------

struct ContextObject {
  // Must stay first for the same cast as MemberObject.
  zel::GraphicsContext iface;
  long refs;
  MovieModel* movie;
};

// The header and bits pointers point into movie->stage, so they stay valid only while the stage
// block is not replaced. An offset of 0 or one past the block's end is refused.
HostStatus ZEL_COM ContextSurface(zel::GraphicsContext* self, zel::SurfaceInfo* out) {
  zel::ImageBlock& dib = reinterpret_cast<ContextObject*>(self)->movie->stage;
  const std::uint32_t offset = zel::PackedDIBBitsOffset(dib.data(), dib.size());
  if (offset == 0 || offset > dib.size()) return kStatusFailed;
  out->kind = zel::kSurfaceOffscreenDIB;
  out->deviceContext = nullptr;
  out->header = reinterpret_cast<zel::BitmapInfoHeader*>(dib.data());
  out->bits = dib.data() + offset;
  out->fifth = 0;
  return kStatusOk;
}

const zel::GraphicsContextOps kContextOps = {
    NoQueryInterface<zel::GraphicsContext>, MadeAddRef<ContextObject, zel::GraphicsContext>,
    MadeRelease<ContextObject, zel::GraphicsContext>, ContextSurface};

// --- The movie ------------------------------------------------------------------------

using MV = zel::Movie;

// Scans casts and members in ascending number order because std::map is ordered. With duplicate
// names the lowest cast, and then the lowest member in it, wins.
HostStatus ZEL_COM MovieMemberRefFromName(MV* self, const char* name, zel::MemberRef* out) {
  MovieModel* movie = ContextOf<MV, MovieModel>(self);
  for (auto& [castNumber, members] : movie->casts)
    for (auto& [memberNumber, member] : members)
      if (SameText(member.name, name)) {
        out->cast = castNumber;
        out->member = memberNumber;
        return kStatusOk;
      }
  return kStatusFailed;
}

HostStatus ZEL_COM MovieGetMember(MV* self, const zel::MemberRef* ref, zel::CastMember** out) {
  MovieModel* movie = ContextOf<MV, MovieModel>(self);
  *out = nullptr;
  if (!movie->FindMember(ref->cast, ref->member)) return kStatusFailed;
  auto* obj = new MemberObject{{&kMemberOps}, 1, movie, ref->cast, ref->member};
  CountObjectMade();
  *out = &obj->iface;
  return kStatusOk;
}

// Makes the stage on first request. If allocation fails the stage stays empty and the call fails,
// so a later call tries again.
HostStatus ZEL_COM MovieStageContext(MV* self, zel::GraphicsContext** out) {
  MovieModel* movie = ContextOf<MV, MovieModel>(self);
  *out = nullptr;
  if (movie->stage.empty()) movie->stage = DefaultStageDIB();
  if (movie->stage.empty()) return kStatusFailed;
  auto* obj = new ContextObject{{&kContextOps}, 1, movie};
  CountObjectMade();
  *out = &obj->iface;
  return kStatusOk;
}

HostStatus ZEL_COM MovieContextFromNumber(MV*, std::int32_t, zel::GraphicsContext** out) {
  // Scripts of this host hold no graphics contexts.
  *out = nullptr;
  return kStatusFailed;
}

// The movie is embedded in MovieModel, so ContextOf finds the model from it and no reference can
// free it.
const zel::MovieOps kMovieOps = {NoQueryInterface<MV>,
                                 KeptAddRef<MV, MovieModel>,
                                 KeptRelease<MV, MovieModel>,
                                 MovieMemberRefFromName,
                                 MovieGetMember,
                                 MovieStageContext,
                                 MovieContextFromNumber};

using MS = zel::MovieService;

// Always succeeds, handing out the model's one embedded movie.
HostStatus ZEL_COM MsCurrentMovie(MS* self, zel::Movie** out) {
  *out = static_cast<zel::Movie*>(HandOut(ContextOf<MS, MovieModel>(self)->movie));
  return kStatusOk;
}

const zel::MovieServiceOps kMovieServiceOps = {NoQueryInterface<MS>, KeptAddRef<MS, MovieModel>,
                                               KeptRelease<MS, MovieModel>, MsCurrentMovie};

// --- Media ----------------------------------------------------------------------------

using MD = zel::MediaService;

HostStatus ZEL_COM MdFill(MD*, zel::MediaRecord* record, HostSymbol label, HostSymbol format,
                          std::uintptr_t data, std::uintptr_t options, std::uintptr_t aux) {
  record->label = label;
  record->format = format;
  record->data = data;
  record->options = options;
  record->aux = aux;
  return kStatusOk;
}

// Zeroing data makes a second release delete a null pointer, which does nothing.
HostStatus ZEL_COM MdRelease(MD*, zel::MediaRecord* record) {
  delete reinterpret_cast<MediaBlock*>(record->data);
  record->data = 0;
  return kStatusOk;
}

HostStatus ZEL_COM MdLock(MD*, zel::MediaRecord* record, void** block, std::uint32_t* size) {
  auto* b = reinterpret_cast<MediaBlock*>(record->data);
  *block = nullptr;
  if (!b) return kStatusFailed;
  // A bitmap member without a picture hands out an empty block, still one
  // that can be read up to its terminating zero word.
  static const std::uint32_t kNothing = 0;
  ++b->locks;
  *block = b->dib ? static_cast<void*>(const_cast<unsigned char*>(b->dib->data()))
                  : static_cast<void*>(const_cast<std::uint32_t*>(&kNothing));
  // Size 0 goes with the static zero word, so a reader that trusts the size reads nothing.
  if (size) *size = b->dib ? b->dib->size() : 0;
  return kStatusOk;
}

HostStatus ZEL_COM MdUnlock(MD*, zel::MediaRecord* record) {
  auto* b = reinterpret_cast<MediaBlock*>(record->data);
  // Fails on a block that holds no lock, so locks never goes below zero.
  if (!b || b->locks == 0) return kStatusFailed;
  --b->locks;
  return kStatusOk;
}

const zel::MediaServiceOps kMediaOps = {NoQueryInterface<MD>,
                                        KeptAddRef<MD, MovieModel>,
                                        KeptRelease<MD, MovieModel>,
                                        MdFill,
                                        MdRelease,
                                        MdLock,
                                        MdUnlock};

// --- The window -----------------------------------------------------------------------

using WS = zel::WindowService;

HostStatus ZEL_COM WsGetWindow(WS*, std::uintptr_t* first, zel::WindowHandle* window) {
  // A host without a screen has no window to own a dialog.
  *first = 0;
  *window = nullptr;
  return kStatusOk;
}

const zel::WindowServiceOps kWindowOps = {NoQueryInterface<WS>, KeptAddRef<WS, MovieModel>,
                                          KeptRelease<WS, MovieModel>, WsGetWindow};

}  // namespace

// Each embedded object starts with its ops table and points back at this model.
MovieModel::MovieModel(SymbolTable* symbolTable)
    : symbols(symbolTable),
      movie{{&kMovieOps}, this, 0},
      movieService{{&kMovieServiceOps}, this, 0},
      mediaService{{&kMediaOps}, this, 0},
      windowService{{&kWindowOps}, this, 0} {}

// Returns a pointer into the map. Map nodes do not move, so it stays valid until that member is
// erased.
Member* MovieModel::FindMember(int cast, int member) {
  auto c = casts.find(cast);
  if (c == casts.end()) return nullptr;
  auto m = c->second.find(member);
  return m == c->second.end() ? nullptr : &m->second;
}

// The bits take 640 * 480 * 4 = 1,228,800 bytes after the header. A positive height makes the rows
// bottom-up, and the zeroed fields leave compression at BI_RGB. On a failed allocation the empty
// block goes back, which MovieStageContext treats as failure.
zel::ImageBlock DefaultStageDIB() {
  constexpr std::int32_t kWidth = 640, kHeight = 480;
  zel::BitmapInfoHeader header{};
  header.biSize = sizeof header;
  header.biWidth = kWidth;
  header.biHeight = kHeight;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biSizeImage = kWidth * kHeight * 4;
  zel::ImageBlock dib;
  if (!dib.Allocate(sizeof header + header.biSizeImage)) return dib;
  std::memcpy(dib.data(), &header, sizeof header);
  // White, the fourth byte of each pixel zero.
  const unsigned char pixel[4] = {0xFF, 0xFF, 0xFF, 0x00};
  unsigned char* p = dib.data() + sizeof header;
  for (std::int32_t i = 0; i < kWidth * kHeight; ++i, p += 4) std::memcpy(p, pixel, 4);
  return dib;
}

}  // namespace zelhost
