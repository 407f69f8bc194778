// Instance creation and the Lingo dispatch: what each failing call answers,
// which error number it leaves and which status it returns, and that every
// value the module made comes back to the host.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "fake_host.h"
#include "module/dispatch.h"
#include "module/errors.h"
#include "module/instance.h"
#include "module/values.h"
#include "writers/format_table.h"

namespace {

using namespace zel;
using hosttest::FakeHost;

// Each test gets a freshly created instance. TearDown then checks that the module gave back every
// service reference and every value it made.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Value-initialised, so every field starts at zero before the header is filled with the fake's
    // owner, provider and allocator.
    inst_ = new ExporterInstance{};
    host_.FillHeader(&inst_->header);
    ASSERT_EQ(CreateInstance(&inst_->header), kStatusOk);
  }
  void TearDown() override {
    // Destroy has to run before the checks, because it is what returns the service references and
    // any stored values.
    DestroyInstance(&inst_->header);
    delete inst_;
    EXPECT_EQ(host_.serviceRefs, 0);
    EXPECT_EQ(host_.LiveValues(), 0);
  }

  struct Outcome {
    HostStatus status;
    std::string result;
    std::int32_t lastError;
  };

  // One call with `me` and the given arguments (taken over and released).
  Outcome Call(std::int32_t method, std::vector<HostValue> args) {
    // A Void value occupies the `me` slot, so the test's arguments start at index 1, and argCount
    // includes it.
    args.insert(args.begin(), HostValue{});
    CallRecord call{};
    call.methodNumber = method;
    call.argCount = static_cast<std::int32_t>(args.size());
    call.args = args.data();
    Outcome out;
    out.status = DispatchInstanceCall(*inst_, &call);
    // The result is rendered before it is released, since Describe reads it from the table.
    out.result = Describe(call.result);
    out.lastError = inst_->lastError;
    host_.Release(call.result);
    // Arguments are released here, after the call. If the module also released one,
    // FakeHost::Release would abort.
    for (const HostValue& a : args) host_.Release(a);
    return out;
  }

  // Renders a value in Lingo-like text. Lists are rendered recursively, and a type not handled,
  // such as a rect, gives "?".
  std::string Describe(const HostValue& v) {
    if (v.type == kValueVoid) return "<Void>";
    const hosttest::FakeValue& f = host_.At(v);
    switch (f.type) {
      case kValueInteger:
        return std::to_string(f.number);
      case kValueSymbol:
        // Symbol numbers are 1-based indices into the fake's symbol list.
        return "#" + host_.symbols.at(f.number - 1);
      case kValueString:
        return "\"" + f.text + "\"";
      case kValuePoint:
        return "point(" + std::to_string(f.coords[0]) + ", " + std::to_string(f.coords[1]) + ")";
      case kValueList: {
        std::string s = "[";
        for (std::size_t i = 0; i < f.items.size(); ++i)
          s += (i ? ", " : "") + Describe(f.items[i]);
        return s + "]";
      }
    }
    return "?";
  }

  FakeHost host_;
  ExporterInstance* inst_ = nullptr;
};

TEST_F(InstanceTest, CreationLooksUpEverySymbolAndSetsTheCreationValues) {
  // Every symbol must match the host's own lookup of its name and differ from every earlier
  // symbol.
  for (int i = 0; i < kSymbolCount; ++i) {
    EXPECT_EQ(inst_->symbols[i], host_.Symbol(kSymbolNames[i])) << kSymbolNames[i];
    for (int j = 0; j < i; ++j) EXPECT_NE(inst_->symbols[i], inst_->symbols[j]) << kSymbolNames[i];
  }
  EXPECT_EQ(inst_->scalingMethod, 2);
  EXPECT_EQ(inst_->lastError, 0);
  EXPECT_EQ(inst_->useWinPalette, 0);
  EXPECT_EQ(inst_->keepSameCount, 0);
  // The fake offers only values and lists.
  EXPECT_EQ(inst_->movieService, nullptr);
  EXPECT_EQ(inst_->mediaService, nullptr);
  EXPECT_EQ(inst_->windowService, nullptr);
  // Two references are held, one each for the value and list services.
  EXPECT_EQ(host_.serviceRefs, 2);
  ExportOptions fresh;
  ResetExportOptions(&fresh);
  // The creation options must equal, byte for byte, a set produced by ResetExportOptions.
  EXPECT_EQ(std::memcmp(&fresh, &inst_->options, sizeof fresh), 0);
  EXPECT_EQ(inst_->options.zelJPGCompressRate, 75);
  EXPECT_EQ(inst_->options.zelTIFFTrueColorCompression, kTiffUncompressed);
}

