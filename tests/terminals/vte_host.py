#!/usr/bin/python3
"""A window holding one VTE terminal, as GNOME's terminal and its relatives
hold theirs, with a control socket through which the suite reads its screen.

    vte_host.py CONTROL_DIR ROWS COLS TITLE COMMAND...

It writes CONTROL_DIR/area ("x y cell_w cell_h": the first cell's top left
in root coordinates and the cell size) once the window is shown, and answers
each connection to CONTROL_DIR/vte.sock with the screen: one line a row,
each cell's looks as SGR parameters whenever they change (colours as palette
indexes, 39 and 49 the default ones), trailing blanks left out."""

import html.parser
import os
import socket
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gdk, GLib, Gtk, Vte  # noqa: E402

# ---- colours ------------------------------------------------------------------

# Sixteen distinct palette colours and distinct defaults, so that each colour
# the HTML copy names maps back to one index.
PALETTE = ["#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd",
           "#00cdcd", "#e5e5e5", "#7f7f7f", "#ff0000", "#00ff00", "#ffff00",
           "#5c5cff", "#ff00ff", "#00ffff", "#ffffff"]
DEFAULT_FG = "#aaaaab"
DEFAULT_BG = "#010102"
INDEX = {c.upper(): i for i, c in enumerate(PALETTE)}


def rgba(name):
    c = Gdk.RGBA()
    c.parse(name)
    return c


# ---- the HTML copy to cells -----------------------------------------------------

class CopyParser(html.parser.HTMLParser):
    """VTE's HTML copy: <span style="color:..."> and "background-color:...",
    <b> and <u>, nested; reverse video already applied to the colours. VTE
    0.80 writes the foreground as <font color="..."> instead."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.rows = [[]]

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        style = attrs.get("style", "") or ""
        entry = {"tag": tag}
        if tag == "font" and attrs.get("color"):
            entry["color"] = attrs["color"].strip().upper()
        for part in style.split(";"):
            if ":" in part:
                name, value = part.split(":", 1)
                entry[name.strip()] = value.strip().upper()
        self.stack.append(entry)

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i]["tag"] == tag:
                del self.stack[i:]
                break

    def looks(self):
        fg = bg = None
        bold = False
        for e in self.stack:
            fg = e.get("color", fg)
            bg = e.get("background-color", bg)
            bold = bold or e["tag"] == "b"
        return fg, bg, bold

    def handle_data(self, data):
        fg, bg, bold = self.looks()
        for ch in data:
            if ch == "\n":
                self.rows.append([])
            else:
                self.rows[-1].append((ch, fg, bg, bold))


def sgr(fg, bg, bold):
    """The SGR for one cell's looks; reverse video of the default colours
    (the only reverse the HTML still lets one tell) as 7."""
    reverse = fg == DEFAULT_BG.upper() and bg == DEFAULT_FG.upper()
    params = ["0"]
    if bold:
        params.append("1")
    if reverse:
        params.append("7")
    else:
        if fg is not None and fg in INDEX:
            params.append("38;5;%d" % INDEX[fg])
        if bg is not None and bg in INDEX:
            params.append("48;5;%d" % INDEX[bg])
    return "\x1b[" + ";".join(params) + "m"


# ---- the host -------------------------------------------------------------------

def main():
    control, rows, cols, title = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    command = sys.argv[5:]

    window = Gtk.Window(title=title)
    term = Vte.Terminal()
    term.set_colors(rgba(DEFAULT_FG), rgba(DEFAULT_BG), [rgba(c) for c in PALETTE])
    term.set_size(cols, rows)
    term.set_cursor_blink_mode(Vte.CursorBlinkMode.OFF)
    term.set_audible_bell(False)
    term.set_scrollback_lines(0)
    window.add(term)
    # What a terminal window does with the title its program asks for.
    term.connect("window-title-changed",
                 lambda t: window.set_title(t.get_window_title() or ""))
    window.connect("destroy", Gtk.main_quit)
    window.move(0, 0)
    window.show_all()
    term.grab_focus()

    def write_area():
        origin = window.get_window().get_origin()
        x, y = term.translate_coordinates(window, 0, 0)
        pad = term.get_style_context().get_padding(term.get_state_flags())
        with open(control + "/area.tmp", "w") as f:
            f.write("%d %d %d %d\n" % (origin[1] + x + pad.left, origin[2] + y + pad.top,
                                       term.get_char_width(), term.get_char_height()))
        os.rename(control + "/area.tmp", control + "/area")

    def read_screen():
        term.select_all()
        term.copy_clipboard_format(Vte.Format.HTML)
        term.unselect_all()
        board = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        data = board.wait_for_contents(Gdk.Atom.intern("text/html", False))
        raw = data.get_data() if data is not None else b""
        text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") \
            else raw.decode("utf-8", "replace")
        parser = CopyParser()
        parser.feed(text)
        parser.close()
        # The copy holds the whole buffer from its first row; the screen is
        # the rows from the top of the view on.
        adj = term.get_vadjustment()
        first = int(adj.get_value() - adj.get_lower())
        out = []
        for r in range(term.get_row_count()):
            cells = parser.rows[first + r] if first + r < len(parser.rows) else []
            line, pen = "", None
            for ch, fg, bg, bold in cells:
                look = sgr(fg, bg, bold)
                if look != pen:
                    line += look
                    pen = look
                line += ch
            out.append("\x1b[0m" + line)
        return "\n".join(out)

    def serve(listener, _condition):
        conn, _ = listener.accept()
        try:
            conn.recv(64)
            conn.sendall(read_screen().encode("utf-8"))
        finally:
            conn.close()
        return True

    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(control + "/vte.sock")
    listener.listen(4)
    GLib.io_add_watch(listener, GLib.IO_IN, serve)

    env = ["%s=%s" % kv for kv in os.environ.items()]
    env.append("WINDOWID=%d" % window.get_window().get_xid())
    # The area first: the suite reads it once the command has said the
    # window's id.
    write_area()
    term.spawn_async(Vte.PtyFlags.DEFAULT, os.getcwd(), command, env,
                     GLib.SpawnFlags.DEFAULT, None, None, -1, None, None, None)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
