// The virtual screen in an SDL2 window on the host's desktop: the mouse is the stylus (a button
// held still is a tap-and-hold; recognising it is the shell's business), F1..F4 are the
// application buttons, F5 turns the screen.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/ui/display/DisplayBackend.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace {

// Small device screens are shown twice their size, so a desktop user can tap them.
int ZoomFor(ScreenSize size) { return size.width <= 320 && size.height <= 320 ? 2 : 1; }

// Shows the virtual screen in a host window: Open starts SDL video and builds a window, a software
// renderer and a streaming texture sized to the screen. Each Present uploads the screen, stretches
// it by the zoom, keeps a read-back copy and then shows it. PumpEvents drains SDL events into
// Handle, which turns mouse input into stylus input through ToScreen and keys into virtual keys
// through VirtualKeyOf. A change of screen size, as after a rotation, resizes the window and
// rebuilds the texture before drawing.
std::optional<UINT> VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
  switch (key) {
    case SDLK_F1:
      return VK_APP1;
    case SDLK_F2:
      return VK_APP2;
    case SDLK_F3:
      return VK_APP3;
    case SDLK_F4:
      return VK_APP4;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    default:
      return std::nullopt;
  }
}

class SdlDisplay final : public DisplayBackend {
 public:
  static std::unique_ptr<SdlDisplay> Open() {
    // SIGINT and SIGTERM end the program as they end any other; SDL would turn them into a quit
    // event that only closes the window in front.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      DebugOutput(Utf8ToUtf16(std::string("display: SDL cannot start: ") + SDL_GetError() + "\r\n"));
      return nullptr;
    }
    // The constructor is private, so make_unique cannot be used.
    auto display = std::unique_ptr<SdlDisplay>(new SdlDisplay());
    // On failure the partly built display is destroyed here, and its destructor frees what was
    // made and shuts down SDL video.
    if (!display->CreateWindow()) return nullptr;
    return display;
  }

  ~SdlDisplay() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  std::string name() const override { return "sdl"; }

  void PumpEvents() override {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Handle(event);
  }

  void Present(const Surface& screen) override {
    if (!EnsureSize({screen.width(), screen.height()})) return;
    SDL_UpdateTexture(texture_, nullptr, screen.Row(0), static_cast<int>(screen.pitch()));
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    // Read before SDL_RenderPresent, as SDL treats the back buffer's contents as undefined once it
    // is presented.
    last_ = ReadRenderer();
    SDL_RenderPresent(renderer_);
  }

  HBITMAP ReadBack() override { return last_; }

  // Host events wake no message loop, so SDL is polled every 10 ms.
  std::optional<std::chrono::milliseconds> pollInterval() const override { return std::chrono::milliseconds(10); }

 private:
  SdlDisplay() = default;

  bool CreateWindow() {
    size_ = GetScreenSize();
    zoom_ = ZoomFor(size_);
    window_ = SDL_CreateWindow("Velnor device screen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               size_.width * zoom_, size_.height * zoom_, SDL_WINDOW_SHOWN);
    if (window_ == nullptr) return Failed("window");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return Failed("renderer");
    return CreateTexture();
  }

  bool CreateTexture() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // The texture has the screen's own size; RenderCopy with null rectangles stretches it over the
    // zoomed window.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, size_.width, size_.height);
    // Failed logs the error and yields false.
    return texture_ != nullptr || Failed("texture");
  }

  static bool Failed(const char* what) {
    DebugOutput(Utf8ToUtf16(std::string("display: SDL ") + what + ": " + SDL_GetError() + "\r\n"));
    return false;
  }

  // Follows a rotation: the host window turns with the screen.
  bool EnsureSize(ScreenSize size) {
    if (size == size_ && texture_ != nullptr) return true;
    size_ = size;
    zoom_ = ZoomFor(size_);
    // Example: F5 turns 240x320 into 320x240; zoom stays 2 and the window becomes 640x480.
    SDL_SetWindowSize(window_, size_.width * zoom_, size_.height * zoom_);
    return CreateTexture();
  }

  // The frame as the renderer holds it, brought back to screen pixels.
  HBITMAP ReadRenderer() {
    const int width = size_.width * zoom_;
    const int height = size_.height * zoom_;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_BGR24, pixels.data(), width * 3) != 0) return nullptr;
    HBITMAP frame = Bitmap::Create(size_.width, size_.height, Surface::Rows::TopDown);
    if (!frame) return nullptr;
    for (int y = 0; y < size_.height; ++y) {
      // Takes the top-left pixel of each zoom-by-zoom block. At zoom 2, screen pixel (x, y) comes
      // from renderer row 2y, column 2x.
      const std::uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * zoom_ * width * 3;
      std::uint8_t* to = frame->surface().Row(y);
      for (int x = 0; x < size_.width; ++x) std::memcpy(to + x * 3, from + static_cast<std::size_t>(x) * zoom_ * 3, 3);
    }
    return frame;
  }

  // Example: at zoom 2, mouse (301, 155) maps to screen (150, 77).
  POINT ToScreen(int x, int y) const { return {x / zoom_, y / zoom_}; }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
          // The flag limits moves to a held button and makes sure StylusUp only follows a
          // StylusDown that was sent.
          stylusDown_ = true;
          input::StylusDown(ToScreen(event.button.x, event.button.y));
        }
        break;
      case SDL_MOUSEMOTION:
        if (stylusDown_) input::StylusMove(ToScreen(event.motion.x, event.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && stylusDown_) {
          stylusDown_ = false;
          input::StylusUp(ToScreen(event.button.x, event.button.y));
        }
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_F5) {
          // Key repeats are ignored, so holding F5 turns the screen once. F5 has no virtual key,
          // so its release is dropped as well.
          if (event.key.repeat == 0) RotateScreen();
        } else if (const auto key = VirtualKeyOf(event.key.keysym.sym)) {
          // Auto-repeated key-down events of other keys each produce another KeyDown.
          input::KeyDown(*key);
        }
        break;
      case SDL_KEYUP:
        if (const auto key = VirtualKeyOf(event.key.keysym.sym)) input::KeyUp(*key);
        break;
      case SDL_QUIT:
        // Closing the host window closes the window in front, as its own Exit would.
        if (const HWND active = GetActiveWindow()) PostMessageW(active, WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  ScreenSize size_;
  int zoom_ = 1;
  bool stylusDown_ = false;
  HBITMAP last_;
};

}  // namespace

std::unique_ptr<DisplayBackend> CreateSdlDisplay() { return SdlDisplay::Open(); }

}  // namespace platform