// Without the value service, creation fails. A serviceRefs of 0 shows that any list service
// reference it took was returned.
TEST(InstanceCreation, FailsWithoutTheValueServiceAndHoldsNothing) {
  FakeHost host;
  host.offerValues = false;
  ExporterInstance inst{};
  host.FillHeader(&inst.header);
  EXPECT_NE(CreateInstance(&inst.header), kStatusOk);
  EXPECT_EQ(host.serviceRefs, 0);
}

// The fake stores coordinates as written (x, y and l, t, r, b) but hands them out vertical first,
// so these readers must swap them back.
TEST_F(InstanceTest, TypedReadersSwapTheHostsVerticalFirstOrder) {
  HostValue r = host_.Rect(1, 2, 30, 40);
  Rect rect{};
  ASSERT_EQ(ArgToRect(*inst_, &r, &rect), zel::Result::Ok);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.top, 2);
  EXPECT_EQ(rect.right, 30);
  EXPECT_EQ(rect.bottom, 40);
  HostValue p = host_.Point(7, 9);
  std::int32_t x = 0, y = 0;
  ASSERT_EQ(ArgToPoint(*inst_, &p, &x, &y), zel::Result::Ok);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
  // Another type converts nothing.
  std::int32_t n = 5;
  // A type mismatch leaves the output untouched: n keeps 5.
  EXPECT_EQ(ArgToInteger(*inst_, &p, &n), zel::Result::Failed);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(ArgToPoint(*inst_, &r, &x, &y), zel::Result::Failed);
  host_.Release(r);
  host_.Release(p);
}

// Arguments are built by a function so that they are made in the fixture's host and released by
// Call.
struct FailureCase {
  const char* name;
  std::int32_t method;
  std::function<std::vector<HostValue>(FakeHost&)> args;
  const char* result;
  std::int32_t lastError;
  HostStatus status;
};

