// A harmless program for the hardware-button tests: writes how many arguments it got and the
// first one to the file named by VELNOR_PROBE_OUT.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
  const char* output = std::getenv("VELNOR_PROBE_OUT");
  if (output == nullptr) return 1;
  std::ofstream file(output);
  file << (argc - 1) << ' ' << (argc > 1 ? argv[1] : "") << '\n';
  return 0;
}
