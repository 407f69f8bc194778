// The one vocabulary of results below the module: every fallible operation
// answers a Result, which the compiler does not let a caller drop. Ok is 1 and
// every failure negative, as the codes were before they had names.
#pragma once
#include <cstdint>

namespace zel {

enum class [[nodiscard]] Result : std::int32_t{
    Ok = 1,
    Failed = -1,               // a failure with no cause of its own yet
    Lock = -1001,              // a block cannot be locked
    Memory = -1002,            // working memory
    PixelLimit = -1003,        // an image would hold more pixels than the instance allows
    MemoryLimit = -1004,       // an image would take more bytes than the instance allows
    ColourList = -1030,        // a colour list is not readable
    NothingHeight = -1034,     // nothing left to copy (height)
    NothingWidth = -1035,      // nothing left to copy (width)
    NoWriter = -2010,          // a format without a writer
    UnknownExtension = -2011,  // a file name's extension names no format
    NameTooLong = -2012,       // a file name longer than the module takes (refused, never cut)
    CreateFile = -2030,        // the target cannot be created
    ReplaceFile = -2031,       // the finished file could not take the target's place
    TiffWrite = -2051,         // a line, the strip or the directory was refused
    TiffOpen = -2052,          // the library could not open the file
    Depth = -6001,             // a bit depth the operation does not handle
    AllocImage = -6002,        // an image cannot be allocated
    // The save path's sources.
    NoCurrentMovie = -7001,       // the host has no movie (or no movie service)
    NoHostService = -7002,        // a service, symbol, stage or surface the host does not give
    NoMember = -7003,             // no member by that name or number
    NotBitmapMember = -7004,      // the member is not a bitmap
    MediaLock = -7005,            // the host would not lock the member's media
    BadOutsideImage = -7006,      // a handle, pointer or media block that is no readable image
    NoSourceImage = -7007,        // the pipeline was handed no image or no file name
    NothingToCapture = -7008,     // the rectangle lies off the surface
    CaptureFailed = -7009,        // the surface could not be copied
    ClipboardEmpty = -7010,       // no image on the clipboard
    UnknownExternalKind = -7011,  // an extType the module does not know
    // The save path's stages: a failure below them, reported as the stage's own.
    ScaleFailed = -7101,      // the picture could not be resized
    ConvertFailed = -7102,    // the picture could not be brought to the depth asked
    CropFailed = -7103,       // the rectangle could not be copied out
    ColourTableCopy = -7104,  // the colour table could not be carried over
    ClipboardCopy = -7105,    // no block could be made to hand to the clipboard
    // The module's arguments and properties.
    TooFewArguments = -8001,         // a method called with fewer arguments than it needs
    ArgumentType = -8002,            // an argument of the wrong data type
    NegativeNumber = -8003,          // a size or index below what it may be
    DepthArgument = -8004,           // a bit depth the save methods do not offer
    UnknownFormatSymbol = -8005,     // a format symbol that names no format with a writer
    UnknownProperty = -8006,         // a property the module does not have
    PropertyValueType = -8007,       // a property value of the wrong data type
    PropertyValue = -8008,           // a property value outside what the property accepts
    TiffCompressionRefused = -8009,  // a compression the TIFF option cannot take at its depth
    NotAList = -8010,                // a list was expected
    ShortColourList = -8011,         // a colour of fewer than three parts
    ListElement = -8012,             // an element of the filter list cannot be read
    UnknownFilterFormat = -8013,     // a filter list's symbol names no format with a writer
};

// A short English text for each result.
const char* ResultText(Result result);

inline bool Succeeded(Result r) { return r == Result::Ok; }
// An image refused for the instance's limits rather than for want of memory.
inline bool IsLimit(Result r) { return r == Result::PixelLimit || r == Result::MemoryLimit; }

}  // namespace zel
