/*
 * Brings a source DIB to the requested depth and size, optionally after a crop, and sends it to a
 * file writer or the clipboard. CropAndDeliver clips the rectangle to the picture, copies that
 * piece into a new image with its colour table, and passes it to DeliverImage. DeliverImage picks
 * one of four paths (keep, scale at the same depth, scale then reduce, or widen then scale) and
 * routes the result by file name. Each failure answers a SaveOutcome that names the failing stage
 * and keeps the lower result as its cause, except results that IsLimit accepts, which are reported
 * as themselves.
 */
#include "save/pipeline.h"

#include <cstring>
#include <utility>

#include "image/clipboard.h"
#include "platform/path.h"
#include "transforms/dither.h"
#include "transforms/transforms.h"
#include "writers/format_table.h"

namespace zel {

namespace {

// The clipboard takes the pipeline's own image, or a copy of a source that
// is only borrowed.
Result ToClipboard(const BitmapInfoHeader* source, Image image, const ImageLimits& limits) {
  // An image the pipeline built is moved to the clipboard. Without one, source belongs to the
  // caller and has to be duplicated first.
  if (image) return PutImageOnClipboard(std::move(image));
  Image copy = DuplicateImage(source, limits);
  // A copy refused by a limit reports that limit, not ClipboardCopy.
  if (IsLimit(copy.result())) return copy.result();
  if (!copy) return Result::ClipboardCopy;
  return PutImageOnClipboard(std::move(copy));
}

// An image of the save that could not be made: over a limit, reported as
// such, or the stage's own failure.
SaveOutcome NotMade(const Image& image, Result failure) {
  // If the empty image carries a result that IsLimit accepts, that result passes through. Any
  // other empty image reports the stage's own failure.
  return Outcome(IsLimit(image.result()) ? image.result() : failure);
}

}  // namespace

bool NamesClipboard(const char* fileName) {
  static const char kPrefix[] = "CLIPBOARD";
  if (!fileName) return false;
  // The loop compares the first nine characters, ignoring case. kPrefix's size counts its NUL, so
  // the loop stops before it. Any longer name matches too: "clipboard.png" selects the clipboard.
  for (std::size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
    char c = fileName[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kPrefix[i]) return false;  // also ends at a short name's NUL
  }
  return true;
}

SaveOutcome DeliverImage(const SaveContext& context, const char* fileName,
                         const BitmapInfoHeader* source, std::int32_t formatCode,
                         std::int32_t depth, std::int32_t width, std::int32_t height) {
  if (!source || !fileName) return Outcome(Result::NoSourceImage);
  const unsigned sourceBits = source->biBitCount;
  const auto threads = static_cast<unsigned>(context.options->zelThreads);
  // An icon of several sizes makes each from the picture as it is.
  if (!NamesClipboard(fileName) && context.options->zelICOSizes.count > 0) {
    std::int32_t code = formatCode;
    PathParts parts;
    // With the format chosen by extension, the extension is looked up. A failed split or lookup
    // leaves kFormatByExtension, which is neither icon nor cursor, so the requested size stands.
    if (code == kFormatByExtension &&
        (!SplitPath(fileName, &parts) || !LookupFormatCode(parts.ext, &code)))
      code = kFormatByExtension;
    if (code == kFormatIcon || code == kFormatCursor) width = height = 0;
  }
  const bool keepSize = width == 0 && height == 0;
  // Depth 0 keeps the source's bits. Example: a 32-bit source saved at depth 8 takes the reducing
  // branch.
  const unsigned target = depth == 0 ? sourceBits : static_cast<unsigned>(depth);

  // At most two images of ours exist at once; the first is freed as soon as
  // the second has consumed it.
  Image final;
  // With the same depth and size, nothing is made, final stays empty, and the source itself is
  // delivered.
  if (!(target == sourceBits && keepSize)) {
    Image intermediate;
    if (target == sourceBits) {
      final = AllocImageLike(width, height, source, context.limits);
      if (!final) return NotMade(final, Result::AllocImage);
      // Indexed targets receive the source's colour table before scaling.
      if (target <= 8) {
        const Result copied = CopyColourTable(final.get(), source);
        if (copied != Result::Ok) return Outcome(Result::ColourTableCopy, copied);
      }
      const Result scaled =
          ScaleDIB(final.get(), source, width, height, context.scalingMethod, threads);
      if (scaled != Result::Ok) return Outcome(Result::ScaleFailed, scaled);
    } else if (target < sourceBits) {
      // Fewer bits: scale at the source's depth, then reduce.
      const BitmapInfoHeader* reduceFrom = source;
      if (!keepSize) {
        intermediate = AllocImageLike(width, height, source, context.limits);
        if (!intermediate) return NotMade(intermediate, Result::AllocImage);
        if (sourceBits <= 8) {
          const Result copied = CopyColourTable(intermediate.get(), source);
          if (copied != Result::Ok) return Outcome(Result::ColourTableCopy, copied);
        }
        const Result scaled =
            ScaleDIB(intermediate.get(), source, width, height, context.scalingMethod, threads);
        if (scaled != Result::Ok) return Outcome(Result::ScaleFailed, scaled);
        reduceFrom = intermediate.get();
      }
      // The reduced image takes reduceFrom's dimensions: the requested size after scaling, or the
      // source's size otherwise.
      final = AllocImage(reduceFrom->biWidth, reduceFrom->biHeight, target, context.limits);
      if (!final) return NotMade(final, Result::AllocImage);
      // Only this reducing path consults context.dither; the widening path converts without it.
      const Result converted = context.dither
                                   ? ConvertImageDepthDithered(final.get(), reduceFrom, threads)
                                   : ConvertImageDepth(final.get(), reduceFrom, threads);
      if (converted != Result::Ok) return Outcome(Result::ConvertFailed, converted);
      // Freeing the scaled intermediate now keeps at most two images alive.
      intermediate.reset();
    } else {
      // More bits: widen at the source's size, then scale.
      intermediate = AllocImage(source->biWidth, source->biHeight, target, context.limits);
      if (!intermediate) return NotMade(intermediate, Result::AllocImage);
      const Result converted = ConvertImageDepth(intermediate.get(), source, threads);
      if (converted != Result::Ok) return Outcome(Result::ConvertFailed, converted);
      // When the size stays, the widened image is already final and is moved, not copied.
      if (keepSize) {
        final = std::move(intermediate);
      } else {
        final = AllocImage(width, height, target, context.limits);
        if (!final) return NotMade(final, Result::AllocImage);
        const Result scaled = ScaleDIB(final.get(), intermediate.get(), width, height,
                                       context.scalingMethod, threads);
        if (scaled != Result::Ok) return Outcome(Result::ScaleFailed, scaled);
        intermediate.reset();
      }
    }
  }

  // An empty final means nothing changed, so the source goes out as it is.
  const BitmapInfoHeader* image = final ? final.get() : source;
  if (NamesClipboard(fileName))
    return Outcome(ToClipboard(image, std::move(final), context.limits));

  // The writers only read the image; the holder's field is not const.
  ImageHolder holder{};
  holder.image = const_cast<BitmapInfoHeader*>(image);
  // A per-save copy of the options lets the resampler and limits be set without touching the
  // shared options.
  ExportOptions options = *context.options;
  // The writer receives the pipeline's scaler and depth converter, with this save's scaling method
  // and thread count.
  options.resampler = ImageResampler{ScaleDIB, ConvertImageDepth, context.scalingMethod, threads};
  options.limits = context.limits;
  const Result written = WriteImageFile(fileName, &holder, formatCode, options);
  return Outcome(written);
}

SaveOutcome CropAndDeliver(const SaveContext& context, const char* fileName,
                           const BitmapInfoHeader* source, std::int32_t formatCode,
                           std::int32_t depth, std::int32_t width, std::int32_t height,
                           const Rect& rect) {
  // A rectangle with no area (right <= left or bottom <= top) means the whole image: no crop is
  // made.
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return DeliverImage(context, fileName, source, formatCode, depth, width, height);
  if (!source) return Outcome(Result::NoSourceImage);

  // Right and bottom are inclusive; limit the rectangle to the picture.
  std::int64_t left = rect.left < 0 ? 0 : rect.left;
  std::int64_t top = rect.top < 0 ? 0 : rect.top;
  std::int64_t right =
      rect.right >= source->biWidth ? std::int64_t(source->biWidth) - 1 : rect.right;
  std::int64_t bottom =
      rect.bottom >= source->biHeight ? std::int64_t(source->biHeight) - 1 : rect.bottom;
  const std::int64_t cropWidth = right - left + 1;
  const std::int64_t cropHeight = bottom - top + 1;
  // A rectangle beside or beyond the picture leaves nothing to save.
  if (cropWidth < 1) return Outcome(Result::NothingWidth);
  if (cropHeight < 1) return Outcome(Result::NothingHeight);

  Image crop = AllocImageLike(static_cast<std::int32_t>(cropWidth),
                              static_cast<std::int32_t>(cropHeight), source, context.limits);
  // An allocation that fails without a limit is reported as Lock.
  if (!crop) return NotMade(crop, Result::Lock);
  const Result copied = CopyDIBRect(
      crop.get(), 0, 0, static_cast<std::int32_t>(cropWidth), static_cast<std::int32_t>(cropHeight),
      source, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top));
  if (copied != Result::Ok) return Outcome(Result::CropFailed, copied);
  // Indexed crops also need the source's colour table, or their indices would have no colours.
  if (source->biBitCount <= 8) {
    const Result table = CopyColourTable(crop.get(), source);
    if (table != Result::Ok) return Outcome(Result::ColourTableCopy, table);
  }
  // The crop lives until DeliverImage returns. DeliverImage treats it as a borrowed source, so the
  // clipboard path takes a copy of it.
  return DeliverImage(context, fileName, crop.get(), formatCode, depth, width, height);
}

}  // namespace zel
