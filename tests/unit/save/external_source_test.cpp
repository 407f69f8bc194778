// The outside sources: handles, pointers, graphics contexts and the
// clipboard, every outside image checked whole before it is read, and the
// caller's memory left as it was.
#include "save/sources.h"
#include "platform/outside_memory.h"

#include "support/packed_dib.h"
#include "support/source_host.h"

namespace sourcetest {
namespace {

using zel::MemHandle;
using zel::Rect;
using zeltest::TestDib;

class ExternalSource : public SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    TestDib f = zeltest::MakeFixtureF(8);
    picture_ = Packed(f.get());
  }
  zel::Result Save(zel::ExternalKind kind, std::uint32_t data, Rect rect = {}) {
    return Run(zel::SaveExternal(ctx_, "CLIPBOARD", kind, static_cast<std::int32_t>(data), 0, 0, 0,
                                 0, rect));
  }
  // A block the test owns, holding these bytes.
  MemHandle Block(const std::string& bytes) {
    const MemHandle h = zel::MemAlloc(static_cast<std::uint32_t>(bytes.size()));
    zel::BlockLock lock(h);
    std::memcpy(lock.get(), bytes.data(), bytes.size());
    return h;
  }
  void ExpectDeliveredPicture() {
    TestDib got = Delivered();
    ASSERT_TRUE(got);
    EXPECT_EQ(Packed(got.get()), picture_);
  }

  std::string picture_;  // the F at 8 bits: 40 + 1024 + 8 x 5 bytes
};

// The handle's block is made unlocked, and afterwards its lock count and bytes must be as they
// were before the save, so reading it neither leaves a lock behind nor writes into it.
TEST_F(ExternalSource, HandleIsReadAndLeftAsItWas) {
  const MemHandle h = Block(picture_);
  ASSERT_EQ(Save(zel::ExternalKind::Handle, h), zel::Result::Ok);
  ExpectDeliveredPicture();
  EXPECT_EQ(zel::MemLockCount(h), 0u);
  zel::BlockLock lock(h);
  EXPECT_EQ(std::string(static_cast<const char*>(lock.get()), picture_.size()), picture_);
  zel::MemFree(h);
}

TEST_F(ExternalSource, HandlesThatNameNoBlock) {
  const MemHandle freed = Block(picture_);
  zel::MemFree(freed);
  // Three handles, none naming a live block: zero, an arbitrary number, and a handle freed just
  // above. Each gets BadOutsideImage, paired with error 13.
  for (std::uint32_t h : {0u, 12345u, freed}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(Save(zel::ExternalKind::Handle, h), zel::Result::BadOutsideImage);
    EXPECT_EQ(lastError_, 13);
  }
}

TEST_F(ExternalSource, PointerIntoReadableMemory) {
  const std::uint32_t address =
      zel::RegisterReadableMemory(picture_.data(), std::uint32_t(picture_.size()));
  ASSERT_NE(address, 0u);
  // The registered address is passed as the data word, just as a handle is.
  ASSERT_EQ(Save(zel::ExternalKind::Pointer, address), zel::Result::Ok);
  ExpectDeliveredPicture();
  // Past the memory's end, or no memory at all.
  EXPECT_EQ(Save(zel::ExternalKind::Pointer, address + std::uint32_t(picture_.size()) - 20),
            zel::Result::BadOutsideImage);
  // Starting 20 bytes before the end, the header can still be read, but the table and rows it
  // describes run past the registered memory, so it is refused.
  EXPECT_EQ(lastError_, 13);
  zel::UnregisterReadableMemory(address);
  EXPECT_EQ(Save(zel::ExternalKind::Pointer, address), zel::Result::BadOutsideImage);
  EXPECT_EQ(lastError_, 13);
}

