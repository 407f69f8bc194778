// The cast member source over a small in-test host: members found by number
// and by name, every refusal with its number, and every host object and
// media record given back on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "image/clipboard.h"
#include "save/sources.h"
#include "platform/clipboard.h"
#include "support/test_images.h"

namespace {

using namespace zel;
using zeltest::PackedBytes;

struct FakeHost;

// One cast member as the host holds it. The source only ever sees iface, and MemberOf finds the
// rest by the address of iface, which holds because std::map nodes never move. refs counts every
// reference handed out, by GetMember as well as AddRef, less every Release, and must be back at
// zero after each save.
struct FakeMember {
  CastMember iface;
  std::string name;
  std::string castType;
  std::string media;  // the winDIB block
  int refs = 0;
};

// Everything the operations read or count lives here. The counters come in pairs that must end
// equal: filled with released, and locks with unlocks. movieRefs and valuesOut must end at zero.
// SetUp never resets the counters, so the checks compare the pairs rather than test each for zero.
struct FakeHost {
  MovieService movieService;
  Movie movie;
  NameService names;
  ValueService values;
  MediaService media;
  std::map<std::pair<int, int>, FakeMember> members;
  std::map<std::string, HostSymbol> symbols;
  bool noCurrentMovie = false;
  bool lockFails = false;
  int movieRefs = 0;
  int filled = 0, released = 0, locks = 0, unlocks = 0, valuesOut = 0;

