// Terminal bytes to PC key words: plain bytes map through the US keyboard
// layout, escape sequences through one table. A sequence the table does not
// know is swallowed whole, so no stray Esc and letters ever reach the viewer.
#include "kit/key_decoder.h"

#include <string_view>

#include "kit/key_words.h"

namespace kit::detail {

namespace {

// ---- the escape sequences ----------------------------------------------------

enum class Form {
  kKey,       // the whole sequence is one key
  kMouseSgr,  // ESC [ < b ; x ; y then M (press, motion) or m (release)
  kMouseX10,  // ESC [ M and three raw bytes b x y, each offset by 32
};

struct KnownSequence {
  std::string_view bytes;  // a key's whole sequence, a mouse report's opening
  KeyWord key;
  Form form;
};

// Every escape sequence the decoder knows. Modified forms (ESC [ 1 ; 5 A and
// the like) are deliberately absent: they give no key.
constexpr KnownSequence kSequences[] = {
    // Cursor keys, normal (CSI) and application (SS3) cursor mode.
    {"\x1b[A", key::kUp, Form::kKey},
    {"\x1b[B", key::kDown, Form::kKey},
    {"\x1b[C", key::kRight, Form::kKey},
    {"\x1b[D", key::kLeft, Form::kKey},
    {"\x1bOA", key::kUp, Form::kKey},     // Up, application cursor mode
    {"\x1bOB", key::kDown, Form::kKey},   // Down, application cursor mode
    {"\x1bOC", key::kRight, Form::kKey},  // Right, application cursor mode
    {"\x1bOD", key::kLeft, Form::kKey},   // Left, application cursor mode
    // Home and End in the forms xterm, VT220, rxvt and the Linux console use.
    {"\x1b[H", key::kHome, Form::kKey},   // Home (xterm)
    {"\x1b[F", key::kEnd, Form::kKey},    // End (xterm)
    {"\x1bOH", key::kHome, Form::kKey},   // Home, application cursor mode
    {"\x1bOF", key::kEnd, Form::kKey},    // End, application cursor mode
    {"\x1b[1~", key::kHome, Form::kKey},  // Home (VT220, Linux console)
    {"\x1b[4~", key::kEnd, Form::kKey},   // End (VT220, Linux console)
    {"\x1b[7~", key::kHome, Form::kKey},  // Home (rxvt)
    {"\x1b[8~", key::kEnd, Form::kKey},   // End (rxvt)
    // The editing block.
    {"\x1b[2~", key::kInsert, Form::kKey},
    {"\x1b[3~", key::kDelete, Form::kKey},
    {"\x1b[5~", key::kPgUp, Form::kKey},
    {"\x1b[6~", key::kPgDn, Form::kKey},
    {"\x1b[Z", key::kShiftTab, Form::kKey},
    // Function keys.
    {"\x1bOP", key::kF1, Form::kKey},    // F1 (xterm)
    {"\x1bOQ", key::kF2, Form::kKey},    // F2 (xterm)
    {"\x1bOR", key::kF3, Form::kKey},    // F3 (xterm)
    {"\x1bOS", key::kF4, Form::kKey},    // F4 (xterm)
    {"\x1b[11~", key::kF1, Form::kKey},  // F1 (VT220, rxvt)
    {"\x1b[12~", key::kF2, Form::kKey},  // F2 (VT220, rxvt)
    {"\x1b[13~", key::kF3, Form::kKey},  // F3 (VT220, rxvt)
    {"\x1b[14~", key::kF4, Form::kKey},  // F4 (VT220, rxvt)
    {"\x1b[[A", key::kF1, Form::kKey},   // F1 (Linux console)
    {"\x1b[[B", key::kF2, Form::kKey},   // F2 (Linux console)
    {"\x1b[[C", key::kF3, Form::kKey},   // F3 (Linux console)
    {"\x1b[[D", key::kF4, Form::kKey},   // F4 (Linux console)
    {"\x1b[[E", key::kF5, Form::kKey},   // F5 (Linux console)
    {"\x1b[15~", key::kF5, Form::kKey},
    {"\x1b[17~", key::kF6, Form::kKey},
    {"\x1b[18~", key::kF7, Form::kKey},
    {"\x1b[19~", key::kF8, Form::kKey},
    {"\x1b[20~", key::kF9, Form::kKey},
    {"\x1b[21~", key::kF10, Form::kKey},
    // The numeric keypad in application mode: the PC keypad with NumLock on.
    {"\x1bOw", key::kKeypad7, Form::kKey},
    {"\x1bOx", key::kKeypad8, Form::kKey},
    {"\x1bOy", key::kKeypad9, Form::kKey},
    {"\x1bOt", key::kKeypad4, Form::kKey},
    {"\x1bOu", key::kKeypad5, Form::kKey},
    {"\x1bOv", key::kKeypad6, Form::kKey},
    {"\x1bOq", key::kKeypad1, Form::kKey},
    {"\x1bOr", key::kKeypad2, Form::kKey},
    {"\x1bOs", key::kKeypad3, Form::kKey},
    {"\x1bOp", key::kKeypad0, Form::kKey},
    {"\x1bOn", key::kKeypadDot, Form::kKey},
    {"\x1bOM", key::kEnter, Form::kKey},  // keypad Enter
    {"\x1bOk", key::kKeypadPlus, Form::kKey},
    {"\x1bOm", key::kKeypadMinus, Form::kKey},
    {"\x1bOj", key::kKeypadStar, Form::kKey},
    {"\x1bOo", key::kKeypadSlash, Form::kKey},
    // Mouse reports: only their opening is fixed.
    {"\x1b[<", 0, Form::kMouseSgr},  // SGR mouse report (mode 1006)
    {"\x1b[M", 0, Form::kMouseX10},  // X10 mouse report (legacy form)
};

// ---- plain bytes ---------------------------------------------------------------

// US-layout scan code of each printable ASCII character, from 0x20 on; a
// control byte takes the scan code of the character 0x40 above it.
constexpr std::uint8_t kScanCodes[0x60] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x00,  // x y z { | } ~ DEL
};

// The byte that opens every sequence (alone, it is the key key::kEsc).
constexpr std::uint8_t kEscByte = 0x1B;

// The key a byte outside any sequence gives; false for bytes >= 0x80, which
// are never keys (pieces of UTF-8 characters and the like).
bool find_byte_key(std::uint8_t byte, KeyWord& word) {
  switch (byte) {
    case 0x08:
    case 0x7F:
      word = key::kBackspace;  // Backspace, whichever byte the terminal sends for it
      return true;
    case 0x09:
      word = key::kTab;
      return true;
    case 0x0D:
      word = key::kEnter;
      return true;
    default:
      break;
  }
  if (byte >= 0x80) return false;
  const std::uint8_t scan = byte < 0x20 ? kScanCodes[byte + 0x20] : kScanCodes[byte - 0x20];
  word = static_cast<KeyWord>(scan << 8 | byte);
  return true;
}

// ---- sequence grammar --------------------------------------------------------

enum class Shape {
  kIncomplete,  // more bytes are needed
  kComplete,    // the bytes so far are one whole sequence
  kBroken,      // the last byte cannot belong: drop the rest, decode it anew
};

bool is_final(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// The shape of a sequence so far; seq starts with ESC and every byte but the
// last has already been found to fit.
Shape find_shape(std::string_view seq) {
  const std::size_t n = seq.size();
  if (n < 3) return Shape::kIncomplete;
  const auto last = static_cast<std::uint8_t>(seq[n - 1]);
  if (seq[1] == '[') {
    if (seq[2] == 'M') return n == 6 ? Shape::kComplete : Shape::kIncomplete;
    if (seq[2] == '[') {  // Linux console function keys: ESC [ [ letter
      if (n == 3) return Shape::kIncomplete;
      return is_final(last) ? Shape::kComplete : Shape::kBroken;
    }
    if (is_final(last)) return Shape::kComplete;
    return last >= 0x20 && last <= 0x3F ? Shape::kIncomplete : Shape::kBroken;
  }
  // SS3: parameter digits (a modifier, in old xterms) and a final byte.
  if (is_final(last)) return Shape::kComplete;
  return last >= 0x30 && last <= 0x3F ? Shape::kIncomplete : Shape::kBroken;
}

// Reads "b;x;y" of an SGR report; false unless it is exactly three numbers.
bool read_sgr_numbers(std::string_view text, int (&numbers)[3]) {
  int count = 0;
  int value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && count < 2) {
      numbers[count++] = value;
      value = 0;
      digits = false;
    } else {
      return false;
    }
  }
  if (!digits || count != 2) return false;
  numbers[2] = value;
  return true;
}

}  // namespace

