// The system's error codes: six digits, the first three naming the area. Texts come from the
// built-in table in errors.cpp and the game's error-text file.
#pragma once

namespace zv {

enum ErrorCode : int {
  kErrNoticeText = 100000,           // the licence notice (shown by /info)
  kErrOutOfMemory = 100010,          // an allocation failed
  kErrPictureKind = 100030,          // a file kind that is not a picture
  kErrNotBmp = 100070,               // not a BMP file
  kErrBmpOffset = 100080,            // the BMP pixel data offset lies outside the file
  kErrBmpFormat = 100090,            // a compressed 8-bit BMP
  kErrPictureSize = 100091,          // a picture side above 8192
  kErrBmpTopDown = 100092,           // a top-down BMP
  kErrPictureDamaged = 100093,       // a picture cut short or not what its header says
  kErrBmpDepth = 100094,             // a BMP bit depth that is not read
  kErrBmpCompression = 100095,       // a compressed BMP other than 8-bit
  kErrPngDecode = 100200,            // a PNG that cannot be decoded
  kErrPsdRefused = 100220,           // a PSD file
  kErrMissingParent = 100230,        // a missing parent object on a path
  kErrNoOrderKey = 100240,           // a new layer without an order key
  kErrSpaceInPath = 100242,          // a space inside an object path
  kErrCanvasSize = 100243,           // a layer canvas without both width and height
  kErrMaskSize = 100310,             // a rule mask whose size differs from its layer
  kErrRange = 101000,                // an integer argument outside its range
  kErrBelowMinimum = 101010,         // an integer argument below its minimum
  kErrColourOrNone = 101020,         // a colour argument outside -1 to 0xFFFFFF
  kErrColour = 101030,               // a colour argument outside 0 to 0xFFFFFF
  kErrArrayTooLarge = 101100,        // an array past 4,000,000 elements
  kErrArraySize = 101110,            // an array size of 0 or below
  kErrTextTarget = 101140,           // a number stored into a text variable
  kErrSystemVariableWrite = 101150,  // a system variable that cannot be written
  kErrSelectorRange = 101210,        // a selector argument above 3
  kErrSelectorValue = 101220,        // a selector argument below 0
  kErrMissingObject = 101230,        // a target object that does not exist
  kErrShareSource = 101250,          // a layer to share that does not exist
  kErrGroupPicture = 101280,         // a picture or share given to a group
  kErrFontNumber = 101240,           // a font number above the font count
  kErrRegionExchange = 101281,       // a region given to an IMAGE_PROCESS exchange
  kErrRegionRotate = 101282,         // a region given to an IMAGE_PROCESS rotation
  kErrRegionMosaic = 101283,         // a region given to the IMAGE_PROCESS mosaic
  kErrRegionScatter = 101284,        // a region given to the IMAGE_PROCESS scatter
  kErrGroupOperand = 101291,         // a group given as an operand of IMAGE_PROCESS
  kErrThreadGroup = 101293,          // a thread asked for on a group path
  kErrNeedsCopyTarget = 101296,      // an IMAGE_PROCESS copy without object B
  kErrNeedsExchangeTarget = 101297,  // an IMAGE_PROCESS exchange without object B
  kErrNeedsDrawTarget = 101298,      // an IMAGE_PROCESS drawing without object B
  kErrPixelQuery = 101295,           // a LAYER_GET pixel query without both coordinates
  kErrUnbalanced = 101300,           // a RETURN or block end without its opening
  kErrNoThread = 101400,             // an object without a script thread
  kErrProtectedThread = 101420,      // a thread that may not be deleted
  kErrEmptyText = 101450,            // an empty text where a character is needed
  kErrMovieEmptyName = 101510,       // a movie to play without a name (not fatal)
  kErrMovieOpen = 101520,            // a movie that cannot be played (not fatal)
  kErrNestingLimit = 101600,         // blocks or loops nested past 63
  kErrTextBuffer = 102000,           // the text buffer (or its class buffer) is full
  kErrTextValueLength = 102030,      // a value too long for the text buffer
  kErrFontCreate = 102040,           // a font that cannot be made
  kErrUnknownScript = 102130,        // a script file name not in the list
  kErrUnreadable = 104010,           // a file that cannot be read
  kErrReadMemory = 104030,           // no memory to read a file
  kErrMissingFile = 104060,          // a file that does not exist
  kErrDamagedPackEntry = 104100,     // a damaged file in a pack
  kErrTooManyFolders = 104110,       // too many folders
  kErrFoldersTooDeep = 104111,       // folders nested too deeply
  kErrPackVersion = 104120,          // a pack of another version
  kErrTooManyPacks = 104130,         // more packs than can be open
  kErrTooManyPackEntries = 104140,   // more pack entries than allowed
  kErrDuplicatePackEntry = 104150,   // a file held twice in one pack
  kErrScriptVersion = 105000,        // compiled scripts of another version
  kErrInflateMemory = 106010,        // no memory to expand a file
  kErrIndexRange = 107010,           // an array index outside its dimension
  kErrIndexCount = 107020,           // the wrong number of array indices
  kErrUndefinedVariable = 108010,    // a variable that is not defined
  kErrLoopEnd = 108120,              // a loop end outside a loop
  kErrMissingLabel = 108180,         // a label that does not exist
  kErrNotANumber = 108210,           // a text that is not a number
  kErrNotTextVariable = 108220,      // a text operation on a variable that is not a text
  kErrIndirectSystemWrite = 108230,  // a write through an indirect system variable
  kErrCompiledFile = 900000,         // a damaged compiled file
  kErrEmptyPath = 900020,            // an empty object path
  kErrDamagedCode = 900030,  // damaged compiled code (an unknown operator, a jump outside its file)
  kErrInflateBuffer = 900040,   // a buffer too small to expand a file
  kErrUnboundCode = 900050,     // a command code without a command
  kErrVariableNumber = 900070,  // a variable number past the table
  kErrCaption = 901000,         // a window caption longer than 128 bytes
  kErrConfigRange = 901020,     // a project configuration value out of range
  kErrScriptNumber = 901030,    // a script file number outside the list
  kErrPackOpen = 901040,        // a pack file that cannot be opened
  // Save data.
  kErrSaveOpen = 102100,         // a save file that cannot be opened
  kErrSaveNoBlock = 102110,      // a data number the save does not hold
  kErrSaveType = 102120,         // saved data of another variable type
  kErrSaveCreate = 102140,       // a save file that cannot be written
  kErrSaveNameSlash = 102150,    // a save name holding a folder separator
  kErrSaveNameLength = 102160,   // a save name longer than 32 bytes
  kErrSaveSlotInUse = 102170,    // a data number filled twice before a write
  kErrSaveMagic = 108030,        // a file that is not a save
  kErrSaveVersion = 108040,      // a save of another version
  kErrSaveLayerRecord = 108050,  // a layer picture where variables were asked
  kErrSaveTooLarge = 108070,     // saved variable data past 40,000,000 bytes
  kErrSaveDimCount = 108080,     // saved data with another number of dimensions
  kErrSaveDimSize = 108090,      // saved data with other dimension sizes
  kErrSaveNotLayer = 108100,     // variables where a layer picture was asked
  kErrSaveLayerData = 108110,    // a layer record that does not begin as one
  kErrSaveDamaged = 900000,      // a damaged save record (the code of damaged compiled data)
};

}  // namespace zv
