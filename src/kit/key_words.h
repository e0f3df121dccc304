// The PC keyboard words the kit delivers (scan code in the high byte,
// character in the low), named once for the decoder's table, the wheel and
// the programs that bind them.
#pragma once

#include "kit/kit.h"

namespace kit::key {

// ---- the cursor block and the editing keys ----------------------------------
constexpr KeyWord kEsc = 0x011B;
constexpr KeyWord kHome = 0x4700;
constexpr KeyWord kUp = 0x4800;
constexpr KeyWord kPgUp = 0x4900;
constexpr KeyWord kLeft = 0x4B00;
constexpr KeyWord kRight = 0x4D00;
constexpr KeyWord kEnd = 0x4F00;
constexpr KeyWord kDown = 0x5000;
constexpr KeyWord kPgDn = 0x5100;
constexpr KeyWord kInsert = 0x5200;
constexpr KeyWord kDelete = 0x5300;
// The separate block's End as an enhanced keyboard reports it. No terminal
// sequence gives it; the key table binds it to Last page all the same, as
// the viewer's key bindings have always listed it.
constexpr KeyWord kEndEnhanced = 0x4FE0;

// ---- keys with a character ----------------------------------------------------
constexpr KeyWord kBackspace = 0x0E08;
constexpr KeyWord kTab = 0x0F09;
constexpr KeyWord kShiftTab = 0x0F00;
constexpr KeyWord kEnter = 0x1C0D;

// ---- function keys: F1 to F10 follow one another ------------------------------
constexpr KeyWord kF1 = 0x3B00;
constexpr KeyWord kF2 = 0x3C00;
constexpr KeyWord kF3 = 0x3D00;
constexpr KeyWord kF4 = 0x3E00;
constexpr KeyWord kF5 = 0x3F00;
constexpr KeyWord kF6 = 0x4000;
constexpr KeyWord kF7 = 0x4100;
constexpr KeyWord kF8 = 0x4200;
constexpr KeyWord kF9 = 0x4300;
constexpr KeyWord kF10 = 0x4400;

// ---- the numeric keypad with NumLock on: its scan code and its character -------
constexpr KeyWord kKeypad0 = 0x5230;
constexpr KeyWord kKeypad1 = 0x4F31;  // End
constexpr KeyWord kKeypad2 = 0x5032;  // Down
constexpr KeyWord kKeypad3 = 0x5133;  // PgDn
constexpr KeyWord kKeypad4 = 0x4B34;
constexpr KeyWord kKeypad5 = 0x4C35;
constexpr KeyWord kKeypad6 = 0x4D36;
constexpr KeyWord kKeypad7 = 0x4737;  // Home
constexpr KeyWord kKeypad8 = 0x4838;  // Up
constexpr KeyWord kKeypad9 = 0x4939;  // PgUp
constexpr KeyWord kKeypadDot = 0x532E;
constexpr KeyWord kKeypadPlus = 0x4E2B;
constexpr KeyWord kKeypadMinus = 0x4A2D;
constexpr KeyWord kKeypadStar = 0x372A;
constexpr KeyWord kKeypadSlash = 0x352F;

}  // namespace kit::key
