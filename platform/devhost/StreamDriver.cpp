/*
 * Loads a stream driver library with dlopen and looks up its three entry points by prefix; the
 * library is closed again when the object is destroyed.
 */
#include "platform/devhost/StreamDriver.h"

#include <dlfcn.h>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"

namespace platform {

std::unique_ptr<StreamDriver> StreamDriver::Load(const std::filesystem::path& library, const std::string& prefix) {
  // RTLD_NOW binds all of the library's symbols at load, so an unresolved dependency fails here.
  // RTLD_LOCAL keeps its symbols from resolving those of later libraries.
  void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    DebugOutput(Utf8ToUtf16(std::string("devhost: cannot load ") + library.string() + ": " + ::dlerror() + "\r\n"));
    return nullptr;
  }
  std::unique_ptr<StreamDriver> driver(new StreamDriver(module, library, prefix));
  driver->Init = reinterpret_cast<StreamInitFunction>(::dlsym(module, (prefix + "_Init").c_str()));
  driver->Deinit = reinterpret_cast<StreamDeinitFunction>(::dlsym(module, (prefix + "_Deinit").c_str()));
  driver->IOControl = reinterpret_cast<StreamIOControlFunction>(::dlsym(module, (prefix + "_IOControl").c_str()));
  if (driver->Init == nullptr || driver->Deinit == nullptr || driver->IOControl == nullptr) {
    DebugOutput(Utf8ToUtf16("devhost: " + library.string() + " lacks the " + prefix + " entry points\r\n"));
    // Returning here destroys driver, whose destructor calls dlclose, so a library lacking an
    // entry point does not stay loaded.
    return nullptr;
  }
  return driver;
}

StreamDriver::~StreamDriver() { ::dlclose(module_); }

}  // namespace platform
