#include "transforms/quantizer.h"

#include <cstring>

#include "transforms/depth.h"

namespace zel {

namespace {

// 1, or Result::Memory when a node cannot be allocated (nothing is linked then).
// The leaf that took the colour and its level go to *leafOut and *levelOut.
Result OctreeInsert(OctreeQuantizer* q, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                    std::uint64_t weight, OctreeNode** leafOut = nullptr,
                    std::uint32_t* levelOut = nullptr) {
  OctreeNode** ref = &q->root;
  std::uint32_t level = 0;
  for (;;) {
    OctreeNode* node = *ref;
    if (!node) {
      node = static_cast<OctreeNode*>(HeapAllocZeroed(sizeof(OctreeNode)));
      if (!node) return Result::Memory;
      if (level == q->colourBits) {
        node->isLeaf = true;
        ++q->leafCount;
      } else {
        node->nextReducible = q->reducibleLists[level];
        q->reducibleLists[level] = node;
      }
      *ref = node;
    }
    if (node->isLeaf) {
      node->pixelCount += weight;
      node->sumRed += red * weight;
      node->sumGreen += green * weight;
      node->sumBlue += blue * weight;
      if (leafOut) *leafOut = node;
      if (levelOut) *levelOut = level;
      return Result::Ok;
    }
    std::uint32_t shift = 7 - level;
    std::uint32_t child =
        (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
    ref = &node->children[child];
    ++level;
  }
}

void FreeSubtree(OctreeNode* node) {
  if (!node) return;
  for (OctreeNode* child : node->children) FreeSubtree(child);
  HeapRelease(node);
}

// Folds the newest interior node of the deepest level that has one. False
// when nothing is left to fold.
bool OctreeReduce(OctreeQuantizer* q) {
  if (q->colourBits == 0) return false;
  std::uint32_t level = q->colourBits - 1;
  while (level > 0 && !q->reducibleLists[level]) --level;
  OctreeNode* node = q->reducibleLists[level];
  if (!node) return false;
  q->reducibleLists[level] = node->nextReducible;
  node->nextReducible = nullptr;
  std::uint64_t count = 0, red = 0, green = 0, blue = 0;
  std::uint32_t removed = 0;
  for (OctreeNode*& child : node->children) {
    if (!child) continue;
    count += child->pixelCount;
    red += child->sumRed;
    green += child->sumGreen;
    blue += child->sumBlue;
    FreeSubtree(child);
    child = nullptr;
    ++removed;
  }
  node->pixelCount += count;
  node->sumRed = red;
  node->sumGreen = green;
  node->sumBlue = blue;
  node->isLeaf = true;
  q->leafCount = q->leafCount + 1 - removed;
  return true;
}

// *folded tells whether a branch was folded (leaves freed).
Result InsertAndReduce(OctreeQuantizer* q, std::uint32_t red, std::uint32_t green,
                       std::uint32_t blue, std::uint64_t weight, OctreeNode** leafOut = nullptr,
                       std::uint32_t* levelOut = nullptr, bool* folded = nullptr) {
  Result rc = OctreeInsert(q, red, green, blue, weight, leafOut, levelOut);
  if (rc != Result::Ok) return rc;
  bool any = false;
  while (q->leafCount > q->maxColours) {
    if (!OctreeReduce(q)) break;
    any = true;
  }
  if (folded) *folded = any;
  return Result::Ok;
}

// Leaves found by earlier insertions, so that most insertions skip the walk
// from the root. A leaf at most kCachedLevels deep takes every colour whose
// top kCachedLevels bits per component it shares, so it is filed under those
// bits. New nodes only ever grow below interior nodes, never below a leaf, so
// only a fold (which frees leaves) makes an entry wrong: an entry holds while
// no fold has happened since it was filed. A hit adds the weight exactly as
// the walk would, and adds no leaf, so no fold can follow it either.
constexpr std::uint32_t kCachedLevels = 5;
constexpr std::uint32_t kLeafCacheSize = 1u << (3 * kCachedLevels);

struct LeafCacheEntry {
  OctreeNode* leaf;
  std::uint64_t folds;  // the fold count when filed; 0 never matches
};

inline std::uint32_t LeafCacheKey(std::uint32_t colour) {
  constexpr std::uint32_t kDrop = 8 - kCachedLevels;
  constexpr std::uint32_t kMask = (1u << kCachedLevels) - 1;
  return (((colour >> (16 + kDrop)) & kMask) << (2 * kCachedLevels)) |
         (((colour >> (8 + kDrop)) & kMask) << kCachedLevels) | ((colour >> kDrop) & kMask);
}

// One weighted insertion of colour 0x00RRGGBB, through the cache when there is one.
class CachedInserter {
 public:
  explicit CachedInserter(OctreeQuantizer* q)
      : q_(q),
        cache_(
            static_cast<LeafCacheEntry*>(ScratchAlloc(kLeafCacheSize * sizeof(LeafCacheEntry)))) {
    // Without the memory, every insertion walks: the same tree, slower.
    if (cache_) std::memset(cache_, 0, kLeafCacheSize * sizeof(LeafCacheEntry));
  }
  ~CachedInserter() { ScratchFree(cache_); }
  CachedInserter(const CachedInserter&) = delete;
  CachedInserter& operator=(const CachedInserter&) = delete;

  Result Insert(std::uint32_t colour, std::uint64_t weight) {
    const std::uint32_t red = colour >> 16, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    if (!cache_) return InsertAndReduce(q_, red, green, blue, weight);
    LeafCacheEntry& e = cache_[LeafCacheKey(colour)];
    if (e.folds == folds_) {
      OctreeNode* leaf = e.leaf;
      leaf->pixelCount += weight;
      leaf->sumRed += red * weight;
      leaf->sumGreen += green * weight;
      leaf->sumBlue += blue * weight;
      return Result::Ok;
    }
    OctreeNode* leaf = nullptr;
    std::uint32_t level = 0;
    bool folded = false;
    Result rc = InsertAndReduce(q_, red, green, blue, weight, &leaf, &level, &folded);
    if (rc != Result::Ok) return rc;
    if (folded)
      ++folds_;
    else if (level <= kCachedLevels)
      e = {leaf, folds_};
    return Result::Ok;
  }

 private:
  OctreeQuantizer* q_;
  LeafCacheEntry* cache_;
  std::uint64_t folds_ = 1;
};

// Indexed sources: one weighted insertion per table entry in use. Entries
// past the table's colour count stand for black.
Result AddIndexedImage(OctreeQuantizer* q, const BitmapInfoHeader* src) {
  unsigned bits = src->biBitCount;
  std::uint32_t entries = 1u << bits;
  std::memset(q->indexHistogram, 0, entries * sizeof(q->indexHistogram[0]));
  std::uint32_t stride = DIBStride(src->biWidth, bits);
  const std::uint8_t* rows = DIBBits(src);
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < src->biWidth; ++x) ++q->indexHistogram[PixelIndex(row, x, bits)];
  }
  const RgbQuad* table = DIBColourTable(src);
  std::uint32_t known = DIBColourCount(src);
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (!q->indexHistogram[i]) continue;
    RgbQuad c = i < known ? table[i] : RgbQuad{0, 0, 0, 0};
    Result rc = InsertAndReduce(q, c.rgbRed, c.rgbGreen, c.rgbBlue, q->indexHistogram[i]);
    if (rc != Result::Ok) return rc;
  }
  return Result::Ok;
}