TEST_F(InstanceTest, FailureTable) {
  const HostStatus failed = kStatusCallFailed;
  // Status is 0 in every row except where a colour value has the wrong shape or a non-integer
  // element. Those rows answer kStatusCallFailed. Method numbers outside 1 to 7, and method 0,
  // answer Void with no error.
  const FailureCase cases[] = {
      {"method above 7", 8, [](FakeHost&) { return std::vector<HostValue>{}; }, "<Void>", 0, 0},
      {"negative method", -1, [](FakeHost&) { return std::vector<HostValue>{}; }, "<Void>", 0, 0},
      {"new", 0, [](FakeHost&) { return std::vector<HostValue>{}; }, "<Void>", 0, 0},
      {"member 0", 1,
       [](FakeHost& h) {
         return std::vector{h.Int(0), h.Int(1), h.Str("a.bmp")};
       },
       "<Void>", 8, 0},
      {"cast 0", 1,
       [](FakeHost& h) {
         return std::vector{h.Int(1), h.Int(0), h.Str("a.bmp")};
       },
       "<Void>", 8, 0},
      {"member not a number", 1,
       [](FakeHost& h) {
         return std::vector{h.Str("1"), h.Int(1), h.Str("a.bmp")};
       },
       "<Void>", 8, 0},
      {"index call too short", 1,
       [](FakeHost& h) {
         return std::vector{h.Int(1), h.Int(1)};
       },
       "#FALSE", 4, 0},
      {"name call too short", 2, [](FakeHost& h) { return std::vector{h.Str("pic")}; }, "#FALSE", 4,
       0},
      {"stage call too short", 3, [](FakeHost&) { return std::vector<HostValue>{}; }, "#FALSE", 4,
       0},
      {"external call too short", 4,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelHDIB"), h.Int(0)};
       },
       "#FALSE", 4, 0},
      {"dialog too short", 5,
       [](FakeHost& h) {
         return std::vector{h.Str("t"), h.Str("d")};
       },
       "<Void>", 4, 0},
      {"get without property", 6, [](FakeHost&) { return std::vector<HostValue>{}; }, "#FALSE", 4,
       0},
      {"set without value", 7, [](FakeHost& h) { return std::vector{h.Sym("zelJPGCompressRate")}; },
       "#FALSE", 4, 0},
      {"negative width", 3,
       [](FakeHost& h) {
         return std::vector{h.Str("a.bmp"), h.Int(-1)};
       },
       "#FALSE", 8, 0},
      {"negative height", 3,
       [](FakeHost& h) {
         return std::vector{h.Str("a.bmp"), h.Int(1), h.Int(-1)};
       },
       "#FALSE", 8, 0},
      {"width not a number", 3,
       [](FakeHost& h) {
         return std::vector{h.Str("a.bmp"), h.Str("10")};
       },
       "#FALSE", 6, 0},
      {"depth 2", 3,
       [](FakeHost& h) {
         return std::vector{h.Str("a.bmp"), h.Int(0), h.Int(0), h.Int(2)};
       },
       "#FALSE", 9, 0},
      {"depth a symbol", 3,
       [](FakeHost& h) {
         return std::vector{h.Str("a.bmp"), h.Int(0), h.Int(0), h.Sym("zelPNG")};
       },
       "#FALSE", 6, 0},
      {"format zelTGA", 3,
       [](FakeHost& h) {
         return std::vector{h.Str("a.bmp"), h.Int(0), h.Int(0), h.Int(8), h.Sym("zelTGA")};
       },
       "#FALSE", 10, 0},
      {"format zelTIF", 2,
       [](FakeHost& h) {
         return std::vector{h.Str("p"), h.Str("a.bmp"), h.Int(0),
                            h.Int(0),   h.Int(8),       h.Sym("zelTIF")};
       },
       "#FALSE", 10, 0},
      {"format a string", 1,
       [](FakeHost& h) {
         return std::vector{h.Int(1), h.Int(1), h.Str("a.bmp"), h.Int(0),
                            h.Int(0), h.Int(8), h.Str("zelPNG")};
       },
       "#FALSE", 6, 0},
      {"rect as a list", 4,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelHDIB"),
                            h.Int(0),
                            h.Str("a.bmp"),
                            h.Int(0),
                            h.Int(0),
                            h.Int(0),
                            h.Sym("zelDefault"),
                            h.List({h.Int(0), h.Int(0), h.Int(5), h.Int(5)})};
       },
       "#FALSE", 6, 0},
      // Without the movie service the stage cannot be reached.
      {"no movie service", 3,
       [](FakeHost& h) {
         return std::vector{h.Str("a.bmp"),  h.Int(0),           h.Int(0),        h.Int(0),
                            h.Sym("zelICO"), h.Rect(0, 0, 4, 4), h.Str("ignored")};
       },
       "#FALSE", 2, 0},
      // Names that do not fit are refused whole, never cut (and before the
      // missing movie service is noticed).
      {"file name of 260", 3,
       [](FakeHost& h) { return std::vector{h.Str(std::string(256, 'a') + ".bmp")}; }, "#FALSE", 7,
       0},
      {"file name of 260 by index", 1,
       [](FakeHost& h) {
         return std::vector{h.Int(1), h.Int(1), h.Str(std::string(256, 'a') + ".png")};
       },
       "#FALSE", 7, 0},
      {"file name of 260 by name", 2,
       [](FakeHost& h) {
         return std::vector{h.Str("p"), h.Str(std::string(256, 'a') + ".png")};
       },
       "#FALSE", 7, 0},
      {"file name of 260 from outside", 4,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelHDIB"), h.Int(0), h.Str(std::string(256, 'a') + ".png")};
       },
       "#FALSE", 7, 0},
      {"unknown property", 6, [](FakeHost& h) { return std::vector{h.Sym("zelRLE")}; }, "#FALSE",
       11, 0},
      {"read-only property", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zellasterrorcode"), h.Int(0)};
       },
       "#FALSE", 11, 0},
      {"integer for a boolean", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelPNGInterlace"), h.Int(1)};
       },
       "#FALSE", 4, 0},
      {"out of range", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelPNGCompressRate"), h.Int(10)};
       },
       "#FALSE", 11, 0},
      {"JPEG for mono TIFF", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelTIFFMonoCompression"), h.Sym("zelJPEG")};
       },
       "#FALSE", 4, 0},
      {"colour not a list", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelICOTranMaskRGB"), h.Int(3)};
       },
       "#FALSE", 4, failed},
      {"colour of two", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelICOTranMaskRGB"), h.List({h.Int(1), h.Int(2)})};
       },
       "#FALSE", 4, failed},
      {"colour element a string", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelICOTranMaskRGB"), h.List({h.Int(1), h.Str("2"), h.Int(3)})};
       },
       "#FALSE", 6, failed},
      {"colour element out of range", 7,
       [](FakeHost& h) {
         return std::vector{h.Sym("zelICOTranMaskRGB"), h.List({h.Int(1), h.Int(256), h.Int(3)})};
       },
       "#TRUE", 11, 0},
      {"text of a number", 6,
       [](FakeHost& h) {
         return std::vector{h.Sym("zellasterrorcodestring"), h.Int(15)};
       },
       "\"Failed to find specified cast member\"", 0, 0},
      {"text of no number", 6,
       [](FakeHost& h) {
         return std::vector{h.Sym("zellasterrorcodestring"), h.Sym("x")};
       },
       "\"Need to specify a valid error code\"", 0, 0},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that each row's expected error comes only from its own call.
    inst_->lastError = 0;
    // c.args builds values in the fixture's host. Call takes them over and releases them after the
    // dispatch.
    const Outcome out = Call(c.method, c.args(host_));
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.lastError, c.lastError);
    EXPECT_EQ(out.status, c.status);
  }
}

