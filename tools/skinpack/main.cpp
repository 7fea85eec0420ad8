// skinpack ASSETS OUTPUT: draws the skin's pictures and synthesises its sounds, and writes them
// with the skin configuration and the sound table into the install folder OUTPUT, as
// OUTPUT/interfaces/ and OUTPUT/Sound/. Everything is made from code, so the same build makes
// the same files.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/skinpack/Artwork.h"
#include "tools/skinpack/PackWriter.h"
#include "tools/skinpack/SoundWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace skinpack;

// Each window's element of the title strip: normal resolution, then high resolution.
const std::pair<std::uint32_t, std::u16string_view> kTitles[] = {
    {2, u"New Card"},          {4, u"Add Existing Card"}, {6, u"Change Password"}, {8, u"Card Properties"},
    {10, u"Button Assignment"}, {12, u"Options"},          {14, u"Enter Password"},  {102, u"Velnor"},
};

// The product icon is image 0 where a window's header shows it (24, 48, 64) and image 2 beside
// the card icons (16, 32); image 20 is the button icon everywhere.
void WriteIconPack(const fs::path& folder, int size, bool withCards) {
  // PackWriter keeps pointers to these Canvases. So every push_back is done before the Add loop,
  // because a later reallocation would leave those pointers dangling.
  std::vector<Canvas> pictures;
  std::vector<std::uint32_t> numbers;
  if (withCards) {
    pictures.push_back(CardIcon(size, true));
    numbers.push_back(0);
    pictures.push_back(CardIcon(size, false));
    numbers.push_back(1);
    pictures.push_back(ProductIcon(size));
    numbers.push_back(2);
  } else {
    pictures.push_back(ProductIcon(size));
    numbers.push_back(0);
  }
  // Image 20, the button icon, comes last in both layouts.
  pictures.push_back(ButtonIcon(size));
  numbers.push_back(20);
  PackWriter pack;
  for (std::size_t i = 0; i < pictures.size(); ++i) pack.Add(numbers[i], pictures[i]);
  // For example iconN.dat/.idx hold the images and iconNa.dat/.idx the masks; size 16 gives
  // icon16.dat and icon16a.dat.
  const std::string name = "icon" + std::to_string(size);
  pack.WriteImages(folder / (name + ".dat"), folder / (name + ".idx"));
  pack.WriteMasks(folder / (name + "a.dat"), folder / (name + "a.idx"));
}

// Images 0–3: portrait normal and high, then landscape normal and high. No mask pack is written.
void WriteBars(const fs::path& folder) {
  const Canvas portrait = HeaderBar(240, kBarHeight);
  const Canvas portraitHigh = HeaderBar(480, 2 * kBarHeight);
  const Canvas landscape = HeaderBar(320, kBarHeight);
  const Canvas landscapeHigh = HeaderBar(640, 2 * kBarHeight);
  PackWriter pack;
  pack.Add(0, portrait);
  pack.Add(1, portraitHigh);
  pack.Add(2, landscape);
  pack.Add(3, landscapeHigh);
  pack.WriteImages(folder / "bars.dat", folder / "bars.idx");
}

void WriteTitles(const fs::path& folder) {
  std::vector<Canvas> pictures;
  // Reserving two slots per title keeps the vector from reallocating, so the addresses handed to
  // Add stay valid.
  pictures.reserve(2 * std::size(kTitles));
  PackWriter pack;
  for (const auto& [number, name] : kTitles) {
    pictures.push_back(TitleElement(name, 1));
    pictures.push_back(TitleElement(name, 2));
  }
  for (std::size_t i = 0; i < std::size(kTitles); ++i) {
    // Each title is added as its number for scale 1 and the number + 1 for scale 2: 102 becomes
    // 102 and 103.
    pack.Add(kTitles[i].first, pictures[2 * i]);
    pack.Add(kTitles[i].first + 1, pictures[2 * i + 1]);
  }
  pack.WriteImages(folder / "titles.dat", folder / "titles.idx");
  pack.WriteMasks(folder / "titlesa.dat", folder / "titlesa.idx");
}