// Direct-colour sources, pixels in storage order. A run of equal pixels
// becomes one insertion of the run's weight: the later pixels of a run create
// no node (the path to their colour survives every fold), so no fold happens
// between them, and the sums are the same whichever leaf takes them. Leaves
// are filed in a CachedInserter.
template <unsigned Bits>
Result AddDirectPixels(OctreeQuantizer* q, const BitmapInfoHeader* src) {
  std::uint32_t stride = DIBStride(src->biWidth, Bits);
  const std::uint8_t* rows = DIBBits(src);
  Pixel16Decoder decoder{};
  if (Bits == 16) InitPixel16DecoderFor(&decoder, src);
  CachedInserter inserter(q);
  std::uint32_t runColour = 0;
  std::uint64_t runWeight = 0;
  for (std::int32_t y = 0; y < src->biHeight; ++y) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < src->biWidth; ++x) {
      std::uint32_t colour;
      if constexpr (Bits == 16) {
        Rgb8 c = DecodePixel16(decoder, PixelWord(row, x));
        colour = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
      } else {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * (Bits / 8);
        colour = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
      }
      if (runWeight && colour == runColour) {
        ++runWeight;
        continue;
      }
      if (runWeight) {
        Result rc = inserter.Insert(runColour, runWeight);
        if (rc != Result::Ok) return rc;
      }
      runColour = colour;
      runWeight = 1;
    }
  }
  if (runWeight) return inserter.Insert(runColour, runWeight);
  return Result::Ok;
}

