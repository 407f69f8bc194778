// The Save As dialog: the filter string built from the marked formats, and
// what the dialog is shown and answers.
#include "module/save_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interface/desktop_table.h"

namespace {

// The filter up to and including its closing empty string.
std::string FilterOf(std::initializer_list<int> codes) {
  // Marks are indexed by format code, so each code passed in must be below kDialogFormatMarks.
  bool marks[zel::kDialogFormatMarks] = {};
  for (int code : codes) marks[code] = true;
  static char filter[zel::kFilterBufferSize];
  // Zeroed before each build, so bytes of a longer earlier filter never follow the new one's
  // terminator.
  std::memset(filter, 0, sizeof filter);
  zel::BuildFilterString(marks, filter);
  // The scan stops at the first pair of adjacent NULs: a name and a pattern each end in NUL, and
  // one more empty string closes the list. For {5} it stops on the NUL after "*.BMP;*.DIB;*.RLE",
  // and end + 2 keeps both closing NULs.
  std::size_t end = 0;
  while (filter[end] || filter[end + 1]) ++end;
  return std::string(filter, end + 2);
}

// Each case lists its codes out of order, and the expected pairs still come in ascending code
// order. So the builder walks the marks by index, not in the order they were set.
TEST(BuildFilterString, PairsInAscendingCodeOrder) {
  using namespace std::string_literals;
  struct Case {
    std::initializer_list<int> codes;
    std::string expected;
  };
  const Case cases[] = {
      {{5, 1}, "MS Windows Bitmap\0*.BMP;*.DIB;*.RLE\0Portable Network Graphic\0*.PNG\0\0"s},
      {{3}, "JPEG JFIF Compliant\0*.JPG;*.JPE;*.JPE;*.JIF\0\0"s},
      {{36, 4}, "ZSoft Paintbrush\0*.PCX;*.PCC\0Any Portable Bitmap\0*.PNM;*.PBM;*.PGM;*.PPM\0\0"s},
      {{35, 34}, "MicroSoft Icon Resource\0*.ICO\0MicroSoft Cursor Resource\0*.CUR\0\0"s},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterOf(c.codes), c.expected);
  // With no format marked, even an 8-byte buffer gets nothing but zeros.
  bool none[zel::kDialogFormatMarks] = {};
  char filter[8] = {};
  zel::BuildFilterString(none, filter);
  EXPECT_EQ(std::string(filter, 8), std::string(8, '\0'));
}

// Records what the hook was shown and holds its scripted reply; a null answer makes the hook
// cancel.
struct Seen {
  std::string title, folder, filter;
  const char* answer = nullptr;
  int calls = 0;
};

// Hook given to SetSaveDialogHook. It records the title, folder and whole filter, then copies the
// answer into path only if it fits with its NUL, returning false otherwise.
bool Answer(void* context, const zel::SaveDialogShown& shown, char* path, std::uint32_t maxPath) {
  auto* seen = static_cast<Seen*>(context);
  ++seen->calls;
  seen->title = shown.title;
  seen->folder = shown.initialDir;
  std::size_t end = 0;
  while (shown.filter[end] || shown.filter[end + 1]) ++end;
  seen->filter.assign(shown.filter, end + 2);
  // The cases below expect 259 characters to fit and 260 to fail.
  if (!seen->answer || std::strlen(seen->answer) >= maxPath) return false;
  std::strcpy(path, seen->answer);
  return true;
}

TEST(ShowSaveDialog, AnswersAndCancels) {
  const std::string filter = FilterOf({5});
  // Answers on either side of the path limit: the longest accepted and one character more.
  const std::string longest(259, 'a'), tooLong(260, 'a');
  struct Case {
    const char* answer;
    zel::Result result;
  };
  const Case cases[] = {{"out/picture", zel::Result::Ok},
                        {longest.c_str(), zel::Result::Ok},
                        {tooLong.c_str(), zel::Result::Failed},
                        {nullptr, zel::Result::Failed}};
  for (const Case& c : cases) {
    Seen seen;
    seen.answer = c.answer;
    zel::SetSaveDialogHook(Answer, &seen);
    char result[zel::kDialogPathSize];
    // Filled with 'x', so a result written without its NUL terminator fails the STREQ check.
    std::memset(result, 'x', sizeof result);
    EXPECT_EQ(zel::ShowSaveDialog("Save the picture", "/tmp/pictures", filter.c_str(), result,
                                  nullptr, 1),
              c.result);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.title, "Save the picture");
    EXPECT_EQ(seen.folder, "/tmp/pictures");
    EXPECT_EQ(seen.filter, filter);
    if (c.result == zel::Result::Ok) {
      EXPECT_STREQ(result, c.answer);  // no extension added
    }
  }
  // With the hook cleared, the same call returns Failed.
  zel::SetSaveDialogHook(nullptr, nullptr);
  char result[zel::kDialogPathSize] = {};
  EXPECT_EQ(zel::ShowSaveDialog("T", "D", filter.c_str(), result, nullptr, 1), zel::Result::Failed);
}

}  // namespace
