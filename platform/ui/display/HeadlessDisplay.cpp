// The display without a host window: tests and automation look at the presented frames.
#include <cstring>

#include "platform/ui/display/DisplayBackend.h"

namespace platform {

namespace {

// Keeps a copy of the last presented screen and has no input source, so PumpEvents does nothing.
// It asks for no polling, and ReadBack hands out that copy.
class HeadlessDisplay final : public DisplayBackend {
 public:
  std::string name() const override { return "headless"; }
  void PumpEvents() override {}
  void Present(const Surface& screen) override {
    // A fresh bitmap each frame; when creation fails, last_ is left empty and ReadBack returns
    // nothing.
    last_ = Bitmap::Create(screen.width(), screen.height(), Surface::Rows::TopDown);
    if (!last_) return;
    for (int y = 0; y < screen.height(); ++y) {
      // Three bytes per pixel, row by row, since the two surfaces' row pitches may differ.
      std::memcpy(last_->surface().Row(y), screen.Row(y), static_cast<std::size_t>(screen.width()) * 3);
    }
  }
  HBITMAP ReadBack() override { return last_; }
  // With no interval, the loop sleeps until a message arrives.
  std::optional<std::chrono::milliseconds> pollInterval() const override { return std::nullopt; }

 private:
  HBITMAP last_;
};

}  // namespace

std::unique_ptr<DisplayBackend> CreateHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

}  // namespace platform