// Every image from outside is checked whole before anything reads it: a
// damaged one answers 13, through a handle and through a pointer alike.
TEST_F(ExternalSource, DamagedImagesAreRefused) {
  // Each damaged header starts from a valid 6 x 5, 8-bit header and changes one field. It keeps
  // the fixture's own table and rows, so only that one field decides the result.
  auto withHeader = [this](void (*change)(zeltest::PackedHeader&)) {
    zeltest::PackedHeader h;
    h.width = 6;
    h.height = 5;
    h.bits = 8;
    change(h);
    return zeltest::PackHeader(h) + picture_.substr(40);
  };
  // At 8 bits, a row of 6 pixels takes 6 bytes, padded to 8. Five rows give 40 bytes, and the
  // 256-entry table of 4 bytes gives 1024.
  const std::size_t rows = 8 * 5, table = 1024;
  struct Case {
    const char* what;
    std::string bytes;
    zel::Result result;
  };
  // Cut lengths come from the sizes above. For example, 40 + 1024 - 4 = 1060 bytes ends one table
  // entry short, and 39 bytes is one byte short of a header.
  const Case cases[] = {
      {"whole", picture_, zel::Result::Ok},
      {"followed by zeros", picture_ + std::string(100, '\0'), zel::Result::Ok},
      {"block shorter than a header", picture_.substr(0, 39), zel::Result::BadOutsideImage},
      {"rows running past the block", picture_.substr(0, picture_.size() - 1),
       zel::Result::BadOutsideImage},
      {"colour table running past the block", picture_.substr(0, 40 + table - 4),
       zel::Result::BadOutsideImage},
      {"zero height", withHeader([](zeltest::PackedHeader& h) { h.height = 0; }),
       zel::Result::BadOutsideImage},
      {"top-down", withHeader([](zeltest::PackedHeader& h) { h.height = -5; }),
       zel::Result::BadOutsideImage},
      {"zero width", withHeader([](zeltest::PackedHeader& h) { h.width = 0; }),
       zel::Result::BadOutsideImage},
      {"2 bits", withHeader([](zeltest::PackedHeader& h) { h.bits = 2; }),
       zel::Result::BadOutsideImage},
      {"run-length", withHeader([](zeltest::PackedHeader& h) { h.compression = 1; }),
       zel::Result::BadOutsideImage},
      {"rows far beyond 32 bits", withHeader([](zeltest::PackedHeader& h) {
         // At 8 bits, each row is about 2^31 bytes over 2^31 rows. The total is near 2^62, so the
         // size check must refuse it instead of wrapping in 32 bits.
         h.width = 0x7FFFFFFF;
         h.height = 0x7FFFFFFF;
       }),
       zel::Result::BadOutsideImage},
  };
  // The cut lengths in the cases depend on this total of 1104 bytes.
  ASSERT_EQ(picture_.size(), 40 + table + rows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MemHandle h = Block(c.bytes);
    EXPECT_EQ(Save(zel::ExternalKind::Handle, h), c.result);
    // An Ok save leaves the error number at 0, and every refusal sets 13.
    EXPECT_EQ(lastError_, c.result == zel::Result::Ok ? 0 : 13);
    zel::MemFree(h);
    // The same bytes are tried again through the pointer path, so both kinds must agree case by
    // case.
    const std::uint32_t address =
        zel::RegisterReadableMemory(c.bytes.data(), std::uint32_t(c.bytes.size()));
    EXPECT_EQ(Save(zel::ExternalKind::Pointer, address), c.result);
    EXPECT_EQ(lastError_, c.result == zel::Result::Ok ? 0 : 13);
    zel::UnregisterReadableMemory(address);
  }
}

class ContextSource : public ExternalSource {
 protected:
  void SetUp() override {
    ExternalSource::SetUp();
    surface_ = MakePattern(60, 60);
    // The registered address of the fake context's interface is what Save receives as its data
    // word.
    address_ = zel::RegisterOutsideObject(&context_.iface);
  }
  void TearDown() override {
    // This unregisters before the base teardown, so the address does not outlive the fixture.
    zel::UnregisterOutsideObject(address_);
    ExternalSource::TearDown();
  }
  void ExpectArea(int x0, int y0, int width, int height) {
    TestDib got = Delivered();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->biWidth, width);
    ASSERT_EQ(got->biHeight, height);
    // Checking the first and last pixels against the pattern confirms both the origin and the
    // extent of the captured area.
    EXPECT_EQ(ColourAt(got, 0, 0), PatternColour(x0, y0));
    EXPECT_EQ(ColourAt(got, width - 1, height - 1), PatternColour(x0 + width - 1, y0 + height - 1));
  }

  TestDib surface_;
  FakeContext context_;
  std::uint32_t address_ = 0;
};

TEST_F(ContextSource, AreasOfBothSurfaceKinds) {
  struct Case {
    const char* what;
    Rect rect;
    int x, y, width, height;
  };
  const Case cases[] = {
      {"corners swapped", {50, 50, 10, 10}, 10, 10, 41, 41},
      {"no rectangle", {0, 0, 0, 0}, 0, 0, 60, 60},
      {"empty, away from the corner", {20, 20, 20, 30}, 0, 0, 60, 60},
      {"past the far edges", {55, 58, 70, 70}, 55, 58, 5, 2},
      {"negative corner", {-5, -5, 3, 4}, 0, 0, 4, 5},
  };
  DrawnContext drawn(surface_);
  // The same cases run against a memory DIB and against a device context drawn from the same
  // surface, so both capture paths must give equal areas.
  const zel::SurfaceInfo kinds[] = {
      {zel::kSurfaceOffscreenDIB, nullptr, surface_.get(), zel::DIBBits(surface_.get()), 0},
      {zel::kSurfaceDeviceContext, drawn.dc, nullptr, nullptr, 0},
  };
  for (const zel::SurfaceInfo& kind : kinds) {
    context_.surface = kind;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind.kind << ", " << c.what);
      ASSERT_EQ(Save(zel::ExternalKind::GraphicsContext, address_, c.rect), zel::Result::Ok);
      EXPECT_EQ(lastError_, 0);
      ExpectArea(c.x, c.y, c.width, c.height);
    }
  }
  // Every reference the saves took on the context has been given back.
  EXPECT_EQ(context_.refs, 0);
}