  // Names are lowercased first, so "Image" and "image" share one symbol. A new name gets one more
  // than the number already stored, so symbols start at 1 and never collide: the first name looked
  // up gets 1, the second 2.
  HostSymbol Sym(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = symbols.find(name);
    if (it != symbols.end()) return it->second;
    const HostSymbol s = static_cast<HostSymbol>(symbols.size() + 1);
    symbols[name] = s;
    return s;
  }
};

// The one host of the running test; the operations find their data here.
FakeHost* g_host = nullptr;

// The services refuse every interface query, and their AddRef and Release count nothing. Only the
// movie and the members are tracked.
template <typename T>
HostStatus NoInterface(T*, const InterfaceId*, void**) {
  return kStatusNoInterface;
}
template <typename T>
std::uint32_t NoRef(T*) {
  return 1;
}

// Hands out the current movie and counts one reference on it, which the caller must release. When
// noCurrentMovie is set it fails before counting anything.
const MovieServiceOps kMovieServiceOps = {NoInterface<MovieService>, NoRef<MovieService>,
                                          NoRef<MovieService>,
                                          [](MovieService*, Movie** out) -> HostStatus {
                                            FakeHost* h = g_host;
                                            if (h->noCurrentMovie) return kStatusFailed;
                                            ++h->movieRefs;
                                            *out = &h->movie;
                                            return kStatusOk;
                                          }};

const MovieOps kMovieOps = {NoInterface<Movie>,
                            [](Movie*) -> std::uint32_t { return ++g_host->movieRefs; },
                            [](Movie*) -> std::uint32_t { return --g_host->movieRefs; },
                            [](Movie*, const char* name, MemberRef* out) -> HostStatus {
                              // The scan runs in (cast, member) order and the match ignores case.
                              // "logo" therefore finds "Logo" in slot 1:1.
                              for (auto& [ref, m] : g_host->members)
                                if (strcasecmp(m.name.c_str(), name) == 0) {
                                  *out = MemberRef{ref.first, ref.second};
                                  return kStatusOk;
                                }
                              return kStatusFailed;
                            },
                            [](Movie*, const MemberRef* ref, CastMember** out) -> HostStatus {
                              auto& members = g_host->members;
                              // An empty slot, such as 1:3, fails with a null member and leaves no
                              // reference to return.
                              auto it = members.find({ref->cast, ref->member});
                              if (it == members.end()) {
                                *out = nullptr;
                                return kStatusFailed;
                              }
                              // A member found here counts as held until the caller releases it.
                              ++it->second.refs;
                              *out = &it->second.iface;
                              return kStatusOk;
                            },
                            nullptr,
                            nullptr};

FakeMember* MemberOf(CastMember* self) {
  for (auto& entry : g_host->members)
    if (&entry.second.iface == self) return &entry.second;
  // A pointer that is not one of the host's members is recorded as a non-fatal test failure.
  ADD_FAILURE() << "not a member of the host";
  return nullptr;
}

const CastMemberOps kMemberOps = {
    NoInterface<CastMember>,
    [](CastMember* self) -> std::uint32_t { return ++MemberOf(self)->refs; },
    [](CastMember* self) -> std::uint32_t { return --MemberOf(self)->refs; },
    [](CastMember* self, HostSymbol property, HostValue* out) -> HostStatus {
      FakeMember* m = MemberOf(self);
      // Only the castType property is answered. The value is a symbol-typed HostValue, and each
      // one is counted in valuesOut until ReleaseValue takes it back.
      if (property != g_host->Sym("castType")) return kStatusFailed;
      ++g_host->valuesOut;
      *out = HostValue{kValueSymbol, 0, std::uintptr_t(g_host->Sym(m->castType))};
      return kStatusOk;
    },
    [](CastMember* self, MediaRecord* record) -> HostStatus {
      FakeMember* m = MemberOf(self);
      // Sym lowercases, so this accepts the label and format in any case. Any other pair fails
      // before data is set.
      if (record->label != g_host->Sym("Image") || record->format != g_host->Sym("winDIB"))
        return kStatusFailed;
      // The record carries the address of the member's own media string, and the lock operation
      // casts it back.
      record->data = reinterpret_cast<std::uintptr_t>(&m->media);
      return kStatusOk;
    }};

const NameServiceOps kNameOps = {NoInterface<NameService>, NoRef<NameService>, NoRef<NameService>,
                                 [](NameService*, const char* name, HostSymbol* out) -> HostStatus {
                                   *out = g_host->Sym(name);
                                   return kStatusOk;
                                 }};

ValueServiceOps MakeValueOps() {
  // The struct starts value-initialised, so every operation not set below stays null.
  ValueServiceOps ops{};
  ops.ValueToSymbol = [](ValueService*, const HostValue* v, HostSymbol* out) -> HostStatus {
    if (v->type != kValueSymbol) return kStatusFailed;
    *out = static_cast<HostSymbol>(v->data);
    return kStatusOk;
  };
  ops.ReleaseValue = [](ValueService*, HostValue* v) -> HostStatus {
    // Only a non-void value is uncounted, and the value is then reset. A second release of the
    // same value therefore changes nothing.
    if (v->type != kValueVoid) --g_host->valuesOut;
    *v = HostValue{};
    return kStatusOk;
  };
  return ops;
}
const ValueServiceOps kValueOps = MakeValueOps();

const MediaServiceOps kMediaOps = {
    NoInterface<MediaService>,
    NoRef<MediaService>,
    NoRef<MediaService>,
    [](MediaService*, MediaRecord* r, HostSymbol label, HostSymbol format, std::uintptr_t data,
       std::uintptr_t options, std::uintptr_t aux) -> HostStatus {
      ++g_host->filled;
      *r = MediaRecord{label, format, data, options, aux};
      return kStatusOk;
    },
    [](MediaService*, MediaRecord* r) -> HostStatus {
      ++g_host->released;
      // Clearing data makes any later lock of this record fail.
      r->data = 0;
      return kStatusOk;
    },
    [](MediaService*, MediaRecord* r, void** block, std::uint32_t* size) -> HostStatus {
      FakeHost* h = g_host;
      *block = nullptr;
      // A failed lock counts no lock, so it needs no unlock.
      if (h->lockFails || !r->data) return kStatusFailed;
      auto* bytes = reinterpret_cast<std::string*>(r->data);
      ++h->locks;
      *block = bytes->data();
      *size = static_cast<std::uint32_t>(bytes->size());
      return kStatusOk;
    },
    [](MediaService*, MediaRecord*) -> HostStatus {
      ++g_host->unlocks;
      return kStatusOk;
    }};

class CastMemberSource : public ::testing::Test {
 protected:
  // Refusals calls this again before each case. That rebuilds ctx_ and the members' fields and
  // clears the flags, undoing whatever the previous case's arrange hook changed. The counters and
  // member refs carry over.
  void SetUp() override {
    g_host = &host_;
    host_.noCurrentMovie = false;
    host_.lockFails = false;
    host_.movieService.ops = &kMovieServiceOps;
    host_.movie.ops = &kMovieOps;
    host_.names.ops = &kNameOps;
    host_.values.ops = &kValueOps;
    host_.media.ops = &kMediaOps;
    zeltest::TestDib f = zeltest::MakeFixtureF(24);
    picture_ = PackedBytes(f.get());
    AddMember(1, 1, "Logo", "bitmap", picture_);
    AddMember(1, 2, "Caption", "text", "");
    AddMember(2, 5, "Second", "bitmap", picture_);
    ResetExportOptions(&options_);
    ctx_ =
        SaveContext{&host_.movieService, &host_.media, &host_.names, &host_.values, &options_, 2, 0,
                    kModelLimits};
    lastError_ = 0;
    // Each run starts with an empty clipboard, so a refusal that writes nothing leaves nothing to
    // find.
    ASSERT_TRUE(ClipboardOpen());
    ClipboardEmpty();
    ClipboardClose();
  }
  void AddMember(int cast, int member, const char* name, const char* type, std::string media) {
    // operator[] reuses an existing slot. Re-adding a member keeps its refs count but restores its
    // name, type and media.
    FakeMember& m = host_.members[{cast, member}];
    m.iface.ops = &kMemberOps;
    m.name = name;
    m.castType = type;
    m.media = std::move(media);
  }
  // Every reference, value, record and lock that the call took is back.
  void ExpectAllReturned() {
    EXPECT_EQ(host_.movieRefs, 0);
    for (auto& [ref, m] : host_.members) EXPECT_EQ(m.refs, 0) << ref.first << ":" << ref.second;
    // Equality rather than zero, because filled and released keep growing across runs.
    EXPECT_EQ(host_.filled, host_.released);
    EXPECT_EQ(host_.locks, host_.unlocks);
    EXPECT_EQ(host_.valuesOut, 0);
  }
  zeltest::TestDib Clipboard() {
    zel::Image image = zel::GetImageFromClipboard(zel::kModelLimits);
    // An empty clipboard is an answer; any other failure is not.
    if (image.result() != zel::Result::ClipboardEmpty) {
      EXPECT_EQ(image.result(), zel::Result::Ok);
    }
    return zeltest::TestDib(std::move(image));
  }