void WriteLogo(const fs::path& folder) {
  const Canvas normal = Logo(1);
  const Canvas high = Logo(2);
  PackWriter pack;
  pack.Add(0, normal);
  pack.Add(1, high);
  pack.WriteImages(folder / "logo.dat", folder / "logo.idx");
}

// The message box's packs: even numbers at normal resolution, odd numbers in the "_VGA" files.
void WriteMessageBox(const fs::path& folder, int scale) {
  const std::string suffix = scale == 2 ? "_VGA" : "";
  const std::uint32_t odd = scale == 2 ? 1 : 0;
  const Canvas header = MessageHeader(scale);
  const Canvas button = MessageButton(scale, false);
  const Canvas pressed = MessageButton(scale, true);
  PackWriter frame;
  frame.Add(0 + odd, header);
  frame.Add(2 + odd, button);
  frame.Add(4 + odd, pressed);
  frame.WriteImages(folder / ("msgbox" + suffix + ".dat"), folder / ("msgbox" + suffix + ".idx"));

  const int size = kMessageIconSize * scale;
  const Canvas icons[] = {MessageIconPicture(MessageIcon::Question, size),
                          MessageIconPicture(MessageIcon::Information, size),
                          MessageIconPicture(MessageIcon::Warning, size),
                          MessageIconPicture(MessageIcon::Error, size)};
  PackWriter pack;
  // Numbers 0, 2, 4 and 6 at scale 1, and 1, 3, 5 and 7 in the _VGA files.
  for (std::uint32_t i = 0; i < std::size(icons); ++i) pack.Add(2 * i + odd, icons[i]);
  pack.WriteImages(folder / ("msgicons" + suffix + ".dat"), folder / ("msgicons" + suffix + ".idx"));
  pack.WriteMasks(folder / ("msgiconsa" + suffix + ".dat"), folder / ("msgiconsa" + suffix + ".idx"));
}

void WriteSounds(const fs::path& folder) {
  // Each pair is a frequency in Hz and a length in seconds.
  WriteTones(folder / "success.wav", {{1046.5, 0.09}, {1568.0, 0.22}});
  // The middle note is a 0.04 s rest between two equal tones.
  WriteTones(folder / "warning.wav", {{784.0, 0.12}, {0, 0.04}, {784.0, 0.2}});
  WriteTones(folder / "error.wav", {{392.0, 0.14}, {261.6, 0.3}});
}

// Reads the whole file into memory and then writes it through ReplaceFile.
void CopyFile(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves failbit set without eofbit, so it throws rather than
  // writing an empty copy.
  if (!in.eof() && in.fail()) throw std::runtime_error("cannot read " + from.string());
  ReplaceFile(to, bytes);
}

}  // namespace

// Exit 2 for wrong usage. Any exception from the writers, including a failed create_directories,
// reports its message and exits 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skinpack ASSETS OUTPUT\n");
    return 2;
  }
  const fs::path assets = argv[1];
  const fs::path output = argv[2];
  try {
    const fs::path skin = output / "interfaces";
    const fs::path sound = output / "Sound";
    // create_directories also succeeds when the folders already exist, so a rebuild writes over
    // the old files.
    fs::create_directories(skin);
    fs::create_directories(sound);
    WriteBars(skin);
    WriteTitles(skin);
    WriteIconPack(skin, 16, true);
    WriteIconPack(skin, 24, false);
    WriteIconPack(skin, 32, true);
    WriteIconPack(skin, 48, false);
    WriteIconPack(skin, 64, false);
    WriteLogo(skin);
    WriteMessageBox(skin, 1);
    WriteMessageBox(skin, 2);
    WriteSounds(sound);
    // The configuration last: a skin folder with it is complete.
    CopyFile(assets / "Sound" / "Sound.inf", sound / "Sound.inf");
    CopyFile(assets / "interfaces" / "Default.inf", skin / "Default.inf");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "skinpack: %s\n", error.what());
    return 1;
  }
  return 0;
}
