/*
 * Gives each Result a fixed short English text for reports to the script or the user. The text is
 * chosen by a switch on the enumerator alone, with one fallback for values the switch does not
 * name.
 */
#include "image/result.h"

namespace zel {

// Every text is a string literal, so the pointer stays valid for the life of the program and the
// caller neither copies nor frees it. Each case returns at once; there is no fall-through between
// cases.
const char* ResultText(Result result) {
  switch (result) {
    // Ok has a text of its own, so a caller may pass any result, success included, without testing
    // it first.
    case Result::Ok:
      return "done";
    case Result::Failed:
      return "the operation failed";
    case Result::Lock:
      return "a memory block cannot be locked";
    case Result::Memory:
      return "out of working memory";
    // The two limit texts name the instance properties whose values caused the refusal; IsLimit
    // picks out exactly these two results.
    case Result::PixelLimit:
      return "the picture would hold more pixels than zelMaxPixels allows";
    case Result::MemoryLimit:
      return "the picture would take more memory than zelMaxMemory allows";
    case Result::ColourList:
      return "a colour list is not readable";
    // Height and width are told apart so that the text says which dimension of the rectangle left
    // nothing to copy.
    case Result::NothingHeight:
      return "the rectangle leaves no rows of the picture";
    case Result::NothingWidth:
      return "the rectangle leaves no columns of the picture";
    case Result::NoWriter:
      return "the format has no writer";
    case Result::UnknownExtension:
      return "the file name's extension names no format";
    case Result::NameTooLong:
      return "the file name is too long";
    case Result::CreateFile:
      return "the file cannot be created";
    case Result::ReplaceFile:
      return "the new file cannot take the old one's place";
    case Result::TiffWrite:
      return "the TIFF library refused the image";
    case Result::TiffOpen:
      return "the TIFF library cannot open the file";
    case Result::Depth:
      return "the bit depth is not supported here";
    case Result::AllocImage:
      return "an image cannot be allocated";
    case Result::NoCurrentMovie:
      return "the host has no current movie";
    case Result::NoHostService:
      return "the host does not give what the save needs";
    case Result::NoMember:
      return "no such cast member";
    case Result::NotBitmapMember:
      return "the cast member is not a bitmap";
    case Result::MediaLock:
      return "the host would not lock the member's picture";
    case Result::BadOutsideImage:
      return "the handle or pointer holds no readable image";
    case Result::NoSourceImage:
      return "no picture or no file name to save";
    case Result::NothingToCapture:
      return "the rectangle lies off the surface";
    case Result::CaptureFailed:
      return "the surface cannot be copied";
    case Result::ClipboardEmpty:
      return "the clipboard holds no image";
    case Result::UnknownExternalKind:
      return "the kind of picture is not known";
    // The stage results name the step of the save that failed, whatever the cause below it was.
    case Result::ScaleFailed:
      return "the picture cannot be resized";
    case Result::ConvertFailed:
      return "the picture cannot be brought to the bit depth asked";
    case Result::CropFailed:
      return "the rectangle cannot be copied out of the picture";
    case Result::ColourTableCopy:
      return "the colour table cannot be carried over";
    case Result::ClipboardCopy:
      return "no copy of the picture can be made for the clipboard";
    // From here on, the results describe a script's arguments and property values rather than
    // images or files.
    case Result::TooFewArguments:
      return "too few arguments";
    case Result::ArgumentType:
      return "an argument has the wrong data type";
    case Result::NegativeNumber:
      return "a size or index is negative";
    case Result::DepthArgument:
      return "the bit depth is not one the module writes";
    case Result::UnknownFormatSymbol:
      return "the format symbol names no format";
    case Result::UnknownProperty:
      return "no such property";
    case Result::PropertyValueType:
      return "the property's value has the wrong data type";
    case Result::PropertyValue:
      return "the property does not take that value";
    case Result::TiffCompressionRefused:
      return "the TIFF option does not take that compression";
    case Result::NotAList:
      return "a list was expected";
    case Result::ShortColourList:
      return "a colour needs three parts";
    case Result::ListElement:
      return "an element of the list cannot be read";
    case Result::UnknownFilterFormat:
      return "the filter list names no format";
  }
  // Reached only by a value that names no enumerator, such as an integer cast to Result; it is
  // never null.
  return "unknown result";
}

}  // namespace zel
