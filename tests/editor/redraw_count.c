/* redraw_count WINDOW SECONDS: how often the contents of an X window, and of
 * every window inside it (the editor draws in a child of the host's), were
 * drawn during SECONDS, as the X server accounts for it with the DAMAGE
 * extension. The server reports any drawing, also one that leaves the
 * pixels as they were, so a frame drawn for nothing counts as well.
 *
 * Prints "events N" (damage reports) and "frames N": reports closer than
 * 4 ms to the one before are one frame, as a large image reaches the server
 * in several requests. Windows made inside WINDOW while it counts are
 * counted too; windows that go away are forgotten. The server reports the
 * whole of a window once as the count of it starts, drawn or not: that
 * first report of each window is not counted. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* A window may be gone by the time it is asked about. */
static int ignoreErrors(Display* display, XErrorEvent* event) {
    (void)display;
    (void)event;
    return 0;
}

/* The damage objects made so far, and whether each has given its first report. */
enum { kMaxWatched = 4096 };
static Damage watched[kMaxWatched];
static int reported[kMaxWatched];
static int watchedCount = 0;

/* Whether this report is the damage object's first. */
static int firstReport(Damage damage) {
    for (int i = 0; i < watchedCount; ++i)
        if (watched[i] == damage) {
            const int first = !reported[i];
            reported[i] = 1;
            return first;
        }
    return 0;
}

static void watch(Display* display, Window window) {
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    if (watchedCount < kMaxWatched) {
        watched[watchedCount] = damage;
        reported[watchedCount++] = 0;
    }
    XSelectInput(display, window, SubstructureNotifyMask);
    Window root, parent, *children = NULL;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) watch(display, children[i]);
        if (children != NULL) XFree(children);
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: redraw_count WINDOW SECONDS\n");
        return 2;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const double seconds = atof(argv[2]);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "redraw_count: no display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "redraw_count: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    watch(display, window);
    XSync(display, False);

    const double end = now() + seconds;
    double last = -1.0;
    long events = 0, frames = 0;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
                XDamageSubtract(display, damage->damage, None, None);
                if (firstReport(damage->damage)) continue;
                const double t = now();
                if (last < 0.0 || t - last > 0.004) ++frames;
                last = t;
                ++events;
            } else if (event.type == CreateNotify) {
                watch(display, event.xcreatewindow.window);
            }
        }
        const double left = end - now();
        if (left <= 0.0) break;
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, (int)(left * 1000.0) + 1);
    }
    printf("events %ld\nframes %ld\n", events, frames);
    XCloseDisplay(display);
    return 0;
}
