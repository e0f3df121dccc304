// The commands: key codes and mouse events turned into movements of the view,
// and Quit.
#pragma once

#include <cstdint>

// Codes the mouse hands to dispatch_key for clicks on the frame's top and
// bottom rows; no key ever types them.
constexpr std::uint16_t MOUSE_PAGE_UP = 0x0000;
constexpr std::uint16_t MOUSE_PAGE_DOWN = 0x0001;
constexpr int MOUSE_WAIT_TICKS = 3;

// The software mouse pointer's screen mask while viewing: the cell under it
// shows as (cell AND screen mask) XOR cursor mask, and this one drops the
// character and the foreground's brightness. Start-up pairs it with the
// kit's plain cursor mask, Quit gives the pointer the kit's plain form.
constexpr std::uint16_t POINTER_SCREEN_MASK = 0xF700;

void dispatch_key(std::uint16_t code);

void page_up(std::uint16_t code);
void page_down(std::uint16_t code);
void first_page(std::uint16_t code);
void last_page(std::uint16_t code);
void quit(std::uint16_t code);

// The pointer's row at the previous poll, so the pointer is reshaped only when
// it changes rows.
extern std::uint16_t last_mouse_row;

// The commands' globals as the program starts, for tests.
void reset_commands_for_tests();

void poll_mouse();
void dispatch_mouse(std::uint16_t code);
