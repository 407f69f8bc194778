// The cast member source: a bitmap member's picture, borrowed from the host
// as winDIB media for the length of one save.
#include "host/errors.h"
#include "image/pipeline.h"
#include "image/sources.h"
#include "image/validate.h"

namespace zel {

namespace {

// Everything the call obtained from the host, given back on every path.
class HostHold {
 public:
  explicit HostHold(ExporterInstance& inst) : inst_(inst) {}
  ~HostHold() {
    if (locked_) inst_.mediaService->ops->UnlockMediaData(inst_.mediaService, &record_);
    if (filled_) inst_.mediaService->ops->ReleaseMediaData(inst_.mediaService, &record_);
    if (member_) member_->ops->Release(member_);
    if (inst_.currentMovie) inst_.currentMovie->ops->Release(inst_.currentMovie);
    inst_.currentMovie = nullptr;
  }
  HostHold(const HostHold&) = delete;
  HostHold& operator=(const HostHold&) = delete;

  CastMember* member_ = nullptr;
  MediaRecord record_{};
  bool filled_ = false;
  bool locked_ = false;

 private:
  ExporterInstance& inst_;
};

int Fail(ExporterInstance& inst, std::int32_t error, int code) {
  inst.lastError = error;
  return code;
}

bool Symbol(ExporterInstance& inst, const char* name, HostSymbol* out) {
  return inst.nameService->ops->NameToSymbol(inst.nameService, name, out) == kStatusOk;
}

// Whether the member's castType is #bitmap; anything unreadable is not.
bool IsBitmapMember(ExporterInstance& inst, CastMember* member) {
  HostSymbol bitmap = 0, castType = 0;
  if (!Symbol(inst, "bitmap", &bitmap) || !Symbol(inst, "castType", &castType)) return false;
  HostValue value{};
  const HostStatus got = member->ops->GetProperty(member, castType, &value);
  HostSymbol type = 0;
  const bool isSymbol = got == kStatusOk &&
      inst.valueService->ops->ValueToSymbol(inst.valueService, &value, &type) == kStatusOk;
  inst.valueService->ops->ReleaseValue(inst.valueService, &value);
  return isSymbol && type == bitmap;
}

}  // namespace

int SaveCastMember(ExporterInstance& inst, const char* memberName, const char* fileName,
                   std::int32_t castIndex, std::int32_t memberIndex, std::int32_t format,
                   std::int32_t depth, std::int32_t width, std::int32_t height, const Rect& rect) {
  HostHold hold(inst);
  if (!TakeCurrentMovie(inst)) return Fail(inst, kLingoNoFunction, kFail);
  Movie* movie = inst.currentMovie;
  // The rest of the way needs these services as well.
  if (!inst.nameService || !inst.valueService || !inst.mediaService)
    return Fail(inst, kLingoNoFunction, kFail);

  MemberRef ref{0, 0};
  if (castIndex != 0 && memberIndex != 0) {
    ref = MemberRef{castIndex, memberIndex};
  } else if (!memberName) {
    return Fail(inst, kLingoNoMember, kFail);
  } else {
    // A name no member has leaves the reference at (0, 0): no member below.
    movie->ops->MemberRefFromName(movie, memberName, &ref);
  }
  movie->ops->GetCastMember(movie, &ref, &hold.member_);
  if (!hold.member_) return Fail(inst, kLingoNoMember, kFail);
  if (!IsBitmapMember(inst, hold.member_)) return Fail(inst, kLingoNoFunction, kFail);

  HostSymbol image = 0, winDIB = 0;
  if (!Symbol(inst, "Image", &image) || !Symbol(inst, "winDIB", &winDIB))
    return Fail(inst, kLingoNoFunction, kFail);
  if (inst.mediaService->ops->FillMediaRecord(inst.mediaService, &hold.record_, image, winDIB, 0,
                                              0, 0) != kStatusOk)
    return Fail(inst, kLingoNoFunction, kFail);
  hold.filled_ = true;
  hold.member_->ops->GetMedia(hold.member_, &hold.record_);

  void* block = nullptr;
  std::uint32_t size = 0;
  if (inst.mediaService->ops->LockMediaData(inst.mediaService, &hold.record_, &block, &size) !=
          kStatusOk ||
      !block)
    return kErrLock;
  hold.locked_ = true;
  // The host's block is read as it is, so it has to be an image this module
  // can read before anything looks past its header.
  if (!ValidateOutsideDIB(block, size)) return Fail(inst, kLingoBadHandle, kErrLock);
  return CropAndDeliver(inst, fileName, static_cast<const BitmapInfoHeader*>(block), format,
                        depth, width, height, rect);
}

}  // namespace zel