// ---- decoding ------------------------------------------------------------------

void KeyDecoder::feed(const std::uint8_t* bytes, std::size_t count, std::int64_t now_us,
                      InputEvents& out) {
  for (std::size_t i = 0; i < count; ++i) take_byte(bytes[i], now_us, out);
}

// One state at a time: outside any sequence, just after its ESC, inside it,
// or dropping the rest of an overlong one.
void KeyDecoder::take_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out) {
  if (skipping_) {
    take_skipped_byte(byte, now_us, out);
  } else if (length_ == 0) {
    take_plain_byte(byte, now_us, out);
  } else if (length_ == 1) {
    take_byte_after_esc(byte, now_us, out);
  } else {
    take_sequence_byte(byte, now_us, out);
  }
}

void KeyDecoder::take_plain_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out) {
  if (byte == kEscByte) {
    sequence_[0] = static_cast<char>(byte);
    length_ = 1;
    started_us_ = now_us;
    return;
  }
  KeyWord key = 0;
  if (find_byte_key(byte, key)) emit_key(key, out);
}

void KeyDecoder::take_byte_after_esc(std::uint8_t byte, std::int64_t now_us, InputEvents& out) {
  if (byte == '[' || byte == 'O') {
    take_sequence_byte(byte, now_us, out);
    return;
  }
  // ESC and another key: the terminal's Alt (meta) prefix. A modified key
  // is no key; after ESC ESC the sequence that follows is the modified one.
  // Only the ESC just before a sequence's own ESC can be its Alt prefix: of
  // three ESCs in a row the first is no prefix of anything, and was the Esc
  // key.
  if (byte == kEscByte) {
    if (after_esc_) emit_escape(out);
    after_esc_ = true;
    started_us_ = now_us;
  } else {
    forget_sequence();
  }
}

