// A folder of small generator PNGs for the smoke runs of the benchmarks that index a folder: each
// with its own pixels and a NovelAI-style set of text chunks naming a few tags.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/png_image.h"

namespace lorvex::bench {

inline void writeSmokePNGs(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    testing::PNGImageSpec spec;
    spec.width = 32;
    spec.height = 24;
    spec.noiseSeed = static_cast<std::uint64_t>(i) + 1;
    const std::string prompt = "masterpiece, tag" + std::to_string(i % 7) + ", tag" + std::to_string(i % 11);
    spec.textChunks = {{"Software", "NovelAI"},
                       {"Description", prompt},
                       {"Comment", "{\"prompt\": \"" + prompt + "\", \"seed\": " + std::to_string(i) + "}"}};
    const std::string bytes = testing::encodePNGImage(spec);
    std::ofstream(folder / ("smoke-" + std::to_string(i) + ".png"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace lorvex::bench
