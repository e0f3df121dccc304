// The file window: a 10240-byte window of two 5120-byte halves over the
// viewed file, the line-end mode, and the line cursor that moves through the
// window one line at a time, sliding it by a half when it runs off either end.
// It draws nothing and includes nothing of the kit (start-up hands it the
// one kit call it makes, through on_slide); of the screen it knows only the
// row count, which sets how many lines a page holds.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- sizes ----------------------------------------------------------------

constexpr int WINDOW_SIZE = 10240;
constexpr int HALF_SIZE = 5120;
// How far back from buffer_end_offset a back slide starts reading.
constexpr int BACK_SLIDE_REACH = WINDOW_SIZE + HALF_SIZE;

// ---- view states: where the cursor stands relative to the page shown -------

constexpr int PAGE_TOP = 1;     // just past the page's top line
constexpr int PAGE_BOTTOM = 2;  // just past the page's last line
constexpr int FILE_START = 3;   // PAGE_TOP, and the top line is the file's first
constexpr int FILE_END = 4;     // PAGE_BOTTOM, and nothing lies below the page

// Directions of slide_window and halves of copy_half.
constexpr int SLIDE_BACK = 1;
constexpr int SLIDE_FORWARD = 2;
constexpr int SECOND_ONTO_FIRST = 1;
constexpr int FIRST_ONTO_SECOND = 2;

// ---- the viewer's state record ---------------------------------------------
// Window indexes are int (0 to 10240, a few past it at the end of the data);
// file offsets are 64-bit so files of any size are viewed.
struct ViewState {
  std::uint8_t* buffer = nullptr;  // the window, WINDOW_SIZE bytes
  int cursor = 0;                  // index into buffer
  int crlf = 0;                    // 0: lines end in LF, 1: in CR LF
  int first_page_end = 0;          // cursor just after the first page
  // The first page reached the end of the file's data: the view never moves.
  // A fact of the file, so it is settled once, when the first page is
  // painted, instead of comparing first_page_end with later windows.
  int whole_file_on_first_page = 0;
  std::int64_t last_page_offset = 0;  // file offset of the last page's top
  std::int64_t file_size = 0;
  // The size the file stated (fstat) when its last page was found: a file
  // that states another size has changed since.
  std::int64_t stated_size = 0;
  std::int64_t buffer_end_offset = 0;  // file offset just past buffer_fill
  int buffer_fill = 0;                 // valid bytes in buffer
  int view_state = 0;                  // PAGE_TOP .. FILE_END
  std::FILE* file = nullptr;           // the viewed file, read only
  int rows = 25;                       // screen rows; a page is page_lines()
};

// The one state record: every part of the viewer reads and sets it directly,
// as there is exactly one file, one window and one view for the program's life.
extern ViewState view;

// ---- the page --------------------------------------------------------------

// A page fills the frame's text area: every screen row but the frame's top
// and bottom ones.
inline int page_lines() { return view.rows - 2; }
// The lines of a page below its top line: a cursor just past the top line
// (PAGE_TOP) is this many lines short of just past the last (PAGE_BOTTOM).
inline int lines_below_top_line() { return page_lines() - 1; }

// ---- the stream and the block ----------------------------------------------

// Close the stream, then free the block; either may be missing. Whoever ends
// the viewer calls it once (Quit, a failed start-up).
void release_file_window();

// The stream and block released and every global of the file window as the
// program starts: lets tests run start-up again.
void reset_file_window_for_tests();

// ---- loads and slides ------------------------------------------------------

// Called at the start of every slide and before every read that measures a
// file, so that the program can end on the way through a long scan (a line
// of gigabytes) or a long measuring (a pseudo-file of gigabytes) when it is
// told to; it may not return. Null: nothing is called.
extern void (*on_slide)();