void KeyDecoder::take_sequence_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out) {
  sequence_[length_++] = static_cast<char>(byte);
  switch (find_shape(sequence())) {
    case Shape::kComplete:
      finish_sequence(out);
      return;
    case Shape::kBroken:
      forget_sequence();
      take_byte(byte, now_us, out);
      return;
    case Shape::kIncomplete:
      if (length_ > kLongestSequence) {
        forget_sequence();
        skipping_ = true;
        started_us_ = now_us;
      }
      return;
  }
}

void KeyDecoder::take_skipped_byte(std::uint8_t byte, std::int64_t now_us, InputEvents& out) {
  if (byte >= 0x20 && byte <= 0x3F) return;
  skipping_ = false;
  drop_key_ = false;
  after_esc_ = false;
  if (!is_final(byte)) take_byte(byte, now_us, out);
}

void KeyDecoder::finish_sequence(InputEvents& out) {
  const std::string_view seq = sequence();
  for (const KnownSequence& known : kSequences) {
    if (known.form == Form::kKey) {
      if (seq == known.bytes) {
        emit_key(known.key, out);
        break;
      }
      continue;
    }
    if (seq.substr(0, known.bytes.size()) != known.bytes) continue;
    InputEvent event;
    event.kind = InputEvent::Kind::kMouse;
    bool whole = true;
    if (known.form == Form::kMouseX10) {
      event.mouse.code = static_cast<std::uint8_t>(seq[3]) - 32;
      event.mouse.x = static_cast<std::uint8_t>(seq[4]) - 32;
      event.mouse.y = static_cast<std::uint8_t>(seq[5]) - 32;
    } else {
      const char final_byte = seq.back();
      int numbers[3];
      whole = (final_byte == 'M' || final_byte == 'm') &&
              read_sgr_numbers(seq.substr(3, seq.size() - 4), numbers);
      if (whole) {
        event.mouse.code = numbers[0];
        event.mouse.x = numbers[1];
        event.mouse.y = numbers[2];
        event.mouse.release = final_byte == 'm';
      }
    }
    if (whole) {
      // An Esc typed just before the mouse moved comes first, as it was sent.
      if (after_esc_) {
        after_esc_ = false;
        emit_key(key::kEsc, out);
      }
      out.push_back(event);
    }
    break;
  }
  forget_sequence();
}

void KeyDecoder::emit_key(KeyWord key, InputEvents& out) {
  if (after_esc_) return;
  deliver_key(key, out);
}

void KeyDecoder::emit_escape(InputEvents& out) { deliver_key(key::kEsc, out); }

void KeyDecoder::deliver_key(KeyWord key, InputEvents& out) {
  if (drop_key_) return;
  InputEvent event;
  event.key = key;
  out.push_back(event);
}

void KeyDecoder::forget_sequence() {
  length_ = 0;
  drop_key_ = false;
  after_esc_ = false;
}

// ---- time-outs and discarding --------------------------------------------------

void KeyDecoder::expire(std::int64_t now_us, InputEvents& out) {
  if (!pending() || now_us < pending_deadline_us()) return;
  // Escs and nothing after them: each is the Esc key. A run of them that
  // no sequence follows has nothing for one to modify, and two taps of Esc
  // that a slow link or a multiplexer's Esc wait delivered together are two
  // presses of it; Alt with Esc (which xterm also sends as ESC ESC) then
  // reads as two Escs, where taking it for no key would lose every press.
  if (length_ == 1) {
    if (after_esc_) emit_escape(out);
    emit_escape(out);
  }
  forget_sequence();
  skipping_ = false;
}

void KeyDecoder::drop_pending_key() {
  if (pending()) drop_key_ = true;
}

}  // namespace kit::detail