Result AddDirectImage(OctreeQuantizer* q, const BitmapInfoHeader* src) {
  switch (src->biBitCount) {
    case 16:
      return AddDirectPixels<16>(q, src);
    case 24:
      return AddDirectPixels<24>(q, src);
    default:
      return AddDirectPixels<32>(q, src);
  }
}

Result AddImage(OctreeQuantizer* q, const BitmapInfoHeader* src) {
  if (!src) return Result::Failed;
  unsigned bits = src->biBitCount;
  if (!IsSupportedBitCount(bits)) return Result::Depth;
  if (src->biWidth < 1 || src->biHeight < 1) return Result::Ok;
  if (bits <= 8) return AddIndexedImage(q, src);
  return AddDirectImage(q, src);
}

void AppendLeaves(const OctreeNode* node, RgbQuad* table, std::uint32_t* count) {
  if (node->isLeaf) {
    // A leaf without weight exists only after a failed insertion; it names no colour.
    if (node->pixelCount == 0) return;
    RgbQuad& e = table[(*count)++];
    e.rgbRed = static_cast<std::uint8_t>(node->sumRed / node->pixelCount);
    e.rgbGreen = static_cast<std::uint8_t>(node->sumGreen / node->pixelCount);
    e.rgbBlue = static_cast<std::uint8_t>(node->sumBlue / node->pixelCount);
    return;
  }
  for (const OctreeNode* child : node->children)
    if (child) AppendLeaves(child, table, count);
}

}  // namespace

Result QuantizerInit(OctreeQuantizer* q, std::uint32_t limit, std::uint32_t depth) {
  std::memset(q, 0, sizeof(*q));
  if (depth > 8 || limit == 0) return Result::Failed;
  q->maxColours = limit;
  q->colourBits = depth;
  return Result::Ok;
}

Result QuantizerAddImage(OctreeQuantizer* q, const BitmapInfoHeader* src) {
  return AddImage(q, src);
}

Result QuantizerAddColour(OctreeQuantizer* q, std::uint32_t red, std::uint32_t green,
                          std::uint32_t blue, std::uint64_t weight) {
  return InsertAndReduce(q, red, green, blue, weight);
}

void QuantizerGetPalette(const OctreeQuantizer* q, RgbQuad* table, std::uint32_t* count) {
  *count = 0;
  if (q->root) AppendLeaves(q->root, table, count);
}

void QuantizerFree(OctreeQuantizer* q) {
  FreeSubtree(q->root);
  q->root = nullptr;
  q->leafCount = 0;
  for (OctreeNode*& head : q->reducibleLists) head = nullptr;
}

}  // namespace zel