// The JPEG rate 101 sets error 11. Reading the error code or its text keeps that 11. Any other
// call, such as the version read, clears it, so the next read gives 0.
TEST_F(InstanceTest, EveryCallStartsFromNoErrorExceptTheErrorReads) {
  EXPECT_EQ(Call(7, {host_.Sym("zelJPGCompressRate"), host_.Int(101)}).lastError, 11);
  EXPECT_EQ(Call(6, {host_.Sym("zellasterrorcode")}).result, "11");
  EXPECT_EQ(Call(6, {host_.Sym("zellasterrorcodestring")}).result,
            "\"Value of variable can not be used\"");
  EXPECT_EQ(Call(6, {host_.Sym("zellasterrorcode")}).result, "11");
  EXPECT_EQ(Call(6, {host_.Sym("zelimageexporterversion")}).result, "\"1.02\"");
  EXPECT_EQ(Call(6, {host_.Sym("zellasterrorcode")}).result, "0");
  // A method number that does nothing still clears it.
  Call(7, {host_.Sym("zelJPGCompressRate"), host_.Int(101)});
  // Method 9 does nothing, yet it still resets the error to 0.
  EXPECT_EQ(Call(9, {}).lastError, 0);
}

TEST_F(InstanceTest, ColourListsStoreBlueGreenRedAndTheFourthByte) {
  // The list is given as red, green, blue and a fourth value, and is stored as blue 30, green 20,
  // red 10 and reserved 40.
  EXPECT_EQ(Call(7, {host_.Sym("zelICOXorMaskRGB"),
                     host_.List({host_.Int(10), host_.Int(20), host_.Int(30), host_.Int(40)})})
                .result,
            "#TRUE");
  const RgbQuad& q = inst_->options.zelICOXorMaskRGB;
  EXPECT_EQ(q.rgbBlue, 30);
  EXPECT_EQ(q.rgbGreen, 20);
  EXPECT_EQ(q.rgbRed, 10);
  EXPECT_EQ(q.rgbReserved, 40);
  // The read returns only the three colours, in red, green, blue order, without the fourth byte.
  EXPECT_EQ(Call(6, {host_.Sym("zelICOXorMaskRGB")}).result, "[10, 20, 30]");
  // Elements before a bad one stay stored.
  EXPECT_EQ(Call(7, {host_.Sym("zelICOXorMaskRGB"),
                     host_.List({host_.Int(1), host_.Sym("x"), host_.Int(3)})})
                .lastError,
            6);
  // The first element 1 was stored before the symbol at position 2 failed with error 6, so green
  // keeps 20.
  EXPECT_EQ(q.rgbRed, 1);
  EXPECT_EQ(q.rgbGreen, 20);
}

