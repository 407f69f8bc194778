/*
 * Maps each save Result to the Lingo error number the module reports, using a fixed table that is
 * searched row by row. Several results share one number; for example, every failure to build or
 * transform an image reports kLingoImageFailed.
 */
#include "save/save_context.h"

namespace zel {

namespace {

// One pairing of a result with its number. The table has no order, so lookups scan every row.
struct LingoErrorRow {
  Result result;
  std::int32_t error;
};

// Results missing here have no number of their own.
constexpr LingoErrorRow kLingoErrors[] = {
    {Result::Lock, kLingoBadHandle},
    {Result::PixelLimit, kLingoNoMemory},
    {Result::MemoryLimit, kLingoNoMemory},
    {Result::NothingHeight, kLingoImageFailed},
    {Result::NothingWidth, kLingoImageFailed},
    {Result::UnknownExtension, kLingoUnknownFormat},
    {Result::AllocImage, kLingoImageFailed},
    {Result::NoCurrentMovie, kLingoNoFunction},
    {Result::NoHostService, kLingoNoFunction},
    {Result::NoMember, kLingoNoMember},
    {Result::NotBitmapMember, kLingoNoFunction},
    {Result::BadOutsideImage, kLingoBadHandle},
    {Result::NoSourceImage, kLingoBadHandle},
    {Result::NothingToCapture, kLingoImageFailed},
    {Result::CaptureFailed, kLingoImageFailed},
    {Result::ClipboardEmpty, kLingoClipboardEmpty},
    {Result::UnknownExternalKind, kLingoBadParameters},
    {Result::ScaleFailed, kLingoImageFailed},
    {Result::ConvertFailed, kLingoImageFailed},
    {Result::CropFailed, kLingoImageFailed},
    {Result::ColourTableCopy, kLingoImageFailed},
    {Result::TooFewArguments, kLingoBadParameters},
    {Result::ArgumentType, kLingoBadType},
    {Result::NegativeNumber, kLingoNegative},
    {Result::DepthArgument, kLingoBadDepth},
    {Result::UnknownFormatSymbol, kLingoUnknownFormat},
    {Result::UnknownProperty, kLingoBadValue},
    {Result::PropertyValueType, kLingoBadParameters},
    {Result::PropertyValue, kLingoBadValue},
    {Result::TiffCompressionRefused, kLingoBadParameters},
    {Result::NotAList, kLingoBadParameters},
    {Result::ShortColourList, kLingoBadParameters},
    {Result::ListElement, kLingoBadParameters},
    {Result::UnknownFilterFormat, kLingoBadParameters},
};

}  // namespace

// The first matching row wins, so a result listed twice would always report its earlier number.
std::int32_t LingoErrorOf(Result result) {
  for (const LingoErrorRow& row : kLingoErrors)
    if (row.result == result) return row.error;
  // Any result absent from the table lands here and reports no number of its own, such as
  // Result::Ok or Result::ClipboardCopy.
  return kLingoNoError;
}

}  // namespace zel
