// The host's own top-level window that a plugin's editor is embedded in: an
// X11 window on Linux (the VST3 platform "X11EmbedWindowID", the CLAP API
// "x11"), a Win32 window on Windows (HWND, "win32"). Its client area is the
// editor's size; the host resizes it when the editor asks or when told to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace quorv::test {

#if defined(_WIN32)

inline constexpr char kVst3Platform[] = "HWND";
inline constexpr char kClapApi[] = "win32";

// Windows' message queue is per thread and needs no connection.
class HostDisplay {
public:
    bool ok() const { return true; }
    // Every message waiting for the host's windows and the editor's.
    void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    int errors() const { return 0; }
};

class HostWindow {
public:
    HostWindow(HostDisplay&, const std::string& title, int width, int height, int x, int y) {
        static const ATOM windowClass = [] {
            WNDCLASSA c{};
            c.lpfnWndProc = procedure;
            c.hInstance = GetModuleHandleA(nullptr);
            c.hCursor = LoadCursor(nullptr, IDC_ARROW);
            c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            c.lpszClassName = "QuorvanelithEditorHost";
            return RegisterClassA(&c);
        }();
        RECT frame = outer(width, height);
        window_ = CreateWindowExA(0, MAKEINTATOM(windowClass), title.c_str(), kStyle, x, y,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        if (window_ != nullptr) {
            ShowWindow(window_, SW_SHOWNORMAL);
            UpdateWindow(window_);
        }
    }
    ~HostWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return window_ != nullptr; }
    void* handle() const { return window_; }
    unsigned long id() const { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window_)); }
    void resize(int width, int height) {
        const RECT frame = outer(width, height);
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void size(int& width, int& height) const {
        RECT client{};
        GetClientRect(window_, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
    }

private:
    // No frame: the window is the editor's area alone, on Windows as on X11,
    // and under wine its X window holds exactly that.
    static constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN;
    static RECT outer(int width, int height) {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        return frame;
    }
    // A close from the window's frame is the host's to act on, by command;
    // and the window takes the editor's size even where it is larger than
    // the screen: Windows keeps a window within the screen's size, and the
    // screen wine gave its programs on Xvfb was smaller than the editor at 2.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_CLOSE) return 0;
        if (message == WM_GETMINMAXINFO) {
            DefWindowProcA(window, message, w, l);
            auto* limits = reinterpret_cast<MINMAXINFO*>(l);
            limits->ptMaxTrackSize.x = limits->ptMaxTrackSize.y = 32767;
            return 0;
        }
        return DefWindowProcA(window, message, w, l);
    }
    HWND window_ = nullptr;
};

#else

inline constexpr char kVst3Platform[] = "X11EmbedWindowID";
inline constexpr char kClapApi[] = "x11";

// The host's own connection to the X server, apart from the editor's. An
// X error on it (a window gone before the host expected) is counted and
// reported rather than ending the host, as hosts do.
class HostDisplay {
public:
    HostDisplay() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) return;
        errorCount() = 0;
        XSetErrorHandler(onError);
    }
    ~HostDisplay() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;

    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    int fd() const { return ConnectionNumber(display_); }
    void pump() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }
    // X errors seen so far, on any connection of the process.
    int errors() const { return errorCount(); }

private:
    static int& errorCount() {
        static int count = 0;
        return count;
    }
    static int onError(Display* display, XErrorEvent* event) {
        char text[128] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        std::fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, event->request_code,
                     event->minor_code, event->resourceid);
        ++errorCount();
        return 0;
    }
    Display* display_;
};

class HostWindow {
public:
    HostWindow(HostDisplay& display, const std::string& title, int width, int height, int x, int y)
        : display_(display.display()) {
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                      BlackPixel(display_, screen), BlackPixel(display_, screen));
        XStoreName(display_, window_, title.c_str());
        XClassHint hint{const_cast<char*>("editor_host"), const_cast<char*>("QuorvanelithEditorHost")};
        XSetClassHint(display_, window_, &hint);
        // Where the host put it, also to a window manager that would move it.
        XSizeHints position{};
        position.flags = PPosition | USPosition;
        position.x = x;
        position.y = y;
        XSetWMNormalHints(display_, window_, &position);
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    ~HostWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return window_ != 0; }
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
    unsigned long id() const { return window_; }
    void resize(int width, int height) {
        XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_, False);
    }
    void size(int& width, int& height) const {
        ::Window root;
        int x, y;
        unsigned w = 0, h = 0, border, depth;
        XGetGeometry(display_, window_, &root, &x, &y, &w, &h, &border, &depth);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    }

private:
    Display* display_;
    ::Window window_ = 0;
};

#endif

}  // namespace quorv::test