void load_head_block();
// buffer_end_offset is left to the caller: start-up's one back scan counts
// the tail block as the file's start, so that it never slides; everyone else
// loads it where it lies in the file, with load_tail_block_in_place.
void load_tail_block();
// The file offset just past the tail block's bytes: file_size once a whole
// tail block was read.
std::int64_t tail_block_end();
// The tail block at its place in the file, buffer_end_offset just past its
// bytes: the window Last page shows, and where a forward slide ends up once
// the file has no whole half left to read.
void load_tail_block_in_place();
void copy_half(int which);

// The size of a file that states 0, found by reading it to its end once
// through the window; the window holds no data afterwards.
std::int64_t measure_by_reading();
// Right after start-up's tail load: a load that came back short of file_size
// means the stated size was too large, and file_size becomes where the data
// ends (the tail block reloaded when it began past that end).
void fit_size_to_tail_block();
void slide_window(int direction);

// ---- the file's size and its last page --------------------------------------

// The size the file states now: one fstat of the stream's descriptor; -1
// when it cannot be told.
std::int64_t read_stated_size();
// Sets file_size and stated_size from the size the file states; one that
// states no size is measured by reading it.
void measure_file();
// Finds last_page_offset from the end of the tail block, which for this one
// scan counts as the file's start so it never slides. The window holds the
// tail block afterwards, counted from offset 0: the caller reloads it.
void find_last_page();

// What follow_file_size found.
constexpr int SIZE_UNCHANGED = 0;  // nothing to do
// The size changed; the page shown is still whole lines of the file, and
// the cursor stands just past its last line in a freshly read window.
constexpr int VIEW_GOES_ON = 1;
// The size changed; the page shown held all of the file as it was, with
// blank rows where lines may be now: the first page is to be painted afresh.
constexpr int FIRST_PAGE_STALE = 2;
// The size changed; the page shown reaches past the file's new end, so
// rows of it may be gone: the file's end as it is now is to be shown.
constexpr int PAGE_GONE = 3;
// Before a key that stops at the end of the file: when the file states
// another size than the one its last page was found for, measures it and
// finds its last page again, then tells the key what stands of the view.
// An unchanged file costs one fstat and nothing else. This end only finds
// out and readies the window; what each answer shows is the commands' to
// decide (follow_changed_file in keys.cpp).
int follow_file_size();

// ---- line ends and scans ---------------------------------------------------

// The line-end mode, from the first LF at index 1 or later of the window.
void detect_line_ends();
// 1 when the cursor stands at a line end. In CR LF mode a cursor on the
// window's last byte, with the file going on, slides the window forward
// first (the pair may be split by the window's end): the cursor keeps its
// file byte but may change its index.
int at_line_end();
// The first page took in the whole file: the view never moves.
int first_page_took_all();
// 1 when nothing more can be shown at the cursor, 0 when the byte at the
// cursor is file data. A cursor past the window's data with the file going
// on slides the window forward to make it so: the cursor keeps its file
// byte but may change its index.
int data_exhausted();
// Where the cursor, standing at `from` but not at a line end, can next stand
// at one (or the end of the window's data): every byte in between is text,
// so scans move over them in bulk instead of testing each byte.
int find_next_line_end(int from);

// What a step of the walk over a line answers instead of an index.
constexpr int LINE_ENDED = -1;  // the cursor stands at the line's end
constexpr int DATA_ENDED = -2;  // no data is left at the cursor
// One step of the walk over the line at the cursor, the one walk that both
// skip_lines and the painter take: the index where the run of text from the
// cursor stops (the next line end or the end of the window's data), for the
// caller to move the cursor there; LINE_ENDED or DATA_ENDED once there is
// no run left. A cursor past the window's data with the file going on
// slides the window forward first, as data_exhausted does.
int find_line_run_end();
void skip_lines(int count);
int scan_back_lines(int count);

// Right after start-up painted the first page: note where it ended and
// whether it took in all of the file.
void record_first_page_end();

// After the first page has been painted from the file's start: put the cursor
// just past the file's first line, reloading the head block when painting a
// first page longer than the window slid it on and the file goes on.
void settle_on_first_line();
