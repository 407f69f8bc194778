// The cast member source: a bitmap member's picture, borrowed from the host
// as winDIB media for the length of one save.
#include "save/pipeline.h"
#include "save/cast_member.h"
#include "save/current_movie.h"
#include "layout/validate.h"

namespace zel {

namespace {

// The member's media record, given back on every path.
class MediaHold {
 public:
  explicit MediaHold(MediaService* media) : media_(media) {}
  ~MediaHold() {
    if (locked_) media_->ops->UnlockMediaData(media_, &record_);
    if (filled_) media_->ops->ReleaseMediaData(media_, &record_);
  }
  MediaHold(const MediaHold&) = delete;
  MediaHold& operator=(const MediaHold&) = delete;

  MediaRecord record_{};
  bool filled_ = false;
  bool locked_ = false;

 private:
  MediaService* media_;
};

bool Symbol(const SaveContext& context, const char* name, HostSymbol* out) {
  return context.nameService->ops->NameToSymbol(context.nameService, name, out) == kStatusOk;
}

// Whether the member's castType is #bitmap; anything unreadable is not.
bool IsBitmapMember(const SaveContext& context, CastMember* member) {
  HostSymbol bitmap = 0, castType = 0;
  if (!Symbol(context, "bitmap", &bitmap) || !Symbol(context, "castType", &castType)) return false;
  HostValue value{};
  const HostStatus got = member->ops->GetProperty(member, castType, &value);
  HostSymbol type = 0;
  const bool isSymbol = got == kStatusOk && context.valueService->ops->ValueToSymbol(
                                                context.valueService, &value, &type) == kStatusOk;
  context.valueService->ops->ReleaseValue(context.valueService, &value);
  return isSymbol && type == bitmap;
}

}  // namespace

SaveOutcome SaveCastMember(const SaveContext& context, const char* memberName, const char* fileName,
                           std::int32_t castIndex, std::int32_t memberIndex, std::int32_t format,
                           std::int32_t depth, std::int32_t width, std::int32_t height,
                           const Rect& rect) {
  HostRef<Movie> movie = TakeCurrentMovie(context);
  if (!movie) return Outcome(Result::NoCurrentMovie);
  // The rest of the way needs these services as well.
  if (!context.nameService || !context.valueService || !context.mediaService)
    return Outcome(Result::NoHostService);

  MemberRef ref{0, 0};
  if (castIndex != 0 && memberIndex != 0) {
    ref = MemberRef{castIndex, memberIndex};
  } else if (!memberName) {
    return Outcome(Result::NoMember);
  } else {
    // A name no member has leaves the reference at (0, 0): no member below.
    movie->ops->MemberRefFromName(movie.get(), memberName, &ref);
  }
  HostRef<CastMember> member;
  movie->ops->GetCastMember(movie.get(), &ref, member.out());
  if (!member) return Outcome(Result::NoMember);
  if (!IsBitmapMember(context, member.get())) return Outcome(Result::NotBitmapMember);

  HostSymbol image = 0, winDIB = 0;
  if (!Symbol(context, "Image", &image) || !Symbol(context, "winDIB", &winDIB))
    return Outcome(Result::NoHostService);
  MediaHold hold(context.mediaService);
  if (context.mediaService->ops->FillMediaRecord(context.mediaService, &hold.record_, image, winDIB,
                                                 0, 0, 0) != kStatusOk)
    return Outcome(Result::NoHostService);
  hold.filled_ = true;
  member->ops->GetMedia(member.get(), &hold.record_);

  void* block = nullptr;
  std::uint32_t size = 0;
  if (context.mediaService->ops->LockMediaData(context.mediaService, &hold.record_, &block,
                                               &size) != kStatusOk ||
      !block)
    return Outcome(Result::MediaLock);
  hold.locked_ = true;
  // The host's block is read as it is, so it has to be an image this module
  // can read before anything looks past its header.
  if (!ValidateOutsideDIB(block, size)) return Outcome(Result::BadOutsideImage);
  return CropAndDeliver(context, fileName, static_cast<const BitmapInfoHeader*>(block), format,
                        depth, width, height, rect);
}

}  // namespace zel
