// Asks the top-level window titled TITLE to close, as a window manager's
// close button does (WM_DELETE_WINDOW).   tavolyn_xclose TITLE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

// The exit status tells a calling script what happened: 0 when at least one window was asked, 1
// when no title matched, 2 for a wrong argument count or no reachable display. It does not wait to
// see whether the window really closes.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, root, &root, &parent, &children, &count);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(display, "WM_DELETE_WINDOW", False);
  int sent = 0;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (std::strcmp(name, argv[1]) == 0) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = children[i];
        e.xclient.message_type = protocols;
        // Format 32 makes Xlib read the data as longs, which is why the atom is stored in l[0] and
        // the time in l[1].
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(del);
        e.xclient.data.l[1] = CurrentTime;
        // With NoEventMask the event goes to the client that created the window, whatever events
        // it selected.
        XSendEvent(display, children[i], False, NoEventMask, &e);
        ++sent;
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  XFlush(display);
  XCloseDisplay(display);
  if (sent == 0) std::fprintf(stderr, "no window titled %s\n", argv[1]);
  return sent > 0 ? 0 : 1;
}
