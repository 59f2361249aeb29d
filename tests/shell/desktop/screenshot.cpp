// Saves a picture of $DISPLAY as a PNG: the whole screen, or with TITLE only
// the top-level window of that title. Prints how many distinct colours the
// picture holds (up to 256), so that a blank window, all one colour, shows.
//   tavolyn_screenshot out.png [TITLE]
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace {

// The top-level window titled `title`, or 0.
Window find_window(Display* display, const char* title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  XQueryTree(display, root, &root, &parent, &children, &count);
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::size_t colour_count(GdkPixbuf* shot) {
  std::set<unsigned> colours;
  int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  for (int y = 0; y < gdk_pixbuf_get_height(shot) && colours.size() < 256; ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      colours.insert(static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2]);
    }
  }
  return colours.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: tavolyn_screenshot out.png [TITLE] (with DISPLAY set)\n");
    return 2;
  }
  GdkWindow* window = gdk_get_default_root_window();
  if (argc == 3) {
    GdkDisplay* display = gdk_display_get_default();
    Window xid = find_window(GDK_DISPLAY_XDISPLAY(display), argv[2]);
    if (xid == 0) {
      std::fprintf(stderr, "no window titled %s\n", argv[2]);
      return 1;
    }
    window = gdk_x11_window_foreign_new_for_display(display, xid);
  }
  GdkPixbuf* shot = window != nullptr ? gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                                   gdk_window_get_height(window))
                                      : nullptr;
  if (shot == nullptr || !gdk_pixbuf_save(shot, argv[1], "png", nullptr, nullptr)) {
    std::fprintf(stderr, "could not save %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu\n", colour_count(shot));
  g_object_unref(shot);
  return 0;
}
