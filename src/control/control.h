// Program control: start-up, the command line, the main loop and the error
// box that reports a failure at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Frame and title attributes; the text attribute is the painter's
// (display.h).
constexpr std::uint16_t DEFAULT_FRAME_COLOUR = 4;   // red on black
constexpr std::uint16_t DEFAULT_TITLE_COLOUR = 10;  // bright green on black
extern std::uint16_t frame_colour;
extern std::uint16_t title_colour;

// How the window block is allocated: std::malloc, replaced only by tests that
// need the allocation to fail.
extern void* (*allocate_window)(std::size_t size);

// Start up and run the main loop; ends only through kit::end_program.
[[noreturn]] void lookat_main(int argc, char** argv);

// The main loop: poll the mouse, then hand a waiting key to dispatch_key.
[[noreturn]] void main_loop();
void run_main_loop_pass();

int is_readable_text();

// A colour argument: decimal as typed (white space, sign, digits), low seven
// bits, so a colour from the command line never blinks.
std::uint16_t parse_colour(const char* text);

void show_error_box(const std::string& first, const std::string& second, const std::string& title,
                    const std::string& footer);

// Put every global of the viewer back as the program starts, releasing a
// stream and block left open; lets tests run start-up again.
void reset_viewer_for_tests();