TEST_F(ContextSource, Refusals) {
  context_.surface = {zel::kSurfaceOffscreenDIB, nullptr, surface_.get(),
                      zel::DIBBits(surface_.get()), 0};
  const std::uint32_t blocks = zel::MemLiveBlockCount();
  EXPECT_EQ(Save(zel::ExternalKind::GraphicsContext, address_ + 4),
            zel::Result::BadOutsideImage);  // no context there
  EXPECT_EQ(lastError_, 13);
  EXPECT_EQ(Save(zel::ExternalKind::GraphicsContext, address_, Rect{70, 0, 90, 10}),
            zel::Result::NothingToCapture);  // beside the surface
  EXPECT_EQ(lastError_, 14);
  EXPECT_EQ(zel::MemLiveBlockCount(), blocks);
  // A surface kind the capture does not know gives CaptureFailed with 14.
  context_.surface.kind = 9;
  EXPECT_EQ(Save(zel::ExternalKind::GraphicsContext, address_), zel::Result::CaptureFailed);
  EXPECT_EQ(lastError_, 14);
  // An offscreen DIB surface with no image or bits answers NoHostService, paired with error 2.
  context_.surface = {zel::kSurfaceOffscreenDIB, nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(Save(zel::ExternalKind::GraphicsContext, address_), zel::Result::NoHostService);
  EXPECT_EQ(lastError_, 2);
  // A device context's copy that leaves no image (no block to hold it).
  DrawnContext drawn(surface_);
  context_.surface = {zel::kSurfaceDeviceContext, drawn.dc, nullptr, nullptr, 0};
  // Blocks are counted after the drawn context exists, so its own blocks are not mistaken for a
  // leak.
  const std::uint32_t withDrawing = zel::MemLiveBlockCount();
  // Fault 0 fails the first allocation, and -1 disarms it again.
  zel::InjectFault(zel::Fault::MemAlloc, 0);
  EXPECT_EQ(Save(zel::ExternalKind::GraphicsContext, address_), zel::Result::CaptureFailed);
  zel::InjectFault(zel::Fault::MemAlloc, -1);
  EXPECT_EQ(lastError_, 14);
  EXPECT_EQ(zel::MemLiveBlockCount(), withDrawing);
  EXPECT_FALSE(zel::ClipboardHasFormat(zel::kClipboardDIB));
}

TEST_F(ExternalSource, Clipboard) {
  // Each put empties the clipboard and leaves one block in exactly one format.
  auto put = [](std::uint32_t format, const std::string& bytes) {
    const MemHandle h = zel::MemAlloc(std::uint32_t(bytes.size()));
    std::memcpy(zel::BlockLock(h).get(), bytes.data(), bytes.size());
    ASSERT_TRUE(zel::ClipboardOpen());
    zel::ClipboardEmpty();
    ASSERT_TRUE(zel::ClipboardSetData(format, h));
    zel::ClipboardClose();
  };
  EXPECT_EQ(Save(zel::ExternalKind::Clipboard, 0), zel::Result::ClipboardEmpty);
  EXPECT_EQ(lastError_, 12);
  // The text holds six bytes, including the terminating zero. A clipboard with no image format
  // still answers ClipboardEmpty (12).
  put(zel::kClipboardText, std::string("hello", 6));
  EXPECT_EQ(Save(zel::ExternalKind::Clipboard, 0), zel::Result::ClipboardEmpty);
  EXPECT_EQ(lastError_, 12);
  std::string twoBits = picture_;
  // Offset 14 of the 40-byte header is the low byte of the bit count, so the image now claims 2
  // bits.
  twoBits[14] = 2;
  put(zel::kClipboardDIB, twoBits);
  EXPECT_EQ(Save(zel::ExternalKind::Clipboard, 0), zel::Result::BadOutsideImage);
  EXPECT_EQ(lastError_, 13);
  // This count is taken while the damaged image's block sits on the clipboard. The next put
  // replaces it with one block, so an equal count afterwards means the save's copy was freed.
  const std::uint32_t blocks = zel::MemLiveBlockCount();
  put(zel::kClipboardDIB, picture_);
  ASSERT_EQ(Save(zel::ExternalKind::Clipboard, 0), zel::Result::Ok);
  ExpectDeliveredPicture();
  // The save read a copy and freed it: only the clipboard's block is left.
  EXPECT_EQ(zel::MemLiveBlockCount(), blocks);
}

TEST_F(ExternalSource, UnknownKindSavesNothing) {
  const MemHandle h = Block(picture_);
  // Even with the name CLIPBOARD, an unknown kind answers error 4 and puts nothing on the
  // clipboard.
  EXPECT_EQ(Save(zel::ExternalKind::Unknown, h), zel::Result::UnknownExternalKind);
  EXPECT_EQ(lastError_, 4);
  EXPECT_FALSE(zel::ClipboardHasFormat(zel::kClipboardDIB));
  zel::MemFree(h);
}

}  // namespace
}  // namespace sourcetest
