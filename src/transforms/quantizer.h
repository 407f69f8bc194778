// Octree colour quantiser: files every colour of an image into a tree that
// splits the RGB cube by one bit per component and level, folding the newest
// deepest branch whenever the leaves outnumber the limit. The averaged leaves
// are the palette.
#pragma once
#include <cstdint>

#include "image/dib.h"

namespace zel {

struct OctreeNode {
  bool isLeaf;
  std::uint64_t pixelCount;
  std::uint64_t sumRed, sumGreen, sumBlue;
  OctreeNode* children[8];  // (red bit << 2) | (green bit << 1) | blue bit
  OctreeNode* nextReducible;
};

struct OctreeQuantizer {
  std::uint32_t leafCount;
  OctreeNode* root;
  std::uint32_t maxColours;
  std::uint32_t colourBits;           // level at which new nodes are leaves
  OctreeNode* reducibleLists[9];      // interior nodes per level, newest first
  std::uint64_t indexHistogram[256];  // pixels per table index (indexed sources)
};

// 1, or Result::Failed when depth > 8 or limit is 0.
Result QuantizerInit(OctreeQuantizer* q, std::uint32_t limit, std::uint32_t depth);
// 1; Result::Depth for a source depth outside 1, 4, 8, 16, 24, 32; Result::Memory when
// a node cannot be had (the tree stays consistent and QuantizerFree frees it).
Result QuantizerAddImage(OctreeQuantizer* q, const BitmapInfoHeader* src);
// Writes the leaves' mean colours (blue, green, red; reserved bytes untouched)
// in tree order; the table must hold `maxColours` entries.
// One colour of `weight` pixels, folding as needed; 1, or Result::Memory.
Result QuantizerAddColour(OctreeQuantizer* q, std::uint32_t red, std::uint32_t green,
                          std::uint32_t blue, std::uint64_t weight);
void QuantizerGetPalette(const OctreeQuantizer* q, RgbQuad* table, std::uint32_t* count);
void QuantizerFree(OctreeQuantizer* q);

// Frees the quantiser's tree when the scope ends.
class QuantizerGuard {
 public:
  explicit QuantizerGuard(OctreeQuantizer* q) : q_(q) {}
  ~QuantizerGuard() { QuantizerFree(q_); }
  QuantizerGuard(const QuantizerGuard&) = delete;
  QuantizerGuard& operator=(const QuantizerGuard&) = delete;

 private:
  OctreeQuantizer* q_;
};

}  // namespace zel