TEST_F(InstanceTest, PointsClampAbove255AndStoreXThenY) {
  // Only the upper bound is clamped: x 300 becomes 255, while y keeps -3.
  EXPECT_EQ(Call(7, {host_.Sym("zelCURHotspot"), host_.Point(300, -3)}).result, "#TRUE");
  EXPECT_EQ(inst_->options.zelCURHotspotX, 255);
  EXPECT_EQ(inst_->options.zelCURHotspotY, -3);
  EXPECT_EQ(Call(6, {host_.Sym("zelCURHotspot")}).result, "point(255, -3)");
}

TEST(ErrorTexts, NumbersWithoutATextShareOne) {
  EXPECT_STREQ(ErrorText(3), "Could not allocate needed memory");
  EXPECT_STREQ(ErrorText(7), "File could not be saved");
  // Error 0 and the listed numbers all fall back to the one generic text.
  for (std::int32_t n : {1, 5, 16, -1, 0x7fffffff})
    EXPECT_STREQ(ErrorText(n), "Need to specify a valid error code") << n;
}

}  // namespace

// The format registry: each row found by its code, described as the first
// of its extensions (the Save As list shows the row's description), and
// every property and format symbol distinct from each other and from the
// module's own, so that one symbol finds one property.
TEST(FormatRegistry, RowsAgreeWithTheExtensionListAndSymbolsAreDistinct) {
  int named = 0;
  // Seeded with the module's own symbol names. insert answers false on a duplicate, ignoring case
  // is not applied here.
  std::set<std::string> names(std::begin(kSymbolNames), std::end(kSymbolNames));
  std::int32_t previous = 0;
  for (const FormatEntry& row : kFormats) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(FindFormat(row.code), &row);
    // Because previous starts at 0, every code must also be positive.
    EXPECT_GT(row.code, previous);  // ascending: the Save As order
    previous = row.code;
    const ExtensionRow* first = nullptr;
    // Only the first extension row carrying the format's code supplies the expected description.
    for (const ExtensionRow& ext : kFormatTable)
      if (ext.code == row.code && !first) first = &ext;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(row.description, first->description);
    if (row.symbol) {
      EXPECT_TRUE(names.insert(row.symbol).second) << row.symbol;
      ++named;
    }
    for (const OptionRow& option : row.options)
      EXPECT_TRUE(names.insert(option.symbol).second) << option.symbol;
  }
  // BMP, JPEG, PCX, PNG, ICO, CUR and PNM; TGA and TIFF by extension only.
  EXPECT_EQ(named, 7);
  // GIF has no registry row.
  EXPECT_EQ(FindFormat(kFormatGif), nullptr);
}
