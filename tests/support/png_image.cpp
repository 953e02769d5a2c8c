/*
 * Builds complete, decodable PNG files from a PNGImageSpec. encodePNGImage writes filter-0
 * scanlines, either as one pass over every pixel or as the seven Adam7 passes in order. It wraps
 * them in a stored or deflated zlib stream and gives PNGBuilder an IHDR, a generated PLTE for
 * palette images, the tEXt chunks, IDATs split at idatChunkSize, and IEND. One SampleSource serves
 * every pass, so a seeded generator advances through the samples in the order they are written.
 * solidColorPNG builds a one-colour RGB image and can pad it to a target size with a single tEXt
 * chunk.
 */
#include "support/png_image.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "support/png_builder.h"

namespace lorvex::testing {
namespace {

struct Adam7Pass {
  std::uint32_t xStart, yStart, xStep, yStep;
};
// The Adam7 pass origins and steps: pass n covers the pixels whose x is xStart plus a multiple of
// xStep and whose y is yStart plus a multiple of yStep.
constexpr std::array<Adam7Pass, 7> kAdam7Passes{{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

std::uint32_t passExtent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  // Ceiling of (size - start) / step. With width 5 and pass 2 (start 4, step 8) this gives (5 - 4
  // + 7) / 8 = 1 column. It is 0 when the start is at or past the edge, as for width 4 in that
  // pass.
  return size > start ? (size - start + step - 1) / step : 0;
}

class SampleSource {
 public:
  explicit SampleSource(const PNGImageSpec& spec) : spec_(spec), state_(spec.noiseSeed) {}

  std::uint16_t next(std::uint32_t x, std::uint32_t y, unsigned channel) {
    // With no seed the sample comes from the position alone, and the generator state is never
    // advanced.
    if (spec_.noiseSeed == 0) return expectedSample(spec_, x, y, channel);
    // xorshift64*: cheap, and incompressible enough to give real-size files.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t value = state_ * 0x2545F4914F6CDD1DULL;
    // Palette indices and 8-bit samples take the top 8 bits of the product, and 16-bit samples
    // take the top 16.
    if (spec_.colorType == PNGColorType::palette) return static_cast<std::uint16_t>(value >> 56);
    return static_cast<std::uint16_t>(spec_.bitDepth == 16 ? value >> 48 : value >> 56);
  }

 private:
  const PNGImageSpec& spec_;
  std::uint64_t state_;
};

// Filter type 0 (None) rows of the pixels (xStart + i*xStep, yStart + j*yStep).
void appendRows(const PNGImageSpec& spec, SampleSource& samples, const Adam7Pass& pass, std::string& out) {
  const std::uint32_t columns = passExtent(spec.width, pass.xStart, pass.xStep);
  const std::uint32_t rows = passExtent(spec.height, pass.yStart, pass.yStep);
  // A pass with no pixels adds no rows and no filter bytes. Small interlaced images have such
  // passes: a 1x1 image fills only the first.
  if (columns == 0 || rows == 0) return;
  const unsigned channels = channelCount(spec.colorType);
  for (std::uint32_t row = 0; row < rows; ++row) {
    const std::uint32_t y = pass.yStart + row * pass.yStep;
    out.push_back('\0');
    for (std::uint32_t column = 0; column < columns; ++column) {
      const std::uint32_t x = pass.xStart + column * pass.xStep;
      for (unsigned channel = 0; channel < channels; ++channel) {
        const std::uint16_t sample = samples.next(x, y, channel);
        // A 16-bit sample is written with its high byte first, then its low byte.
        if (spec.bitDepth == 16) out.push_back(static_cast<char>(sample >> 8));
        out.push_back(static_cast<char>(sample & 0xFF));
      }
    }
  }
}

}  // namespace

unsigned channelCount(PNGColorType colorType) {
  switch (colorType) {
    case PNGColorType::grayscale:
    case PNGColorType::palette:
      return 1;
    case PNGColorType::grayscaleAlpha:
      return 2;
    case PNGColorType::rgb:
      return 3;
    case PNGColorType::rgba:
      return 4;
  }
  // Reached only for a value outside the listed enumerators.
  return 1;
}

std::uint16_t expectedSample(const PNGImageSpec& spec, std::uint32_t x, std::uint32_t y, unsigned channel) {
  // The palette index is (x + 3y) mod 256, so pixel (2, 1) gets index 5.
  if (spec.colorType == PNGColorType::palette) return static_cast<std::uint16_t>((x + 3 * y) & 0xFF);
  if (spec.bitDepth == 16)
    return static_cast<std::uint16_t>((x * 3001u + y * 7919u + channel * 20011u) & 0xFFFF);
  return static_cast<std::uint16_t>((x * 37u + y * 91u + channel * 53u) & 0xFF);
}

std::uint8_t paletteEntry(std::uint8_t index, unsigned channel) {
  return static_cast<std::uint8_t>((index * (channel + 1) * 37u + channel * 11u) & 0xFF);
}

std::string encodePNGImage(const PNGImageSpec& spec) {
  // Only 8- and 16-bit depths are produced, and palette images only at 8 bits.
  if (spec.bitDepth != 8 && spec.bitDepth != 16) throw std::invalid_argument("bit depth must be 8 or 16");
  if (spec.colorType == PNGColorType::palette && spec.bitDepth != 8) {
    throw std::invalid_argument("palette images are 8-bit here");
  }
  if (spec.width == 0 || spec.height == 0 || spec.idatChunkSize == 0) {
    throw std::invalid_argument("empty image or IDAT size");
  }

  std::string scanlines;
  SampleSource samples(spec);
  if (spec.interlaced) {
    // The passes go back to back into one buffer, which is compressed as a single stream.
    for (const Adam7Pass& pass : kAdam7Passes) appendRows(spec, samples, pass, scanlines);
  } else {
    appendRows(spec, samples, Adam7Pass{0, 0, 1, 1}, scanlines);
  }
  const std::string stream =
      spec.compression == IDATCompression::stored ? zlibStored(scanlines) : zlibCompressed(scanlines, 6);

  PNGBuilder builder;
  builder.ihdr(spec.width, spec.height, spec.bitDepth, static_cast<std::uint8_t>(spec.colorType),
               spec.interlaced ? 1 : 0);
  if (spec.colorType == PNGColorType::palette) {
    std::string palette;
    for (unsigned index = 0; index < 256; ++index) {
      for (unsigned channel = 0; channel < 3; ++channel) {
        palette.push_back(static_cast<char>(paletteEntry(static_cast<std::uint8_t>(index), channel)));
      }
    }
    builder.chunk("PLTE", palette);
  }
  for (const auto& [keyword, text] : spec.textChunks) builder.tEXt(keyword, text);
  // substr clamps the last piece. A 150,000-byte stream at 65,536 makes IDATs of 65,536, 65,536
  // and 18,928 bytes.
  for (std::size_t offset = 0; offset < stream.size(); offset += spec.idatChunkSize) {
    builder.chunk("IDAT", std::string_view(stream).substr(offset, spec.idatChunkSize));
  }
  builder.iend();
  return builder.bytes();
}

std::string solidColorPNG(std::uint32_t side, std::array<std::uint8_t, 3> rgb, std::size_t paddedSize) {
  std::string rows;
  for (std::uint32_t y = 0; y < side; ++y) {
    rows += '\0';  // filter: none
    for (std::uint32_t x = 0; x < side; ++x)
      rows.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  }
  const std::string pixels = zlibCompressed(rows);
  // Both variants reuse the same compressed pixels, so they differ only by the padding chunk.
  const auto build = [&](const std::optional<std::string>& padding) {
    PNGBuilder png;
    png.ihdr(side, side, 8, static_cast<std::uint8_t>(PNGColorType::rgb));
    if (padding) png.tEXt("Comment", *padding);
    return png.chunk("IDAT", pixels).iend().bytes();
  };
  const std::string bare = build(std::nullopt);
  // Length, type and CRC, and the keyword with its NUL.
  constexpr std::size_t kTextChunkOverhead = 12 + 8;
  if (paddedSize < bare.size() + kTextChunkOverhead) return bare;
  // The text fills exactly the remaining gap. With a bare file of 100 bytes and a target of 150,
  // it is 30 'x' bytes, and 100 + 20 + 30 = 150.
  return build(std::string(paddedSize - bare.size() - kTextChunkOverhead, 'x'));
}

}  // namespace lorvex::testing
