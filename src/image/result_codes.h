// Result codes of the image operations: 1 for success, negative for failure.
#pragma once

namespace zel {

enum : int {
  kOk = 1,
  kFail = -1,
  kErrLock = -1001,            // a block cannot be locked
  kErrMemory = -1002,          // working memory
  kErrColourList = -1030,      // a colour list is not readable
  kErrNothingHeight = -1034,   // nothing left to copy (height)
  kErrNothingWidth = -1035,    // nothing left to copy (width)
  kErrNoWriter = -2010,        // a format without a writer
  kErrUnknownExtension = -2011,
  kErrCreateFile = -2030,
  kErrTiffWrite = -2051,       // a line, the strip or the directory was refused
  kErrTiffOpen = -2052,        // the library could not open the file
  kErrDepth = -6001,           // a bit depth the operation does not handle
  kErrAllocImage = -6002,      // an image cannot be allocated
};

}  // namespace zel