  FakeHost host_;
  // The result of an outcome, keeping its error number in lastError_.
  Result Run(SaveOutcome outcome) {
    lastError_ = outcome.error;
    return outcome.result;
  }

  ExportOptions options_{};
  SaveContext ctx_{};
  std::int32_t lastError_ = 0;
  std::string picture_;
};

TEST_F(CastMemberSource, ByNumberAndByName) {
  // A member is asked for either by name with both numbers zero, or by numbers with a null name.
  struct Case {
    const char* name;
    int cast, member;
  };
  // The names differ in case from the stored "Logo" and "Second", so they are found only through
  // the case-blind match.
  const Case cases[] = {{nullptr, 1, 1}, {nullptr, 2, 5}, {"logo", 0, 0}, {"SECOND", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.name ? c.name : "") << c.cast << ":" << c.member);
    ASSERT_EQ(Run(SaveCastMember(ctx_, c.name, "CLIPBOARD", c.cast, c.member, 0, 0, 0, 0, Rect{})),
              zel::Result::Ok);
    EXPECT_EQ(lastError_, 0);
    zeltest::TestDib got = Clipboard();
    ASSERT_TRUE(got);
    EXPECT_EQ(PackedBytes(got.get()), picture_);
    ExpectAllReturned();
  }
  // SetUp ran once for all four cases, and each save filled its own record: 4 fills in total, each
  // matched by a release.
  EXPECT_EQ(host_.filled, 4);  // a fresh media record for every save
}

TEST_F(CastMemberSource, ConvertingLeavesTheHostsBlockAlone) {
  // The saved picture must come out in a new depth and width while the member's bytes stay exactly
  // as they were, even though the lock handed out a pointer into them.
  ASSERT_EQ(Run(SaveCastMember(ctx_, nullptr, "CLIPBOARD", 1, 1, 0, 8, 3, 2, Rect{1, 1, 4, 3})),
            zel::Result::Ok);
  zeltest::TestDib got = Clipboard();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->biBitCount, 8);
  EXPECT_EQ(got->biWidth, 3);
  EXPECT_EQ((host_.members[{1, 1}].media), picture_);
  ExpectAllReturned();
}

TEST_F(CastMemberSource, Refusals) {
  // A copy of the picture with its header height negated. memcpy moves the header in and out of
  // the string's raw bytes.
  const std::string topDown = [&] {
    std::string s = picture_;
    BitmapInfoHeader h;
    std::memcpy(&h, s.data(), sizeof h);
    h.biHeight = -h.biHeight;
    std::memcpy(s.data(), &h, sizeof h);
    return s;
  }();
  struct Case {
    const char* what;
    const char* name;
    int cast, member;
    const char* file;
    zel::Result result;
    std::int32_t error;
    void (*arrange)(FakeHost&, SaveContext&);
  };
  const Case cases[] = {
      {"no movie service", nullptr, 1, 1, "CLIPBOARD", zel::Result::NoCurrentMovie, 2,
       [](FakeHost&, SaveContext& i) { i.movieService = nullptr; }},
      {"no current movie", nullptr, 1, 1, "CLIPBOARD", zel::Result::NoCurrentMovie, 2,
       [](FakeHost& h, SaveContext&) { h.noCurrentMovie = true; }},
      {"neither name nor numbers", nullptr, 0, 0, "CLIPBOARD", zel::Result::NoMember, 15, nullptr},
      {"one number only", nullptr, 1, 0, "CLIPBOARD", zel::Result::NoMember, 15, nullptr},
      {"empty slot", nullptr, 1, 3, "CLIPBOARD", zel::Result::NoMember, 15, nullptr},
      {"unknown name", "nobody", 0, 0, "CLIPBOARD", zel::Result::NoMember, 15, nullptr},
      {"text member", "Caption", 0, 0, "CLIPBOARD", zel::Result::NotBitmapMember, 2, nullptr},
      {"text member by number", nullptr, 1, 2, "CLIPBOARD", zel::Result::NotBitmapMember, 2,
       nullptr},
      {"media cannot be locked", nullptr, 1, 1, "CLIPBOARD", zel::Result::MediaLock, 0,
       [](FakeHost& h, SaveContext&) { h.lockFails = true; }},
      {"media cut short", nullptr, 1, 1, "CLIPBOARD", zel::Result::BadOutsideImage, 13,
       [](FakeHost& h, SaveContext&) {
         // Cut to 60 bytes, shorter than the full picture. This must be refused as BadOutsideImage
         // with error 13, not read past its end.
         h.members[{1, 1}].media.resize(60);
       }},
      {"unknown extension", nullptr, 1, 1, "photo.xyz", zel::Result::UnknownExtension, 10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The hook changes the host or the context only after SetUp has restored both.
    if (c.arrange) c.arrange(host_, ctx_);
    EXPECT_EQ(Run(SaveCastMember(ctx_, c.name, c.file, c.cast, c.member, 0, 0, 0, 0, Rect{})),
              c.result);
    EXPECT_EQ(lastError_, c.error);
    // No refusal may leave anything on the clipboard.
    EXPECT_FALSE(Clipboard());
    ExpectAllReturned();
  }
  // A top-down picture is outside the image model.
  host_.members[{1, 1}].media = topDown;
  // Cleared so that the 13 checked below must come from this save. The members are as the last
  // case's SetUp left them, apart from 1:1's media.
  lastError_ = 0;
  EXPECT_NE(Run(SaveCastMember(ctx_, nullptr, "CLIPBOARD", 1, 1, 0, 0, 0, 0, Rect{})),
            zel::Result::Ok);
  EXPECT_EQ(lastError_, 13);
  ExpectAllReturned();
}

}  // namespace
